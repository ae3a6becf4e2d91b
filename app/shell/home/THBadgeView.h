#pragma once
// THBadgeView: the small counter badge over the home screen's entry buttons. A label over a
// stretchable background picture; the badge grows sideways with its text and hides itself when
// the text is empty. It formats nothing: the caller passes "", a number or "N".

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class Image;
class ImageView;
class Label;
}  // namespace platform

class THBadgeView : public platform::View {
 public:
  static constexpr double kLabelX = 9;
  static constexpr double kLabelY = 4;
  static constexpr double kMinimumWidth = 26;
  static constexpr int kLeftCapWidth = 13;

  static constexpr const char* kBackgroundImage = "home_badge_bg.png";
  static constexpr double kHeight = 20;

  THBadgeView();
  explicit THBadgeView(const platform::Rect& frame);
  // A badge as the home screen's layout holds it: hidden, at the origin, the background picture
  // "home_badge_bg.png" 20 points high and white bold 12-point text.
  static std::shared_ptr<THBadgeView> fromLayout(platform::Point origin);
  std::string className() const override { return "THBadgeView"; }

  // "" hides the badge (nothing else changes); any other text shows it at its width.
  void setLabelText(const std::string& text);

  const std::shared_ptr<platform::ImageView>& bgImageView() const { return bgImageView_; }
  void setBgImageView(std::shared_ptr<platform::ImageView> view) { bgImageView_ = std::move(view); }
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  void setLabel(std::shared_ptr<platform::Label> label) { label_ = std::move(label); }
  // The stretchable background, made from the background view's picture on the first text.
  const std::shared_ptr<platform::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<platform::Image> image) { image_ = std::move(image); }

 private:
  std::shared_ptr<platform::ImageView> bgImageView_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::Image> image_;
};
