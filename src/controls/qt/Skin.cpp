/*
 * Holds one process-wide skin. Configure sets the two folders and the scaling metrics and empties
 * the image cache; Image and DefaultImage then resolve a name against one folder and return a
 * pixmap from Load. Load decodes each resolved path once, scales it in large-UI mode and keeps the
 * result, so later calls return the same reference. Rect, Pos and Font turn skin coordinates and
 * sizes into what is drawn.
 */
#include "controls/qt/Skin.h"

#include <QImage>
#include <QString>

#include "config/LangText.h"
#include "platform/Paths.h"

namespace varnel::ui {

QString LangText(const char* key, const char* fallback) {
  return QString::fromStdString(LookupTextOr(key, fallback));
}

Skin& Skin::Get() {
  // A function-local static, so it is built on the first call.
  static Skin skin;
  return skin;
}

void Skin::Configure(const std::filesystem::path& skinDir, const std::filesystem::path& defaultDir,
                     const UiMetrics& metrics) {
  m_skinDir = skinDir;
  m_defaultDir = defaultDir;
  m_metrics = metrics;
  // Cached pixmaps were decoded from the old folders at the old scale, so they go. References that
  // Image returned before this call then refer to erased entries.
  m_cache.clear();
}

std::filesystem::path Skin::Path(std::string_view name) const { return ResolvePath(m_skinDir, name); }
std::filesystem::path Skin::DefaultPath(std::string_view name) const {
  return ResolvePath(m_defaultDir, name);
}

bool Skin::Exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path(name), ec);
}

const QPixmap& Skin::Image(std::string_view name) { return Load(Path(name)); }
const QPixmap& Skin::DefaultImage(std::string_view name) { return Load(DefaultPath(name)); }

const QPixmap& Skin::Load(const std::filesystem::path& path) {
  const std::string key = path.string();
  // The cache is keyed by the full resolved path, so the same name in both folders gives two
  // entries.
  if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
  QPixmap pixmap;
  QImage image(QString::fromStdString(key));
  // A missing or unreadable file leaves a null pixmap. That null pixmap is cached too, so a file
  // added later is not seen until the next Configure.
  if (!image.isNull()) {
    if (m_metrics.largeUi && m_metrics.uiScale != 1.0f) {
      image = image.scaled(Px(image.width()), Px(image.height()), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    pixmap = QPixmap::fromImage(std::move(image));
  }
  // The key was just found absent, so this always inserts. References into a std::map stay valid
  // across later inserts.
  return m_cache.emplace(key, std::move(pixmap)).first->second;
}

QRect Skin::Rect(const varnel::Rect& r) const {
  const varnel::Rect s = m_metrics.Scaled(r);
  // QRect's two-point form is inclusive, so the exclusive right and bottom edges lose 1. At scale
  // 1, Rect(0,0,10,5) becomes (0,0)-(9,4), which is 10 by 5.
  return QRect(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
}

QFont Skin::Font(int pixels, int weight) const {
  QFont f = m_font;
  f.setPixelSize(pixels);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace varnel::ui
