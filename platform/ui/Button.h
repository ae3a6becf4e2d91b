/*
 * Declares Button on top of Control. Per-state values sit in private maps keyed by ControlState
 * masks. The title label and image view are created on demand and never removed once made.
 */
#pragma once
// A button: title, title colour, image and background image for each state (falling back to the
// normal state's), laid out image then title, centred in the content area. A tap (touch down and
// up inside) sends TouchUpInside to its targets.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace platform {

class Image;
class ImageView;
class Label;

// Of these, only RoundedRect changes anything in buttonWithType; the others are just stored and
// reported by buttonType.
enum class ButtonType : int32_t {
  Custom = 0,
  RoundedRect = 1,
  DetailDisclosure = 2,
  InfoLight = 3,
  InfoDark = 4,
  ContactAdd = 5,
};

class Button : public Control {
 public:
  // Returns a button of the given type; RoundedRect also gets a white background, rounded border
  // and a blue title colour.
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  Button();
  explicit Button(const Rect& frame);

  ButtonType buttonType() const { return type_; }

  // state is a ControlState mask such as Selected|Highlighted. Each setter refreshes the shown
  // title and image at once.
  void setTitle(std::optional<std::string> title, uint32_t state);
  std::optional<std::string> titleForState(uint32_t state) const;
  void setTitleColor(std::optional<Color> color, uint32_t state);
  std::optional<Color> titleColorForState(uint32_t state) const;
  void setTitleShadowColor(std::optional<Color> color, uint32_t state);
  std::optional<Color> titleShadowColorForState(uint32_t state) const;
  void setImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> imageForState(uint32_t state) const;
  void setBackgroundImage(std::shared_ptr<Image> image, uint32_t state);
  std::shared_ptr<Image> backgroundImageForState(uint32_t state) const;

  // What the current state shows.
  std::optional<std::string> currentTitle() const;
  // White when no colour resolves for the current state or for Normal.
  Color currentTitleColor() const;
  std::shared_ptr<Image> currentImage() const;
  std::shared_ptr<Image> currentBackgroundImage() const;

  // Calling either accessor creates its subview if needed, even when no state has a title or
  // image.
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<ImageView> imageView();

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  // The inset setters only request layout. The next layoutSubviews places content with them, and
  // sizeThatFits adds the content insets.
  void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool v) { adjustsImageWhenHighlighted_ = v; }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool v) { adjustsImageWhenDisabled_ = v; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool v) { showsTouchWhenHighlighted_ = v; }

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  // What the button shows is the title resolved for its current state.
  std::optional<std::string> displayedText() const override { return currentTitle(); }

 protected:
  // Returning true makes Control's gestureRecognizerShouldBegin refuse single-tap, single-touch
  // recognizers attached to other views.
  bool handlesTapsItself() const override { return true; }

 private:
  template <typename T>
  static std::optional<T> lookup(const std::map<uint32_t, T>& table, uint32_t state);
  void refresh();

  ButtonType type_ = ButtonType::Custom;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, Color> shadowColors_;
  std::map<uint32_t, std::shared_ptr<Image>> images_;
  std::map<uint32_t, std::shared_ptr<Image>> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace platform
