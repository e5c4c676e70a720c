#pragma once
// The profile list of the main window: one row per profile with the profile icon, the current one
// selected. A click on a row reports its index.
#include <QStringList>
#include <QWidget>

namespace varnel::ui {

class CProfileList final : public QWidget {
  Q_OBJECT

 public:
  explicit CProfileList(QWidget* parent);
  void SetItems(const QStringList& names, int selected);
  const QStringList& Items() const { return m_names; }
  int Selected() const { return m_selected; }
  int RowHeight() const;

 Q_SIGNALS:
  // Stands for message 1428 (WM_USER+404) with wParam 256 and the item.
  void ItemClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QStringList m_names;
  int m_selected = -1;
  int m_hover = -1;
};

class CPowerDlg final : public QWidget {
  Q_OBJECT

 public:
  explicit CPowerDlg(QWidget* parent);
  void SetDisconnected();
  void SetPowerStatus(int status, int level, int extra);
  bool Disconnected() const { return m_disconnected; }
  int Level() const { return m_level; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_disconnected = true;
  int m_status = 0;
  int m_level = 0;
};

// A page whose content this version does not have yet: its title, and nothing that pretends to work.
class CEmptyPage final : public QWidget {
  Q_OBJECT

 public:
  CEmptyPage(QWidget* parent, const QString& title, const QString& note = {});
  void SetNote(const QString& note);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_title;
  QString m_note;
};

}  // namespace varnel::ui
