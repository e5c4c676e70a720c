#pragma once
// Image buttons: CPngBtn (one picture per state, caption, check mode), CNaviBtn (navigation
// button of the main window) and CComboBtn (opens a popup menu of choices and shows the choice).
#include <QAbstractButton>
#include <QEvent>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <string_view>

#include "config/ValueFormats.h"

namespace varnel::ui {

// Pictures (resolved through Skin::Get().Image): normal, pointer over, pressed/checked, focus,
// disabled, the page's background behind the button (drawn first), an optional icon over the
// face. A state without a picture uses the normal one. A click emits clicked(); a check-mode
// button (setCheckable) toggles before notifying and keeps the pressed picture while checked;
// a disabled button draws the disabled picture and does not notify. Without a normal picture the
// button still draws its caption, framed in the hover colour.
class CPngBtn : public QAbstractButton {
  Q_OBJECT

 public:
  // rect: where the button stands on its parent, in drawn pixels. The button is shown.
  CPngBtn(QWidget* parent, const QRect& rect, std::string_view nr, std::string_view ov = {},
          std::string_view dn = {}, bool checkMode = false, const QString& caption = {});

  void SetImages(std::string_view nr, std::string_view ov = {}, std::string_view dn = {});
  void SetFocusImage(std::string_view name);
  void SetDisabledImage(std::string_view name);
  void SetIcon(const QPixmap& icon);
  void SetBackground(const QPixmap& background);
  void SetCaption(const QString& caption);
  QString Caption() const { return m_caption; }
  // The tool tip shown when [OPT] BtnTips is on (empty: the caption).
  void SetTip(const QString& tip);
  void SetTextColours(COLORREF nr, COLORREF ov, COLORREF dn);
  // Shows the pressed picture without being checkable (selectors, "not found" states).
  void SetPressedLook(bool pressed);
  bool PressedLook() const { return m_pressedLook; }
  // Where the caption is drawn inside the button (default: the whole button) and how.
  void SetCaptionRect(const QRect& rect);
  void SetCaptionAlignment(Qt::Alignment alignment);

  bool Hovered() const { return m_hover; }
  bool HasImage() const { return !m_nr.isNull(); }
  // The picture the button shows now (the normal one when the state has none; null without any).
  const QPixmap& CurrentImage() const;
  // The caption's colour in the current state.
  QColor CurrentTextColour() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Draws the caption in the caption rectangle (derived buttons draw more around it).
  virtual void PaintCaption(QPainter& painter);
  // Whether the button shows its pressed state now (held down, checked or pressed look).
  bool ShowsPressed() const;

 private:
  void UpdateTip();

  QPixmap m_nr, m_ov, m_dn, m_focus, m_disabled, m_background, m_icon;
  COLORREF m_txtNr, m_txtOv, m_txtDn;
  QString m_caption;
  QString m_tip;
  QRect m_captionRect;  // null: the whole button
  Qt::Alignment m_captionAlign = Qt::AlignCenter;
  bool m_hover = false;
  bool m_pressedLook = false;
};

// Navigation button: pictures <base>_nr.png, <base>_ov.png, <base>_dn.png, the caption in the
// bottom band of 19 skin pixels. The window presses it (setChecked); a click does not toggle it.
class CNaviBtn : public CPngBtn {
  Q_OBJECT

 public:
  CNaviBtn(QWidget* parent, const QRect& rect, std::string_view base, const QString& caption);

 protected:
  void nextCheckState() override {}
  void resizeEvent(QResizeEvent* event) override;
};

// A button that opens a popup menu (CMenuDlg) of its items below itself and shows the chosen
// text on its face (left-aligned, 6 pixels in, 18 pixels kept for the arrow on the right).
class CComboBtn : public CPngBtn {
  Q_OBJECT

 public:
  CComboBtn(QWidget* parent, const QRect& rect, std::string_view nr, std::string_view ov = {},
            std::string_view dn = {});

  void SetItems(const QStringList& items);
  QStringList Items() const { return m_items; }
  // Shows item index (−1 or outside the items: nothing chosen, empty face). No signal.
  void SetCurrent(int index);
  int Current() const { return m_current; }
  // Opens the menu (what a click does).
  void OpenMenu();

 signals:
  // The user chose an item from the menu.
  void Chosen(int index);

 protected:
  void PaintCaption(QPainter& painter) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList m_items;
  int m_current = -1;
};

}  // namespace varnel::ui
