// varnel-svg2png IN.svg OUT.png: renders an SVG at its own size (width/height, else the viewBox)
// into a transparent ARGB image and saves it as PNG. The build uses it to make the skin's images;
// it needs no display (Qt's offscreen platform). Anything the SVG renderer warns about (an element
// or attribute it does not support, a broken reference) fails the render: the picture would not be
// the one the source describes.
#include <QGuiApplication>
#include <QImage>
#include <QMessageLogContext>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_svgWarned = false;

// The renderer's own messages are shown and counted; Qt's start-up chatter on a machine without a
// session (XDG_RUNTIME_DIR) is dropped.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool fromSvg = context.category != nullptr && std::strncmp(context.category, "qt.svg", 6) == 0;
  if (fromSvg && type != QtDebugMsg && type != QtInfoMsg) g_svgWarned = true;
  if (fromSvg || type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnel-svg2png IN.svg OUT.png\n");
    return 2;
  }
  // A build machine has no display; the offscreen platform needs none.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(OnQtMessage);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  const QString in = QString::fromLocal8Bit(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);
  QSvgRenderer renderer(in);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "varnel-svg2png: %s: not a readable SVG\n", argv[1]);
    return 1;
  }
  const QSize size = renderer.defaultSize();
  if (size.isEmpty()) {
    std::fprintf(stderr, "varnel-svg2png: %s: the SVG has no width and height\n", argv[1]);
    return 1;
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    std::fprintf(stderr, "varnel-svg2png: %s: cannot make a %dx%d image\n", argv[1], size.width(),
                 size.height());
    return 1;
  }
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  if (g_svgWarned) {
    std::fprintf(stderr, "varnel-svg2png: %s: the renderer does not support all of it\n", argv[1]);
    return 1;
  }
  if (!image.save(out, "PNG")) {
    std::fprintf(stderr, "varnel-svg2png: %s: cannot write the PNG\n", argv[2]);
    return 1;
  }
  return 0;
}
