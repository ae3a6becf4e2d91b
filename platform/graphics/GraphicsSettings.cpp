/*
 * Keeps the graphics settings in one mutex-guarded record, which each getter and setter locks for
 * its single read or write. A folder that was never set is looked up in the environment again on
 * every call. The folder setters and resetForTesting call Image::clearNamedImageCache or
 * FontEngine::reset only after the settings lock is released.
 */
#include "platform/graphics/GraphicsSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/graphics/FontEngine.h"
#include "platform/graphics/Image.h"

namespace platform {

namespace {

struct Settings {
  std::mutex mutex;
  std::optional<std::filesystem::path> bundle;
  std::optional<std::filesystem::path> fonts;
  double scale = 2;
};

Settings& settings() {
  // Never destroyed, so it stays usable from code that runs during static destruction.
  static Settings* s = new Settings;
  return *s;
}

std::filesystem::path fromEnvironment(const char* name, const std::filesystem::path& fallback) {
  const char* v = std::getenv(name);
  // A variable that is unset or set to an empty string gives the fallback.
  return v && *v ? std::filesystem::path(v) : fallback;
}

}  // namespace

std::filesystem::path GraphicsSettings::bundleDirectory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  return s.bundle ? *s.bundle : fromEnvironment("TWYN_RESOURCES", "resources");
}

void GraphicsSettings::setBundleDirectory(const std::filesystem::path& dir) {
  {
    Settings& s = settings();
    std::lock_guard lock(s.mutex);
    s.bundle = dir;
  }
  Image::clearNamedImageCache();
}

double GraphicsSettings::screenScale() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  return s.scale;
}

void GraphicsSettings::setScreenScale(double scale) {
  // Zero, negative values and NaN all fail this test and are ignored, so the scale keeps its old
  // value.
  if (!(scale > 0)) return;
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  s.scale = scale;
}

std::filesystem::path GraphicsSettings::fontDirectory() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  return s.fonts ? *s.fonts : fromEnvironment("TWYN_FONT_DIR", "/usr/share/fonts/truetype");
}

void GraphicsSettings::setFontDirectory(const std::filesystem::path& dir) {
  {
    Settings& s = settings();
    std::lock_guard lock(s.mutex);
    s.fonts = dir;
  }
  FontEngine::reset();
}

void GraphicsSettings::resetForTesting() {
  {
    Settings& s = settings();
    std::lock_guard lock(s.mutex);
    s.bundle.reset();
    s.fonts.reset();
    s.scale = 2;
  }
  Image::clearNamedImageCache();
  FontEngine::setDeterministicMetrics(false);
  FontEngine::reset();
}

}  // namespace platform
