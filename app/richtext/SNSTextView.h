#pragma once
// The view that shows rich text: it breaks the units of its components into lines within
// maxTextWidth, one unit at a time (no paragraph engine underneath), draws them, reports the size
// the text needs, and tracks touches on components for a delegate. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/richtext/SNSTextViewComponent.h"
#include "platform/ui/View.h"

class SNSTextView;

// Every operation is optional.
class SNSTextViewDelegate {
 public:
  virtual ~SNSTextViewDelegate() = default;
  virtual void textViewTouchBeginWithComponent(SNSTextView&, SNSTextViewComponent&) {}
  virtual void textViewTouchOverWithComponent(SNSTextView&, SNSTextViewComponent&) {}
  virtual void textViewTouchOutWithComponent(SNSTextView&, SNSTextViewComponent&) {}
  virtual void textViewTappedWithComponent(SNSTextView&, SNSTextViewComponent&) {}
};

class SNSTextView : public platform::View {
 public:
  using ComponentList = std::vector<std::shared_ptr<SNSTextViewComponent>>;

  SNSTextView() : SNSTextView(platform::Rect{}) {}
  explicit SNSTextView(const platform::Rect& frame);
  static std::shared_ptr<SNSTextView> textView() { return std::make_shared<SNSTextView>(); }

  const ComponentList& components() const { return components_; }
  void setTextViewComponents(const std::optional<ComponentList>& components);
  void addTextViewComponent(std::shared_ptr<SNSTextViewComponent> component);
  void removeAllComponent();
  std::shared_ptr<SNSTextViewComponent> componentWithIdentifier(const std::string& identifier) const;

  double textHeight();
  double textWidth();
  void draw() { setNeedsDisplay(); }
  void setPadding(double padding) { leftPadding = rightPadding = topPadding = bottomPadding = padding; }
  void setBackgroundColor(std::optional<platform::Color> color) override;

  const SNSTextLineInfo& lineInfoWithComponentIndex(size_t componentIndex, int64_t unitIndex, double startBaseline,
                                                    double prevLineDescender);
  double calculateTextHeight();
  double calculateTextWidth();
  static void contextDrawRoundRect(platform::GraphicsContext& context, const platform::Rect& rect,
                                   const platform::Color& color);

  // The drawing pass: lays the units out, draws them and rewrites every component's hot zones.
  void drawRect(const platform::Rect& rect) override;
  // The text of its string runs, joined; nothing without any.
  std::optional<std::string> displayedText() const override;
  void drawInContext(platform::GraphicsContext& context);

  void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
  void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
  void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
  // The same, from a point in the view's coordinates.
  void touchBeganAt(platform::Point p);
  void touchMovedTo(platform::Point p);
  void touchEndedAt(platform::Point p);

  double leftPadding = 5, rightPadding = 5, topPadding = 2, bottomPadding = 2;
  double lineSpacing = 3;
  double letterSpacing = 0;
  double maxTextWidth = 0;
  int32_t alignType = 1;  // 2 centre, 3 right, otherwise left
  std::weak_ptr<SNSTextViewDelegate> delegate;
  platform::Color textViewBackgroundColor = platform::Color::clear();
  std::shared_ptr<SNSTextViewComponent> currentTouchDownComponent;
  std::shared_ptr<SNSTextViewComponent> currentTouchOverComponent;
  SNSTextLineInfo lineInfo;

 private:
  double limit() const { return maxTextWidth - rightPadding; }
  double lineStartX(double lineWidth) const;
  void markStale() { heightStale_ = widthStale_ = true; }
  std::shared_ptr<SNSTextViewComponent> componentAt(platform::Point p) const;

  ComponentList components_;
  double textHeight_ = 0, textWidth_ = 0;
  bool heightStale_ = true, widthStale_ = true;
};
