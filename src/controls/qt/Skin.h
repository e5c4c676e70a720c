#pragma once
// The images of the skin: the chosen skin's folder (main window, pages, controls) and the default
// skin folder "skins" of the application folder (progress window, notification popup, menus).
// Names come from the configuration and the pages, resolved case-insensitively; each image is
// decoded and scaled once and kept for the whole run.
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "config/ValueFormats.h"
#include "controls/UiScale.h"

namespace varnel::ui {

class Skin {
 public:
  static Skin& Get();

  // skinDir: the chosen skin's folder; defaultDir: the application folder's "skins".
  void Configure(const std::filesystem::path& skinDir, const std::filesystem::path& defaultDir,
                 const UiMetrics& metrics);
  const UiMetrics& Metrics() const { return m_metrics; }

  std::filesystem::path Path(std::string_view name) const;
  std::filesystem::path DefaultPath(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The image as drawn (scaled in large-UI mode); a null pixmap when it is missing or unreadable.
  const QPixmap& Image(std::string_view name);
  const QPixmap& DefaultImage(std::string_view name);

  // Skin coordinates as drawn.
  int Px(int v) const { return m_metrics.Px(v); }
  QRect Rect(const varnel::Rect& r) const;
  QRect Rect(int left, int top, int right, int bottom) const { return Rect({left, top, right, bottom}); }
  QPoint Pos(const varnel::Point& p) const { return {Px(p.x), Px(p.y)}; }

  // The interface font ([OPT] FontName, with appfont.ttf of the application folder first).
  QFont Font() const { return m_font; }
  QFont Font(int pixels, int weight) const;
  void SetFont(const QFont& font) { m_font = font; }

 private:
  const QPixmap& Load(const std::filesystem::path& path);

  std::filesystem::path m_skinDir;
  std::filesystem::path m_defaultDir;
  UiMetrics m_metrics;
  QFont m_font;
  std::map<std::string, QPixmap> m_cache;  // by resolved path
};

// A language text of the window (tc_… key), or fallback when the language has none.
QString LangText(const char* key, const char* fallback);

// A QColor of a configuration colour (red in the low byte).
inline QColor ToQColor(COLORREF c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
inline COLORREF FromQColor(const QColor& c) {
  return MakeRgb(static_cast<uint32_t>(c.red()), static_cast<uint32_t>(c.green()),
                 static_cast<uint32_t>(c.blue()));
}

}  // namespace varnel::ui
