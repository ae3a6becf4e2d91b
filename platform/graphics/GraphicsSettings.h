#pragma once
// Settings of the graphics layer, shared by every thread: the bundle folder that named images
// come from, the screen scale, and the folder of the font files.
//
// Defaults: the bundle folder is $TWYN_RESOURCES, else "resources" under the working folder; the
// screen scale is 2; the font folder is $TWYN_FONT_DIR, else /usr/share/fonts/truetype.

#include <filesystem>

namespace platform {

class GraphicsSettings {
 public:
  static std::filesystem::path bundleDirectory();
  // Also empties the named-image cache.
  static void setBundleDirectory(const std::filesystem::path& dir);
  static double screenScale();
  static void setScreenScale(double scale);
  static std::filesystem::path fontDirectory();
  // Also drops the loaded faces.
  static void setFontDirectory(const std::filesystem::path& dir);
  // Back to the defaults, with empty image and glyph caches and real font metrics.
  static void resetForTesting();
};

}  // namespace platform
