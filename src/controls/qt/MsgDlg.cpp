/*
 * Builds and runs the skinned modal message box for each mode. The constructor sizes the box from
 * the skin's background picture, or from fallback sizes, and places the buttons, the entry and the
 * modifier boxes from the computed layout. Run centres the box and enters the dialog loop. Ok and
 * Cancel store the entered value and end the loop. Key events for the box and all of its children
 * pass first through HandleKey, which asks MsgBoxKeyAction what to do with each key. The static
 * helpers create a box, run it, read its result and delete it.
 */
#include "controls/qt/MsgDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScreen>

#include "config/AppConfig.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/QtKeys.h"
#include "controls/qt/Skin.h"
#include "platform/Log.h"

namespace varnel::ui {

namespace {

constexpr const char* kBackground = "msg_nr.png";
// Mode 4 without a background picture: a taller panel, so that the modifier boxes under the
// entry stay clear of the buttons.
constexpr int kFallbackKeyHeight = 260;

const QColor kPanel(24, 27, 32);
const QColor kPanelBand(33, 37, 45);
const QColor kPanelFrame(70, 78, 92);

// The background's size in skin pixels (before scaling).
QSize SkinSize(const QPixmap& background) {
  // Without a background the caller uses the fallback size, so an empty size is returned here.
  if (background.isNull()) return {};
  // Reading the file header gives the picture's size in skin pixels, before any scaling.
  QImageReader reader(QString::fromStdString(Skin::Get().Path(kBackground).string()));
  const QSize size = reader.size();
  if (size.isValid()) return size;
  // If the header cannot be read, the loaded size is divided by the UI scale when large UI is on.
  // For example, a 600 by 300 pixmap at scale 1.5 gives 400 by 200.
  const UiMetrics& m = Skin::Get().Metrics();
  const float scale = m.largeUi && m.uiScale > 0.0f ? m.uiScale : 1.0f;
  return QSize(static_cast<int>(static_cast<float>(background.width()) / scale),
               static_cast<int>(static_cast<float>(background.height()) / scale));
}

}  // namespace

CMsgDlg::CMsgDlg(QWidget* owner, MsgMode mode, const QString& text, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_mode(mode),
      m_message(text),
      m_caption(caption) {
  Skin& skin = Skin::Get();
  setWindowTitle(QStringLiteral("VarnelMsgTopWindow"));
  setModal(true);
  setFocusPolicy(Qt::StrongFocus);
  setFont(skin.Font());

  m_background = skin.Image(kBackground);
  QSize size = SkinSize(m_background);
  if (!size.isValid()) {
    size = QSize(kMsgFallbackWidth, mode == MsgMode::Key ? kFallbackKeyHeight : kMsgFallbackHeight);
  }
  m_layout = ComputeMsgBoxLayout(size.width(), size.height(), mode, true);
  // The log rectangle stays in the layout so the button can be placed there. hasLog only turns
  // true once SetLogButton asks for it.
  m_layout.hasLog = false;  // the button stands at m_layout.log once it is asked for
  // The pixmap's own size is used when there is a background. Otherwise the fallback skin size is
  // converted with Px.
  setFixedSize(m_background.isNull() ? QSize(skin.Px(size.width()), skin.Px(size.height()))
                                     : m_background.size());

  m_close = new CPngBtn(this, skin.Rect(m_layout.close), "exit_nr.png", "exit_ov.png");
  // Without an exit picture, a multiplication sign caption keeps the close button visible.
  if (!m_close->HasImage()) m_close->SetCaption(QStringLiteral("\u00D7"));
  connect(m_close, &QAbstractButton::clicked, this, &CMsgDlg::Cancel);

  const bool yesNo = mode == MsgMode::YesNo;
  m_ok = new CPngBtn(this, skin.Rect(m_layout.first), "button_nr.png", "button_ov.png", {}, false,
                     yesNo ? QStringLiteral("Yes") : QStringLiteral("OK"));
  connect(m_ok, &QAbstractButton::clicked, this, &CMsgDlg::Ok);
  if (m_layout.buttonCount == 2) {
    m_cancel = new CPngBtn(this, skin.Rect(m_layout.second), "button_nr.png", "button_ov.png", {},
                           false, yesNo ? QStringLiteral("No") : QStringLiteral("Cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, &CMsgDlg::Cancel);
  }

  if (m_layout.hasEntry) {
    m_entry = new QLineEdit(this);
    m_entry->setGeometry(skin.Rect(m_layout.entry));
    m_entry->setFont(skin.Font());
    m_entry->setFrame(false);
    m_entry->setContextMenuPolicy(Qt::NoContextMenu);
    const QColor txt = ToQColor(gVar.clrTxt);
    const QColor sel = ToQColor(gVar.clrBtnTxtDn);
    m_entry->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgb(14,16,20); color: rgb(%1,%2,%3);"
                       " border: 1px solid rgb(70,78,92); padding: 0px 4px;"
                       " selection-background-color: rgb(%4,%5,%6); }")
            .arg(txt.red())
            .arg(txt.green())
            .arg(txt.blue())
            .arg(sel.red())
            .arg(sel.green())
            .arg(sel.blue()));
    if (mode == MsgMode::Number) {
      // Only digits can be typed, but the entry may still be empty when OK is pressed.
      m_entry->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_entry));
    }
    if (mode == MsgMode::Key) {
      // In Key mode the entry only shows the captured combination, which HandleKey writes into it.
      m_entry->setReadOnly(true);
      m_entry->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
  }

  if (m_layout.hasModifierBoxes) {
    // The boxes stay hidden until SetShowModifierBoxes shows them.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
      m_boxes[i] = new CPngBtn(this, skin.Rect(m_layout.modifierBoxes[i]), "Check_nr.png", {},
                               "Check_dn.png", true);
      m_boxes[i]->setAccessibleName(QString::fromLatin1(kMsgModifierLabels[i]));
      m_boxes[i]->hide();
    }
  }

  m_log = new CPngBtn(this, skin.Rect(m_layout.log), {}, {}, {}, false, QStringLiteral("log"));
  connect(m_log, &QAbstractButton::clicked, this, &CMsgDlg::OnLog);
  m_log->hide();

  // This must come last, so that every child created above is filtered. The box itself is skipped
  // because its own keys go through event().
  WatchKeys(this);
  for (QWidget* child : findChildren<QWidget*>()) WatchKeys(child);
}

void CMsgDlg::WatchKeys(QWidget* widget) {
  if (widget != this) widget->installEventFilter(this);
}

void CMsgDlg::SetMaxLength(int maxLength) {
  // Zero or a negative value restores QLineEdit's default limit of 32767.
  if (m_entry != nullptr) m_entry->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

void CMsgDlg::SetShowModifierBoxes(bool show) {
  // m_boxesShown decides both whether the labels are painted and whether Ok reads the boxes.
  m_boxesShown = show && m_layout.hasModifierBoxes;
  for (CPngBtn* box : m_boxes) {
    if (box != nullptr) box->setVisible(m_boxesShown);
  }
  update();
}

void CMsgDlg::SetLogButton(bool show) {
  m_layout.hasLog = show;
  m_log->setVisible(show);
}

void CMsgDlg::SetText(const QString& text) {
  if (m_entry != nullptr) m_entry->setText(text);
}

CPngBtn* CMsgDlg::ModifierBox(int index) const {
  if (index < 0 || index >= static_cast<int>(m_boxes.size())) return nullptr;
  return m_boxes[static_cast<size_t>(index)];
}

void CMsgDlg::Centre() {
  // The box is centred on the owner's top-level window when it is visible, and otherwise on the
  // available area of that window's screen or of the primary screen. For example, an area centred
  // at (960, 540) and a 400 by 200 box give a top-left corner of (760, 440). With no valid area
  // the box does not move.
  QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  QRect area;
  if (owner != nullptr && owner->isVisible()) {
    area = owner->frameGeometry();
  } else {
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

int CMsgDlg::Run() {
  const MsgMode mode = m_mode;
  Centre();
  if (m_entry != nullptr) {
    m_entry->setFocus();
    // The initial text is selected so typing replaces it. In Key mode the read-only entry is left
    // unselected.
    if (mode != MsgMode::Key) m_entry->selectAll();
  } else {
    setFocus();
  }
  // The box may be deleted while exec runs. In that case the guard turns the result into 0, except
  // in Tell mode, which always reports 1.
  QPointer<CMsgDlg> guard(this);
  const int rc = exec();
  if (mode == MsgMode::Tell) return 1;
  return guard && rc == 1 ? 1 : 0;
}

void CMsgDlg::Ok() {
  switch (m_mode) {
    case MsgMode::Tell:
    case MsgMode::YesNo:
      done(1);
      return;
    case MsgMode::Text: {
      const QString text = m_entry->text();
      if (text.isEmpty()) {
        // An empty text counts as a cancel, so AskText returns no value.
        done(0);
        return;
      }
      m_enteredText = text.left(kMsgTextMax);
      done(1);
      return;
    }
    case MsgMode::Number:
      m_enteredNumber = ParseEntryNumber(m_entry->text().toStdString());
      done(1);
      return;
    case MsgMode::Key:
      m_modifiers = 0;
      for (size_t i = 0; i < m_boxes.size(); ++i) {
        // The modifier bits are only collected from boxes that are shown.
        if (m_boxesShown && m_boxes[i]->isChecked()) m_modifiers |= kMsgModifierBits[i];
      }
      m_capturedModifiers = m_capture.UsbModifiers();
      m_capturedKeys = m_capture.Keys();
      done(1);
      return;
  }
}

// In Tell mode even the close button counts as acknowledged.
void CMsgDlg::Cancel() { done(m_mode == MsgMode::Tell ? 1 : 0); }

void CMsgDlg::closeEvent(QCloseEvent* event) {
  // Closed from outside (window manager): as Cancel.
  if (isVisible()) Cancel();
  event->accept();
}

void CMsgDlg::OnLog() {
  // This opens a nested Tell box on top of this one.
  if (SaveErrLog()) Tell(this, QStringLiteral("OK ErrLog.dft"), QStringLiteral("Tips"));
}

bool CMsgDlg::HandleKey(QKeyEvent* event) {
  const uint32_t vk = VkFromQtKey(*event);
  const MsgKeyAction action = MsgBoxKeyAction(m_mode, vk);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Keys the box takes are not shortcuts of anything else.
      if (action == MsgKeyAction::Pass) return false;
      // Accepting the override makes the key arrive here as a KeyPress instead of triggering a
      // shortcut elsewhere.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const bool down = event->type() == QEvent::KeyPress;
      switch (action) {
        case MsgKeyAction::Pass:
          return false;
        case MsgKeyAction::Swallow:
          return true;
        case MsgKeyAction::Ok:
          // OK fires once, on the first press. It does not fire on release or on auto-repeat.
          if (down && !event->isAutoRepeat()) Ok();
          return true;
        case MsgKeyAction::Capture:
          if (!event->isAutoRepeat()) {
            // Both presses and releases are fed to the capture, so it can tell held keys from
            // released ones. The entry is then updated to show the result.
            m_capture.Feed(vk, false, down);
            if (m_entry != nullptr) m_entry->setText(QString::fromStdString(m_capture.Text()));
          }
          return true;
      }
      return true;
    }
    default:
      return false;
  }
}

namespace {
bool IsKeyEvent(const QEvent* event) {
  const QEvent::Type t = event->type();
  return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
}
}  // namespace

// Keys reach the box's own handling first, whether they come to a child (the entry) or the box.
bool CMsgDlg::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees keys sent to the children, such as the entry, before the child handles them.
  // For example, Enter in the entry reaches Ok this way.
  if (IsKeyEvent(event) && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

bool CMsgDlg::event(QEvent* event) {
  if (IsKeyEvent(event) && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::event(event);
}

void CMsgDlg::paintEvent(QPaintEvent*) {
  Skin& skin = Skin::Get();
  QPainter p(this);
  if (!m_background.isNull()) {
    // The panel colour is filled first, so any part the picture leaves uncovered is not left
    // blank.
    p.fillRect(rect(), kPanel);
    p.drawPixmap(0, 0, m_background);
  } else {
    p.fillRect(rect(), kPanel);
    p.fillRect(QRect(0, 0, width(), skin.Px(36)), kPanelBand);
    p.setPen(kPanelFrame);
    p.drawLine(0, skin.Px(36), width() - 1, skin.Px(36));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const QColor txt = ToQColor(gVar.clrTxt);
  p.setPen(txt);
  QFont font = skin.Font();
  p.setFont(font);
  const QRect captionRect = skin.Rect(m_layout.caption);
  p.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(m_caption, Qt::ElideRight, captionRect.width()));

  // The message, word-wrapped; a smaller font when it does not fit.
  const QRect messageRect = skin.Rect(m_layout.message);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  // A font set in points reports a pixel size of -1, so the real pixel size is asked from
  // QFontInfo.
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  // The font shrinks one pixel at a time until the wrapped text fits or the size reaches 9. For
  // example, a 14-pixel message that needs three lines where two fit tries 13, then 12, and so on,
  // and is drawn at the first size that fits.
  while (pixels > 9) {
    const QRect needed = QFontMetrics(font).boundingRect(messageRect, flags, m_message);
    if (needed.height() <= messageRect.height() && needed.width() <= messageRect.width()) break;
    --pixels;
    font.setPixelSize(pixels);
  }
  p.setFont(font);
  p.drawText(messageRect, flags, m_message);

  if (m_boxesShown) {
    // Labels right of the boxes, in the room left before the next box (a smaller font when the
    // skin's is too wide for it).
    QFont small = skin.Font();
    small.setWeight(QFont::Normal);
    // The room is the gap between the first box's right edge and the second box, minus 6 pixels.
    const int room = m_boxes[1]->x() - m_boxes[0]->geometry().right() - skin.Px(6);
    int labelPixels = std::max(9, skin.Px(12));
    // The loop stops at the first size at which the widest label fits. If none fits, the last size
    // tried is 9, so labels are never drawn smaller than that.
    for (; labelPixels > 8; --labelPixels) {
      small.setPixelSize(labelPixels);
      const QFontMetrics fm(small);
      int widest = 0;
      for (const char* label : kMsgModifierLabels) {
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(label)));
      }
      if (widest <= room) break;
    }
    p.setFont(small);
    p.setPen(txt);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
      const QRect box = m_boxes[i]->geometry();
      // Each label starts 4 pixels right of its box and extends 2 pixels above and below it, so it
      // stays vertically centred on the box.
      const QRect label(box.right() + skin.Px(4), box.top() - skin.Px(2), room,
                        box.height() + skin.Px(4));
      p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QString::fromLatin1(kMsgModifierLabels[i]));
    }
  }
}

void CMsgDlg::Tell(QWidget* owner, const QString& text, const QString& caption) {
  QPointer<CMsgDlg> box = new CMsgDlg(owner, MsgMode::Tell, text, caption);
  box->Run();
  // If the box was deleted during Run, data() is null and this delete does nothing.
  delete box.data();
}

bool CMsgDlg::Ask(QWidget* owner, const QString& text, const QString& caption) {
  QPointer<CMsgDlg> box = new CMsgDlg(owner, MsgMode::YesNo, text, caption);
  const bool yes = box->Run() == 1;
  delete box.data();
  return yes;
}

std::optional<QString> CMsgDlg::AskText(QWidget* owner, const QString& prompt,
                                        const QString& caption, int maxLength,
                                        const QString& initial) {
  QPointer<CMsgDlg> box = new CMsgDlg(owner, MsgMode::Text, prompt, caption);
  box->SetMaxLength(maxLength);
  box->SetText(initial);
  const int rc = box->Run();
  std::optional<QString> text;
  // The text is read only when the box still exists after the dialog loop.
  if (rc == 1 && box) text = box->EnteredText();
  delete box.data();
  return text;
}

}  // namespace varnel::ui
