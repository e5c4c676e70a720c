#pragma once
// The progress window shown while an apply writes the device: modal, frameless, draggable, and
// closed only by the program (Enter, Escape and Space do nothing).
#include <QDialog>
#include <QPoint>

namespace varnel::ui {

class CProgressDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CProgressDlg(QWidget* owner);

  void SetPosition(int position);  // 0 … 100; anything else shows 0
  int Position() const { return m_position; }
  int FillWidth() const;
  int Run();      // modal until Finish
  void Finish();  // closes the window from the program

 public Q_SLOTS:
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CentreOnOwner();

  int m_position = 0;
  bool m_finishing = false;
  bool m_dragging = false;
  QPoint m_dragOffset;
};

}  // namespace varnel::ui
