#pragma once
// UIManager: the small shared layout record of the photo editor: the resting frame of the picture
// on the editing screen (the beautify screen enters from it and returns to it), the editor's bars,
// and the frame a picture takes on a 320 × 480 screen.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
class View;
}  // namespace platform

class UIManager {
 public:
  static constexpr double kAreaWidth = 320;
  static constexpr double kAreaHeight = 480;

  static UIManager& Instance();
  static void resetForTesting();

  platform::Rect getImageRect() const;
  void setImageRect(const platform::Rect& rect);
  double getEditToolBarHeight() const { return 40; }
  // The picture fitted into the 320 × 480 area and centred: a portrait close to the screen's
  // shape and at least as large fills the area; every other picture fits, never enlarged. A null
  // picture gives a zero-size rectangle in the middle.
  static platform::Rect rectWithImage(const std::shared_ptr<platform::Image>& image);
  static platform::Rect rectWithSize(double w, double h);

  std::shared_ptr<platform::View> mainTopBar() const;
  void setMainTopBar(std::shared_ptr<platform::View> v);
  std::shared_ptr<platform::View> subTopBar() const;
  void setSubTopBar(std::shared_ptr<platform::View> v);
  std::shared_ptr<platform::View> mainBottomBar() const;
  void setMainBottomBar(std::shared_ptr<platform::View> v);
  std::shared_ptr<platform::View> subBottomBar() const;
  void setSubBottomBar(std::shared_ptr<platform::View> v);
  int32_t editTabAnimation() const { return editTabAnimation_; }
  void setEditTabAnimation(int32_t v) { editTabAnimation_ = v; }

 private:
  mutable std::mutex mutex_;
  platform::Rect m_imageRect;
  std::shared_ptr<platform::View> mainTopBar_, subTopBar_, mainBottomBar_, subBottomBar_;
  std::atomic<int32_t> editTabAnimation_{2};
};
