/*
 * Makes the emoji panel's tab buttons: a background for the normal state and one for the disabled
 * state, with icons that are either given directly or fetched by URL. create starts the icon
 * requests with a weak reference to the button. When an answer arrives, managerDidResourceLoaded
 * matches its URL against both stored URLs and sets the image for each state that matches.
 */
#include "app/richtext/emoji/THEmojiTabButton.h"

#include "SNSLib/Resource/SLResource.h"
#include "app/richtext/emoji/THEmojiResourceRequest.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Image.h"

namespace {

// The background of the bundle, or a plain one of the same shape: a light tab, or a white one
// with a pink top line when selected.
std::shared_ptr<platform::Image> emojiTabBackground(const char* name, bool selected) {
  auto image = platform::Image::imageNamed(name);
  // Without a bundled image, a 24 × 24 image is drawn pixel by pixel with the fourth byte of every
  // pixel set to 0xFF. The selected form marks the top two rows as its line, and the normal form
  // marks the rightmost column.
  if (!image) {
    const int side = 24;
    platform::Data pixels(static_cast<size_t>(side * side * 4));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        uint8_t* p = pixels.data() + (y * side + x) * 4;
        const bool line = selected ? y < 2 : x == side - 1;
        const uint8_t v = selected ? 0xFF : 0xEE;
        p[0] = line ? (selected ? 0xE8 : 0xD6) : v;
        p[1] = line ? (selected ? 0x76 : 0xD6) : v;
        p[2] = line ? (selected ? 0x8E : 0xD6) : v;
        p[3] = 0xFF;
      }
    image = platform::Image::imageWithPixels(side, side, std::move(pixels));
  }
  // Caps of 10 points let the small image stretch to any button size while its edges keep their
  // line.
  return image ? image->stretchableImage(10, 10) : nullptr;
}

}  // namespace

THEmojiTabButton::THEmojiTabButton(const platform::Rect& frame) : platform::Button(frame) {
  // The disabled state takes the selected look, so disabling a tab is what marks it as the current
  // one.
  setBackgroundImage(emojiTabBackground(kNormalBackground, false), platform::ControlState::Normal);
  setBackgroundImage(emojiTabBackground(kDisabledBackground, true), platform::ControlState::Disabled);
}

THEmojiTabButton::THEmojiTabButton(const platform::Rect& frame, std::shared_ptr<platform::Image> image,
                                   std::shared_ptr<platform::Image> disableImage)
    : THEmojiTabButton(frame) {
  setImage(std::move(image), platform::ControlState::Normal);
  setImage(std::move(disableImage), platform::ControlState::Disabled);
  // Keeps the icon from changing look while the button is pressed.
  setAdjustsImageWhenHighlighted(false);
}

std::shared_ptr<THEmojiTabButton> THEmojiTabButton::create(const platform::Rect& frame,
                                                           const std::optional<std::string>& imageUrl,
                                                           const std::optional<std::string>& disableImageUrl,
                                                           float scale) {
  auto button = std::make_shared<THEmojiTabButton>(frame);
  button->imageUrl = imageUrl;
  button->disableStateImageUrl = disableImageUrl;
  button->scale = scale;
  button->setAdjustsImageWhenHighlighted(false);
  // The requests hold the button weakly, so a pending download does not keep a removed button
  // alive.
  std::weak_ptr<SLResourceManagerDelegate> weak = button;
  if (imageUrl) THEmojiResourceRequest::request(*imageUrl, weak);
  // When both URLs are the same, one request is enough: its answer matches both URLs and sets both
  // states.
  if (disableImageUrl && disableImageUrl != imageUrl) THEmojiResourceRequest::request(*disableImageUrl, weak);
  return button;
}

bool THEmojiTabButton::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  if (!res) return true;
  // A scale of zero or less is treated as 1.
  auto image = platform::Image::imageWithData(res->data, scale > 0 ? scale : 1);
  if (!image) return true;
  if (imageUrl && res->url == *imageUrl) setImage(image, platform::ControlState::Normal);
  if (disableStateImageUrl && res->url == *disableStateImageUrl) setImage(image, platform::ControlState::Disabled);
  return true;
}
