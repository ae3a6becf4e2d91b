#pragma once
// A one-line text input. A tap makes it first responder (the keyboard shows); typed text goes
// through the delegate's should-change veto at the selection, then the text changes, EditingChanged
// goes to the targets and UITextFieldTextDidChangeNotification is posted (object: the field). The
// return key asks textFieldShouldReturn and sends EditingDidEndOnExit. Secure entry keeps the text
// but never shows it (dumps and finders see bullets).

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextRange.h"

namespace platform {

class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& field) {
    (void)field;
    return true;
  }
  virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
  virtual bool textFieldShouldEndEditing(TextField& field) {
    (void)field;
    return true;
  }
  virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
  // The range is in UTF-16 units of the current text.
  virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField& field, TextRange range,
                                                                       const std::string& replacement) {
    (void)field, (void)range, (void)replacement;
    return true;
  }
  virtual bool textFieldShouldClear(TextField& field) {
    (void)field;
    return true;
  }
  virtual bool textFieldShouldReturn(TextField& field) {
    (void)field;
    return true;
  }
};

enum class TextBorderStyle : int32_t { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode : int32_t { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextField : public Control {
 public:
  static constexpr const char* kTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
  static constexpr const char* kTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
  static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

  TextField();
  explicit TextField(const Rect& frame);

  const std::string& text() const { return text_; }
  // Setting the text in code asks no delegate and sends nothing; the caret moves to the end.
  void setText(std::string text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
  const Font& font() const { return font_; }
  void setFont(Font f) { font_ = std::move(f); setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s) { borderStyle_ = s; setNeedsDisplay(); }
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode m) { clearButtonMode_ = m; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool v) { clearsOnBeginEditing_ = v; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool v) { secure_ = v; setNeedsDisplay(); }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
  TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }
  TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool v) { enablesReturnKeyAutomatically_ = v; }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  bool isEditing() const { return editing_; }
  // The selection in UTF-16 units (the caret when empty).
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange range);

  // --- The keyboard (only while editing). Each answers whether the text changed.
  bool insertText(const std::string& text);
  // Removes the composed character before the caret (or the selection).
  bool deleteBackward();
  bool hasText() const { return !text_.empty(); }
  // The return key; answers what the delegate answered.
  bool pressReturn();
  // The clear button (only shown while the mode allows it).
  bool clear();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return true; }
  void touchesEnded(const TouchSet& touches, Event* event) override;

  Size sizeThatFits(Size size) const override;
  std::optional<std::string> displayedText() const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void appendDescription(std::string& line) const override;

 private:
  bool replace(TextRange range, const std::string& replacement);
  void post(const char* name);

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::systemFont(12);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool clearsOnBeginEditing_ = false;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
  TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
  bool enablesReturnKeyAutomatically_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
  TextRange selection_;
};

}  // namespace platform
