#pragma once
// THEmojiTabButton: a picture tab of the app's emoji panel: over a stretchable background (normal
// and disabled, the disabled state marking the selected tab) either two pictures of the bundle or
// two downloaded pictures at a scale, never darkened when pressed.

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/ui/Button.h"

class THEmojiTabButton : public platform::Button, public SLResourceManagerDelegate {
 public:
  static constexpr const char* kNormalBackground = "em_tab_normal_bg.png";
  static constexpr const char* kDisabledBackground = "em_tab_disable_bg.png";

  explicit THEmojiTabButton(const platform::Rect& frame);
  THEmojiTabButton(const platform::Rect& frame, std::shared_ptr<platform::Image> image,
                   std::shared_ptr<platform::Image> disableImage);
  // Keeps the URLs and scale and asks the resource cache for both pictures.
  static std::shared_ptr<THEmojiTabButton> create(const platform::Rect& frame, const std::optional<std::string>& imageUrl,
                                                  const std::optional<std::string>& disableImageUrl, float scale);

  std::optional<std::string> imageUrl;
  std::optional<std::string> disableStateImageUrl;
  float scale = 1;

  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
};
