/*
 * Keeps one process-wide layout record, created on first use and shielded by a mutex, with a
 * second per-object mutex around the picture frame and the bar views. It also computes, without
 * any instance, where a picture of a given size sits on the 320 × 480 screen.
 */
#include "app/photos/beautify/UIManager.h"

#include <algorithm>

#include "platform/foundation/Immortal.h"
#include "platform/graphics/Image.h"

namespace {
platform::Immortal<std::mutex> uiManagerMutex;
platform::Immortal<std::unique_ptr<UIManager>> uiManagerInstance;
}  // namespace

UIManager& UIManager::Instance() {
  std::lock_guard<std::mutex> lock(*uiManagerMutex);
  // The instance is created lazily under the global mutex, so concurrent first calls share a
  // single object.
  if (!*uiManagerInstance) *uiManagerInstance = std::make_unique<UIManager>();
  return **uiManagerInstance;
}

void UIManager::resetForTesting() {
  std::lock_guard<std::mutex> lock(*uiManagerMutex);
  uiManagerInstance->reset();
}

platform::Rect UIManager::getImageRect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return m_imageRect;
}

void UIManager::setImageRect(const platform::Rect& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  m_imageRect = rect;
}

platform::Rect UIManager::rectWithSize(double w, double h) {
  if (w <= 0 || h <= 0) return platform::Rect(kAreaWidth / 2, kAreaHeight / 2, 0, 0);
  // Example: 640 × 1000 has a ratio of 0.64 and is at least screen size, so it takes fill =
  // max(0.48, 0.5) = 0.5. That gives 320 × 500 at (0, -10), overhanging 10 points top and bottom.
  const double fill = std::max(kAreaHeight / h, kAreaWidth / w);
  // Example: 1000 × 500 has a ratio of 2 and takes fit = min(0.96, 0.32, 1) = 0.32. That gives 320
  // × 160 at (0, 160). The 1.0 cap keeps small pictures at their own size.
  const double fit = std::min({kAreaHeight / h, kAreaWidth / w, 1.0});
  const double ratio = w / h;
  const double scale = (ratio > 0.55 && ratio < 0.76 && w >= kAreaWidth && h >= kAreaHeight) ? fill : fit;
  const double sw = w * scale, sh = h * scale;
  return platform::Rect((kAreaWidth - sw) / 2, (kAreaHeight - sh) / 2, sw, sh);
}

platform::Rect UIManager::rectWithImage(const std::shared_ptr<platform::Image>& image) {
  if (!image) return rectWithSize(0, 0);
  const auto size = image->size();
  return rectWithSize(size.width, size.height);
}

// Each use expands to a getter and setter pair that reads or replaces one bar view under mutex_.
#define UI_MANAGER_BAR(Getter, Setter, field)                        \
  std::shared_ptr<platform::View> UIManager::Getter() const {        \
    std::lock_guard<std::mutex> lock(mutex_);                        \
    return field;                                                    \
  }                                                                  \
  void UIManager::Setter(std::shared_ptr<platform::View> v) {        \
    std::lock_guard<std::mutex> lock(mutex_);                        \
    field = std::move(v);                                            \
  }
UI_MANAGER_BAR(mainTopBar, setMainTopBar, mainTopBar_)
UI_MANAGER_BAR(subTopBar, setSubTopBar, subTopBar_)
UI_MANAGER_BAR(mainBottomBar, setMainBottomBar, mainBottomBar_)
UI_MANAGER_BAR(subBottomBar, setSubBottomBar, subBottomBar_)
#undef UI_MANAGER_BAR
