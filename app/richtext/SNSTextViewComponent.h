#pragma once
// Rich text is a list of components: runs of text in a format, links, inline pictures and Lumo
// emoji. Each component is cut into units (one text unit, or one picture); the text view places
// the units line by line, asks the component to draw each, and hands back the rectangles where it
// was drawn (its hot zones). Main thread only.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class GraphicsContext;
class Image;
class View;
}  // namespace platform

class SNSTextFormat {
 public:
  // Decoration 0, black, the system font of 14, with a size cache.
  SNSTextFormat();
  // No size cache.
  SNSTextFormat(platform::Font font, platform::Color color, int32_t textDecoration);

  // Shared, made on first use: system font 16, black.
  static std::shared_ptr<SNSTextFormat> defaultTextFormat();
  // Shared: system font 16 in (50, 79, 133), highlighted in the same colour over it at alpha 0.25.
  static std::shared_ptr<SNSTextFormat> defaultLinkTextFormat();

  platform::Font font;
  platform::Color color = platform::Color::black();
  int32_t textDecoration = 0;  // 0 none, 1 underline, 2 strike-through
  std::optional<platform::Color> highlightColor;
  std::optional<platform::Color> highlightBackgroundColor;
  std::optional<std::map<std::string, platform::Size>> sizeHash;

  platform::Size sizeWithString(const std::string& s);
};

struct SNSTextLineInfo {
  double baseline = 0;
  double ascender = 0;
  double descender = 0;
  double height = 0;
  double width = 0;
  double prevDescender = 0;
  std::string description() const;
};

class SNSTextViewComponent {
 public:
  virtual ~SNSTextViewComponent() = default;

  virtual int64_t numUnits() { return numUnits_; }
  virtual double ascender() { return ascender_; }
  virtual double descender() { return 0; }
  virtual platform::Size sizeWithUnitAtIndex(int64_t index);
  virtual void drawAtPositionX(double x, platform::GraphicsContext* context, double baseline, int64_t index,
                               platform::View* superView);
  virtual std::string description() const { return ""; }

  bool highlight = false;
  std::vector<platform::Rect> rects;
  std::string identifier;
  double baseline = 0;
  double startX = 0;
  std::any userInfo;

  void resetHotZoneRects() { rects.clear(); }
  void addHotZoneRect(const platform::Rect& r) { rects.push_back(r); }
  bool hotRectsContainsPoint(platform::Point p) const;
  void drawAllHotzoneRectWithCGContext(platform::GraphicsContext& context) const;

 protected:
  int64_t numUnits_ = 0;
  double ascender_ = 0;
};

class SNSStringComponent : public SNSTextViewComponent {
 public:
  explicit SNSStringComponent(std::string text);  // the default text format
  SNSStringComponent(std::string text, std::shared_ptr<SNSTextFormat> format);

  int64_t numUnits() override;
  double ascender() override;
  double descender() override;
  platform::Size sizeWithUnitAtIndex(int64_t index) override;
  void drawAtPositionX(double x, platform::GraphicsContext* context, double baseline, int64_t index,
                       platform::View* superView) override;
  std::string description() const override { return "[" + text_ + "]"; }

  const std::string& text() const { return text_; }
  const std::shared_ptr<SNSTextFormat>& format() const { return format_; }
  void setFormat(std::shared_ptr<SNSTextFormat> format) {
    format_ = std::move(format);
    measuredFont_.reset();
  }
  const std::vector<std::string>& units() {
    numUnits();
    return *units_;
  }

 private:
  std::string text_;
  std::shared_ptr<SNSTextFormat> format_;
  std::optional<std::vector<std::string>> units_;
  // Unit sizes and font metrics, measured once per font: the view asks for them several times a pass.
  void measure();
  std::optional<platform::Font> measuredFont_;
  std::vector<platform::Size> unitSizes_;
  double fontAscender_ = 0, fontDescender_ = 0;
};

class SNSLinkComponent : public SNSStringComponent {
 public:
  // A null format takes the default link format.
  SNSLinkComponent(std::string text, std::shared_ptr<SNSTextFormat> format, std::string link);
  std::string link() const;
};

class SNSImageComponent : public SNSTextViewComponent {
 public:
  // A width or height of 0 or less takes the picture's own size.
  SNSImageComponent(std::shared_ptr<platform::Image> image, platform::Size size = {});
  // A bundle picture; a name holding a path finds none.
  static std::shared_ptr<SNSImageComponent> withImageName(const std::string& name, platform::Size size = {});

  double ascender() override { return imageSize.height; }
  platform::Size sizeWithUnitAtIndex(int64_t) override { return imageSize; }
  void drawAtPositionX(double x, platform::GraphicsContext* context, double baseline, int64_t index,
                       platform::View* superView) override;
  std::string description() const override;

  const std::shared_ptr<platform::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<platform::Image> image) {
    image_ = std::move(image);
    numUnits_ = 1;
  }
  platform::Size imageSize;

  static std::shared_ptr<platform::Image> bundleImage(const std::string& name);

 protected:
  std::shared_ptr<platform::Image> image_;
};

class SNSLumoEmojiComponent : public SNSImageComponent {
 public:
  // The emoji's tag, code or name; always 24 × 24 with ascender 18 and descender -6.
  explicit SNSLumoEmojiComponent(const std::string& emojiName);
  double ascender() override { return 18; }
  double descender() override { return -6; }
};

class SNSGraphicUtil {
 public:
  enum Corner : uint32_t { kMinXMinY = 1, kMaxXMinY = 2, kMinXMaxY = 4, kMaxXMaxY = 8, kAll = 15 };
  static void drawRect(const platform::Rect& rect, const platform::Color& color, platform::GraphicsContext& context);
  static void drawRoundRect(const platform::Rect& rect, double radius, const platform::Color& color,
                            platform::GraphicsContext& context, uint32_t cornerOption = kAll);
};
