#pragma once
// The notification popup: shows what the mouse changed on its own (a DPI level, its value, the
// report rate) for a moment over everything else, without taking the focus, then fades out.
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "shell/NotifyFade.h"

namespace varnel::ui {

class CNotifyDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CNotifyDlg(QWidget* mainWindow);

  // Shows the four texts at full opacity and starts the hold time again.
  void Show(const QString& title, const QString& second, const QString& main,
            const QString& footer);

  // The screen position used when the main window does not decide it.
  void SetAnchor(const QPoint& p) { m_anchor = p; }
  int Opacity() const { return m_fade.Opacity(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Do(const NotifyAction& action);
  void Place();

  QWidget* m_mainWindow;
  QPixmap m_background;
  QPoint m_anchor{50, 50};
  QString m_title, m_second, m_main, m_footer;
  NotifyFade m_fade;
  QTimer m_holdTimer;
  QTimer m_fadeTimer;
};

}  // namespace varnel::ui
