#pragma once
// The skinned message box: one modal call per mode (tell, ask a text, ask a number, capture a key
// combination, ask yes or no), drawn on the skin's "msg_nr.png" (a dark panel painted in code
// when the skin has none) with the layout of ComputeMsgBoxLayout. Window title
// "VarnelMsgTopWindow"; centred on the owner's window, or on the screen without one.
#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "controls/MsgBox.h"

class QLineEdit;

namespace varnel::ui {

class CPngBtn;

class CMsgDlg : public QDialog {
  Q_OBJECT

 public:
  CMsgDlg(QWidget* owner, MsgMode mode, const QString& text, const QString& caption);

  // Limits the entry to this many characters (0: no limit).
  void SetMaxLength(int maxLength);
  // Mode 4: shows the four modifier check boxes (Ctrl 0x01, Shift 0x02, Alt 0x04, Win 0x08).
  void SetShowModifierBoxes(bool show);
  // A small "log" button that saves the diagnostic collection (SaveErrLog) and, when that
  // succeeds, tells "OK ErrLog.dft" (caption "Tips").
  void SetLogButton(bool show);
  // The entry's initial text.
  void SetText(const QString& text);

  // Shows the box modally and returns 1 (OK, Yes; mode 1 always) or 0 (Cancel, No, the close
  // button, or OK on an empty text in mode 2).
  int Run();

  QString EnteredText() const { return m_enteredText; }  // mode 2, at most 259 characters
  int EnteredNumber() const { return m_enteredNumber; }   // mode 3
  uint8_t Modifiers() const { return m_modifiers; }       // mode 4: the check boxes' bits
  uint8_t CapturedUsbModifiers() const { return m_capturedModifiers; }
  std::array<uint8_t, 2> CapturedKeys() const { return m_capturedKeys; }

  static void Tell(QWidget* owner, const QString& text, const QString& caption);
  static bool Ask(QWidget* owner, const QString& text, const QString& caption);
  static std::optional<QString> AskText(QWidget* owner, const QString& prompt,
                                        const QString& caption, int maxLength = 0,
                                        const QString& initial = {});

  // The parts of the box, for the owner's tests and tools.
  MsgMode Mode() const { return m_mode; }
  const MsgBoxLayout& Layout() const { return m_layout; }
  QString Caption() const { return m_caption; }
  QString Message() const { return m_message; }
  CPngBtn* OkButton() const { return m_ok; }
  CPngBtn* CancelButton() const { return m_cancel; }  // null in mode 1
  CPngBtn* CloseButton() const { return m_close; }
  CPngBtn* LogButton() const { return m_log; }
  CPngBtn* ModifierBox(int index) const;
  QLineEdit* Entry() const { return m_entry; }  // null in modes 1 and 5
  bool HasBackgroundImage() const { return !m_background.isNull(); }
  // What OK and Cancel do.
  void Ok();
  void Cancel();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool HandleKey(QKeyEvent* event);
  void OnLog();
  void Centre();
  void WatchKeys(QWidget* widget);

  MsgMode m_mode;
  QString m_message;
  QString m_caption;
  QPixmap m_background;
  MsgBoxLayout m_layout;
  CPngBtn* m_ok = nullptr;
  CPngBtn* m_cancel = nullptr;
  CPngBtn* m_close = nullptr;
  CPngBtn* m_log = nullptr;
  std::array<CPngBtn*, 4> m_boxes{};
  QLineEdit* m_entry = nullptr;
  bool m_boxesShown = false;
  KeyCapture m_capture;
  QString m_enteredText;
  int m_enteredNumber = 0;
  uint8_t m_modifiers = 0;
  uint8_t m_capturedModifiers = 0;
  std::array<uint8_t, 2> m_capturedKeys{};
};

}  // namespace varnel::ui
