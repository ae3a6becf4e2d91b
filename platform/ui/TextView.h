#pragma once
// A scrolling, multi-line text input. A tap makes an editable text view first responder; typed
// text (a line break included: the return key types "\n") goes through the delegate's
// should-change veto, then the text changes, the content size follows the text's height and the
// delegate hears textViewDidChange (UITextViewTextDidChangeNotification is posted too).

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextRange.h"

namespace platform {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& textView) {
    (void)textView;
    return true;
  }
  virtual bool textViewShouldEndEditing(TextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidBeginEditing(TextView& textView) { (void)textView; }
  virtual void textViewDidEndEditing(TextView& textView) { (void)textView; }
  // The range is in UTF-16 units of the current text.
  virtual bool textViewShouldChangeTextInRangeReplacementText(TextView& textView, TextRange range,
                                                              const std::string& replacement) {
    (void)textView, (void)range, (void)replacement;
    return true;
  }
  virtual void textViewDidChange(TextView& textView) { (void)textView; }
  virtual void textViewDidChangeSelection(TextView& textView) { (void)textView; }
};

class TextView : public ScrollView {
 public:
  static constexpr const char* kTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
  static constexpr const char* kTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";
  static constexpr const char* kTextDidChangeNotification = "UITextViewTextDidChangeNotification";
  // Room around the text inside the view.
  static constexpr double kTextPadding = 8;

  TextView();
  explicit TextView(const Rect& frame);

  const std::string& text() const { return text_; }
  // Setting the text in code asks no delegate and tells none; the content size follows.
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font f);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  bool isEditable() const { return editable_; }
  void setEditable(bool v) { editable_ = v; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }

  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> d);
  bool isEditing() const { return editing_; }
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange range);
  // Scrolls so that the end of the range shows.
  void scrollRangeToVisible(TextRange range);

  // --- The keyboard (only while editing). Each answers whether the text changed.
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool hasText() const { return !text_.empty(); }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return true; }
  // A text view keeps its touches (they do not reach the views behind it).
  void touchesBegan(const TouchSet& touches, Event* event) override { (void)touches, (void)event; }
  void touchesMoved(const TouchSet& touches, Event* event) override { (void)touches, (void)event; }
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override { (void)touches, (void)event; }
  void setBounds(const Rect& bounds) override;
  std::optional<std::string> displayedText() const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void appendDescription(std::string& line) const override;

 private:
  bool replace(TextRange range, const std::string& replacement);
  void updateContentSize();
  void post(const char* name);

  std::string text_;
  Font font_ = Font::systemFont(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool editable_ = true;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  std::weak_ptr<TextViewDelegate> delegate_;
  bool editing_ = false;
  TextRange selection_;
};

}  // namespace platform
