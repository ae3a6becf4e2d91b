/*
 * Drives text fields, text views and the keyboard through UITester's simulated typing, tapping and
 * clock pumping, and checks what delegates, control targets and notification observers see.
 * NoDigits vetoes any replacement holding an ASCII digit and logs every range it is asked about,
 * vetoed or not. TagDeleter edits its text view itself and answers false, so the view does not
 * also apply the key. Ranges count UTF-16 units, so a character outside the Basic Multilingual
 * Plane spans two. Each test builds its own UITester, window and views.
 */
#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

using namespace platform;
using platform::uitest::NotificationRecorder;

namespace {

// Refuses digits and keeps the ranges it was asked about.
class NoDigits : public TextFieldDelegate {
 public:
  // The range is logged before the verdict, so refused edits appear in ranges too. A deletion's
  // empty replacement has no digit and is always allowed.
  bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange range,
                                                               const std::string& replacement) override {
    ranges.push_back(range);
    return replacement.find_first_of("0123456789") == std::string::npos;
  }
  bool textFieldShouldReturn(TextField&) override {
    returns++;
    return true;
  }
  // Clearing mayEnd makes a non-forced resign fail.
  bool textFieldShouldEndEditing(TextField&) override { return mayEnd; }
  std::vector<TextRange> ranges;
  int returns = 0;
  bool mayEnd = true;
};

// Deletes a whole "[tag]" when its closing bracket is deleted at the end, as the chat bar does.
class TagDeleter : public TextViewDelegate {
 public:
  // Answering false after setText keeps the delegate's text and drops the key. A newline is
  // therefore sent by recording the text and clearing the view, and never enters it.
  bool textViewShouldChangeTextInRangeReplacementText(TextView& tv, TextRange range,
                                                      const std::string& replacement) override {
    if (replacement == "\n") {
      sent.push_back(tv.text());
      tv.setText("");
      return false;
    }
    const std::string& text = tv.text();
    // A deletion whose range ends at the UTF-16 length removes the last character. For "hi[微笑]"
    // (six units), rfind finds '[' at 2 and the text becomes "hi". Without a '[', the ordinary
    // one-character delete goes through.
    if (replacement.empty() && range.end() == TextRange::utf16Length(text) && text.back() == ']') {
      size_t open = text.rfind('[');
      if (open != std::string::npos) {
        tv.setText(text.substr(0, open));
        return false;
      }
    }
    return true;
  }
  void textViewDidChange(TextView&) override { changes++; }
  std::vector<std::string> sent;
  int changes = 0;
};

}  // namespace

TEST(TextFieldInput, TypingGoesThroughTheDelegateVetoWithPhoneRanges) {
  UITester t;
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  auto delegate = std::make_shared<NoDigits>();
  field->setDelegate(delegate);
  t.window()->addSubview(field);
  NotificationRecorder changes(TextField::kTextDidChangeNotification);
  int edits = 0;
  field->addTarget(&edits, [&](const std::shared_ptr<Control>&) { edits++; }, ControlEvents::EditingChanged);

  // typeText answers how many characters were accepted: 'a', the emoji and '好' go in, while '1' is
  // vetoed. The ranges asked are {0,0}, {1,0} for the refused digit, {1,0} again for the emoji,
  // and {3,0} for '好', since the emoji spans units 1 and 2.
  EXPECT_EQ(t.typeText(field, "a1😀好"), 3);
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(field->text(), "a😀好");
  // The emoji counts two UTF-16 units, as on the phone.
  ASSERT_EQ(delegate->ranges.size(), 4u);
  EXPECT_EQ(delegate->ranges[3], (TextRange{3, 0}));
  // The vetoed digit fires neither EditingChanged nor the text-did-change notification.
  EXPECT_EQ(edits, 3);
  EXPECT_EQ(changes.count(TextField::kTextDidChangeNotification), 3u);

  // Deleting takes the whole emoji, not half of it.
  t.deleteBackward(field);
  // The first delete removes '好' at {3,1}; the second asks for {1,2}, the emoji's two units.
  t.deleteBackward(field);
  EXPECT_EQ(delegate->ranges.back(), (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "a");

  // enterText replaces the whole text, here the range {0,1} over "a", and answers whether the
  // delegate allowed it. "2024" is refused, so "new" stays.
  EXPECT_TRUE(t.enterText(field, "new"));
  EXPECT_EQ(delegate->ranges.back(), (TextRange{0, 1}));
  EXPECT_EQ(field->text(), "new");
  EXPECT_FALSE(t.enterText(field, "2024"));
  EXPECT_EQ(field->text(), "new");

  // The return key asks the delegate; with a target for it, the field stops editing.
  t.pressReturn(field);
  EXPECT_EQ(delegate->returns, 1);
  EXPECT_TRUE(field->isEditing());
  // The action does nothing; the target's presence alone lets the next return end editing.
  field->addTarget(&edits, [](const std::shared_ptr<Control>&) {}, ControlEvents::EditingDidEndOnExit);
  t.pressReturn(field);
  EXPECT_FALSE(field->isEditing());
}

TEST(TextFieldInput, SecretsNeverShowAndARefusedEndKeepsEditing) {
  UITester t;
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  field->setSecureTextEntry(true);
  field->setPlaceholder("请输入密码");
  t.window()->addSubview(field);
  t.typeText(field, "pa55");
  EXPECT_EQ(field->text(), "pa55");
  // There is one bullet per character of the four-character secret, while text() still gives the
  // real text.
  EXPECT_EQ(field->displayedText(), "••••");
  // The tester's dump never contains the secret, only the placeholder and the secure and editing
  // flags.
  EXPECT_EQ(t.dump().find("pa55"), std::string::npos);
  EXPECT_NE(t.dump().find("placeholder=\"请输入密码\" secure editing"), std::string::npos);

  auto delegate = std::make_shared<NoDigits>();
  delegate->mayEnd = false;
  field->setDelegate(delegate);
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_TRUE(field->isEditing());
  // endEditing(false) respects the delegate's refusal. endEditing(true) ends editing regardless
  // and hides the keyboard.
  EXPECT_FALSE(t.window()->endEditing(false));
  EXPECT_TRUE(t.window()->endEditing(true));
  EXPECT_FALSE(field->isEditing());
  EXPECT_FALSE(Keyboard::isVisible());
}

TEST(TextViewInput, ContentGrowsWithTheTextAndTheDelegateCanRewriteIt) {
  UITester t;
  auto tv = std::make_shared<TextView>(Rect(0, 0, 216, 36));
  tv->setFont(Font::systemFont(20));
  auto delegate = std::make_shared<TagDeleter>();
  tv->setDelegate(delegate);
  t.window()->addSubview(tv);
  // One line: 20 points plus 8 above and below.
  EXPECT_EQ(tv->contentSize().height, 36);
  t.typeText(tv, "abcdefghijklmnopqrstu");  // 21 characters of 10 points: two lines in 200
  // 2 × 20 + 8 + 8 = 56, because the 210 points of text exceed one line.
  EXPECT_EQ(tv->contentSize().height, 56);
  EXPECT_EQ(delegate->changes, 21);

  tv->setText("hi[微笑]");
  t.deleteBackward(tv);
  EXPECT_EQ(tv->text(), "hi");
  // Return arrives as a "\n" replacement, which TagDeleter turns into a sent message and an empty
  // view.
  t.pressReturn(tv);
  EXPECT_EQ(delegate->sent, (std::vector<std::string>{"hi"}));
  EXPECT_EQ(tv->text(), "");
}

TEST(KeyboardNotifications, ShowAndHideWithFramesAndDidNotificationsAfterTheSlide) {
  UITester t;
  auto a = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  auto b = std::make_shared<TextView>(Rect(10, 50, 200, 60));
  t.window()->addSubview(a);
  t.window()->addSubview(b);
  NotificationRecorder all;

  // Tapping starts editing. Will-show is posted at once; did-show comes only after the clock
  // passes the 0.25-second slide.
  t.tap(a);
  EXPECT_TRUE(Keyboard::isVisible());
  EXPECT_EQ(all.count(Keyboard::kWillShowNotification), 1u);
  EXPECT_EQ(all.count(Keyboard::kDidShowNotification), 0u);
  t.pump(0.25);
  EXPECT_EQ(all.count(Keyboard::kDidShowNotification), 1u);
  EXPECT_EQ(all.count(Keyboard::kDidChangeFrameNotification), 1u);
  const Notification* willShow = nullptr;
  for (auto& n : all.notifications()) {
    if (n.name == Keyboard::kWillShowNotification) willShow = &n;
  }
  ASSERT_TRUE(willShow);
  auto end = Keyboard::rectFromString(willShow->userInfo[Keyboard::kFrameEndUserInfoKey].string());
  ASSERT_TRUE(end);
  // On a 320 × 480 screen with a 216-tall keyboard, its final frame starts at 480 − 216 = 264.
  EXPECT_EQ(*end, Rect(0, 264, 320, 216));
  EXPECT_EQ(willShow->userInfo[Keyboard::kAnimationDurationUserInfoKey].doubleValue(), 0.25);

  // Moving to another text input keeps the keyboard up.
  all.clear();
  t.tap(b);
  EXPECT_TRUE(b->isEditing());
  EXPECT_FALSE(a->isEditing());
  EXPECT_EQ(all.count(Keyboard::kWillHideNotification), 0u);
  EXPECT_EQ(all.count(Keyboard::kWillShowNotification), 0u);

  // Another input language: a taller keyboard.
  Keyboard::setHeight(252);
  EXPECT_EQ(all.count(Keyboard::kDidChangeFrameNotification), 1u);
  // 480 − 252 = 228: the keyboard grows upward from the screen's bottom.
  EXPECT_EQ(Keyboard::frame(), Rect(0, 228, 320, 252));
  // The keyboard covers what is under it.
  auto hidden = std::make_shared<TextField>(Rect(10, 300, 200, 30));
  t.window()->addSubview(hidden);
  // The field spans y 300 to 330, under the keyboard's top at 228, so the tap does not reach it.
  EXPECT_FALSE(t.tap(hidden));

  all.clear();
  b->resignFirstResponder();
  EXPECT_FALSE(Keyboard::isVisible());
  // The text view reports the end of editing before the keyboard starts to hide; did-hide waits
  // for the slide.
  EXPECT_EQ(all.names(), (std::vector<std::string>{TextView::kTextDidEndEditingNotification, Keyboard::kWillHideNotification,
                                                   Keyboard::kWillChangeFrameNotification}));
  t.pump(0.25);
  EXPECT_EQ(all.count(Keyboard::kDidHideNotification), 1u);
  EXPECT_TRUE(t.tap(hidden));
}
