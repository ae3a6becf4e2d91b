// The input bar and the stand-alone growing field: the four looks and their buttons, the growing
// rule around its limits, the keyboard and panels moving the bar, the two length alerts in UTF-16
// units, whole-tag deletion, the return key, the emoji look after a package is installed, and the
// looks as reviewed goldens.

#include <gtest/gtest.h>

#include "app/chat/input/THMessageInputView.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;

// Records every delegate call in order: announced frames, submitted texts, plug-in URIs, and
// record button touches by name.
struct InputBarRecorder : THMessageInputViewDelegate {
  std::vector<std::string> texts, uris, touches;
  std::vector<Rect> frames;
  void messageInputViewWillChangeToFrame(THMessageInputView&, const Rect& frame) override { frames.push_back(frame); }
  void messageInputViewDidSubmitWithText(THMessageInputView&, const std::string& text) override {
    texts.push_back(text);
  }
  void messageInputViewDidInvokePluginURI(THMessageInputView&, const std::string& uri) override {
    uris.push_back(uri);
  }
  void messageInputViewDidRecordBtnTouchDown(THMessageInputView&) override { touches.push_back("down"); }
  void messageInputViewDidRecordBtnTouchUp(THMessageInputView&) override { touches.push_back("up"); }
  void messageInputViewDidRecordBtnTouchUpOutside(THMessageInputView&) override { touches.push_back("upOutside"); }
  void messageInputViewDidRecordBtnMoveOut(THMessageInputView&) override { touches.push_back("out"); }
  void messageInputViewDidRecordBtnMoveIn(THMessageInputView&) override { touches.push_back("in"); }
};

// Each test gets the couple set up, reset emoji, alert and keyboard state, and a bar with its
// placeholder attached to a 320×480 root view.
class InputBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    celltest::setUpCouple(1);
    SNSLumoEmojiUtil::resetForTesting();
    platform::AlertView::resetForTesting();
    platform::Keyboard::resetForTesting();
    root = std::make_shared<platform::View>(Rect(0, 0, 320, 480));
    // The fixed background color is part of every rendered golden.
    root->setBackgroundColor(platform::Color::hex(0xfbf4f1));
    tester.window()->addSubview(root);
    bar = THMessageInputView::create();
    bar->setPlaceHolder("说点什么...");
    bar->delegate = recorder;
    bar->addToView(root);
    tester.pump(1);
  }
  void TearDown() override {
    bar->removeFromSuperview();
    platform::AlertView::resetForTesting();
    platform::Keyboard::resetForTesting();
    platform::GraphicsSettings::resetForTesting();
  }
  // The bar's shown controls, by name.
  std::string shown() const {
    std::string out;
    const std::pair<const char*, std::shared_ptr<platform::View>> controls[] = {
        {"keyboard", bar->keyboardBtn}, {"largeKeyboard", bar->largeKeyboardBtn}, {"emoji", bar->emBtn},
        {"more", bar->moreBtn},         {"voice", bar->voiceBtn},                 {"record", bar->recodeBtn},
        {"send", bar->sendBtn},         {"text", bar->textView},                  {"placeholder", bar->placeHolderLabel}};
    for (const auto& [name, view] : controls) {
      if (view->isHidden()) continue;
      if (!out.empty()) out += " ";
      out += name;
    }
    return out;
  }
  // Joins title, message and first button with "|" so one comparison checks all three; with no
  // alert visible the result is empty.
  std::string alertText() const {
    auto alert = tester.visibleAlert();
    return alert ? alert->title() + "|" + alert->message() + "|" + alert->buttonTitleAtIndex(0) : "";
  }
  // Sets the content height the growing rule sees and runs it.
  void grow(double contentHeight) {
    // A non-empty text makes the strip show send instead of voice and hide the placeholder, as the
    // growing cases expect.
    bar->textView->setText("x");
    bar->textView->setContentSize(platform::Size{bar->textView->bounds().size.width, contentHeight});
    // The growing rule runs from the text-change handler, called here directly after the content
    // size is set.
    bar->textViewDidChange(*bar->textView);
    tester.pump(1);
  }

  platform::UITester tester;
  std::shared_ptr<platform::View> root;
  std::shared_ptr<THMessageInputView> bar;
  std::shared_ptr<InputBarRecorder> recorder = std::make_shared<InputBarRecorder>();
};

// Defaults: a 1000-unit limit, a 42-point strip at y = 438, the keyboard hidden, and the text
// look.
TEST_F(InputBarTest, SetUpAtTheBottomWithTheDefaults) {
  EXPECT_EQ(bar->maxTextLength, 1000);
  EXPECT_EQ(bar->frame(), Rect(0, 480 - 42, 320, 42));
  EXPECT_EQ(bar->height(), 42);
  EXPECT_TRUE(bar->isKeyboardHidden());
  EXPECT_EQ(shown(), "emoji more voice text placeholder");
  EXPECT_EQ(bar->placeHolder(), "说点什么...");
}

// Each button tap must give its look, its visible controls and its height; the two panel looks add
// a 216-point panel to the 42-point strip. Each case then returns to text, which raises the system
// keyboard, and hides it again.
TEST_F(InputBarTest, EachButtonGivesItsLook) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop tap a different button per case.
    std::shared_ptr<platform::Button> THMessageInputView::*button;
    std::string text;
    THMessageInputView::Look look;
    std::string shown;
    double height;
  };
  const Case cases[] = {
      {"voice", &THMessageInputView::voiceBtn, "", THMessageInputView::Look::Voice, "largeKeyboard emoji more record",
       42},
      {"emoji", &THMessageInputView::emBtn, "", THMessageInputView::Look::Emoji, "keyboard more send text placeholder",
       42 + 216},
      {"emoji with text", &THMessageInputView::emBtn, "hi", THMessageInputView::Look::Emoji, "keyboard more send text",
       42 + 216},
      {"plug-ins", &THMessageInputView::moreBtn, "", THMessageInputView::Look::Plugins,
       "keyboard emoji send text placeholder", 42 + 216},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Text is set before the tap, so "emoji with text" differs from "emoji" only by the hidden
    // placeholder.
    bar->setTextViewText(c.text);
    ASSERT_TRUE(tester.tap((*bar).*(c.button))) << tester.dump();
    tester.pump(1);
    EXPECT_EQ(bar->look(), c.look);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(bar->height(), c.height);
    EXPECT_EQ(bar->frame(), Rect(0, 480 - c.height, 320, c.height));
    ASSERT_FALSE(recorder->frames.empty());
    EXPECT_EQ(recorder->frames.back(), bar->frame());
    if (c.look == THMessageInputView::Look::Emoji || c.look == THMessageInputView::Look::Plugins) {
      // The keyboard button sits on the button it replaces.
      EXPECT_EQ(bar->keyboardBtn->frame(), (c.look == THMessageInputView::Look::Emoji ? bar->emBtn : bar->moreBtn)->frame());
    }
    // Back to the text look: the system keyboard comes up under the strip.
    auto back = bar->keyboardBtn->isHidden() ? bar->largeKeyboardBtn : bar->keyboardBtn;
    ASSERT_TRUE(tester.tap(back));
    tester.pump(1);
    EXPECT_EQ(bar->look(), THMessageInputView::Look::Text);
    EXPECT_TRUE(bar->isSystemKeyboardShow);
    EXPECT_TRUE(bar->textView->isFirstResponder());
    // The bar spans the strip plus the keyboard: origin 480 - 42 - keyboard height, height 42 +
    // keyboard height.
    EXPECT_EQ(bar->frame(), Rect(0, 480 - 42 - platform::Keyboard::height(), 320, 42 + platform::Keyboard::height()));
    bar->hideKeyboard();
    tester.pump(1);
    EXPECT_TRUE(bar->isKeyboardHidden());
    EXPECT_EQ(bar->frame(), Rect(0, 480 - 42, 320, 42));
  }
}

// Hiding from the plug-ins panel restores the text look at 42 points; an emoji tap afterwards
// opens at y = 480 - 42 - 216 = 222.
TEST_F(InputBarTest, HidingFromAPanelRestoresTheTextLookAtTheBottom) {
  ASSERT_TRUE(tester.tap(bar->moreBtn));
  tester.pump(1);
  ASSERT_EQ(bar->height(), 42 + 216);
  bar->hideKeyboard();
  tester.pump(1);
  EXPECT_EQ(bar->look(), THMessageInputView::Look::Text);
  EXPECT_EQ(bar->frame(), Rect(0, 480 - 42, 320, 42));
  EXPECT_EQ(shown(), "emoji more voice text placeholder");
  // The panel opens again from the bottom.
  ASSERT_TRUE(tester.tap(bar->emBtn));
  tester.pump(1);
  EXPECT_EQ(bar->frame(), Rect(0, 480 - 42 - 216, 320, 42 + 216));
}

// From the table, the background is the content height minus 5, kept between 31 and 90; the strip
// is the background plus 11 and the text view the background minus 2. E.g. content 60 gives 55 and
// 66; scrolling turns on once the cap of 90 is reached, at 95 but not at 94.
TEST_F(InputBarTest, TheGrowingRuleAroundItsLimits) {
  struct Case {
    double content, background, strip;
    bool scrolls;
  };
  const Case cases[] = {{30, 31, 42, false},  {36, 31, 42, false},  {60, 55, 66, false},
                        {94, 89, 100, false}, {95, 90, 101, true}, {300, 90, 101, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    grow(c.content);
    EXPECT_EQ(bar->textFieldBgImageView->frame().size.height, c.background);
    EXPECT_EQ(bar->textFieldBgImageView->frame().origin.y, 5);
    EXPECT_EQ(bar->textView->frame().size.height, c.background - 2);
    EXPECT_EQ(bar->currentTextBarHeight(), c.strip);
    EXPECT_EQ(bar->textBar->frame().size.height, c.strip);
    EXPECT_EQ(bar->frame(), Rect(0, 480 - c.strip, 320, c.strip));
    EXPECT_EQ(bar->textView->isScrollEnabled(), c.scrolls);
    EXPECT_EQ(shown(), "emoji more send text");
  }
  // Clearing brings the strip back to one line with the placeholder and the voice button.
  bar->setTextViewText("");
  tester.pump(1);
  EXPECT_EQ(bar->currentTextBarHeight(), 42);
  // The stored content height returns to its 31-point minimum.
  EXPECT_EQ(bar->textViewContentHeight, 31);
  EXPECT_EQ(shown(), "emoji more voice text placeholder");
}

// The limit counts UTF-16 units, where 😀 takes two: "1234😀" is 6 units, over 5 by 1, so the alert
// names 5 and 1 and nothing is sent, while "12345" and "123😀" (5 units) are sent.
TEST_F(InputBarTest, LengthLimitsInUtf16Units) {
  bar->maxTextLength = 5;
  // Exactly the limit: the send button and the return key submit, the panel's send refuses.
  bar->setTextViewText("12345");
  ASSERT_TRUE(tester.tap(bar->sendBtn));
  bar->setTextViewText("1234😀");  // 4 + 2 units: over the limit
  ASSERT_TRUE(tester.tap(bar->sendBtn));
  EXPECT_EQ(alertText(), "提示|最多可以输入5字，已经超出1字|确定");
  // The rejected text stays in the field.
  EXPECT_EQ(bar->textView->text(), "1234😀");
  ASSERT_TRUE(tester.tapAlertButton("确定"));
  tester.pump(1);
  bar->setTextViewText("123😀");
  tester.pressReturn(bar->textView);  // refused as a line break: answers false
  // The submitted text is cleared from the field.
  EXPECT_EQ(bar->textView->text(), "");
  tester.pump(1);  // the keyboard's slide
  ASSERT_TRUE(tester.tap(bar->emBtn));
  tester.pump(1);
  bar->setTextViewText("12345");
  // At exactly 5 units the panel's send shows the limit-reached alert and keeps the text, though
  // the send button accepted the same length.
  bar->emojiSelectControlRequestToSend(*bar->emojiSelectControl);
  EXPECT_EQ(alertText(), "提示|已经达到最大字数限制5字|确定");
  EXPECT_EQ(bar->textView->text(), "12345");
  ASSERT_TRUE(tester.tapAlertButton("确定"));
  tester.pump(1);
  bar->setTextViewText("1234");
  bar->emojiSelectControlRequestToSend(*bar->emojiSelectControl);
  // The panel's send submits an empty text too; the send button does not.
  bar->emojiSelectControlRequestToSend(*bar->emojiSelectControl);
  bar->setTextViewText("");
  bar->handleSendBtnTapped();
  // Submissions in order: the send button, the return key, then the panel's two sends; the final
  // empty send button tap adds nothing.
  EXPECT_EQ(recorder->texts, (std::vector<std::string>{"12345", "123😀", "1234", ""}));
}

TEST_F(InputBarTest, TheReturnKeySendsInsteadOfBreakingTheLine) {
  ASSERT_EQ(tester.typeText(bar->textView, "晚安"), 2);
  tester.pressReturn(bar->textView);  // refused as a line break: answers false
  EXPECT_EQ(recorder->texts, std::vector<std::string>{"晚安"});
  EXPECT_EQ(bar->textView->text(), "");
  EXPECT_EQ(bar->currentTextBarHeight(), 42);
  // Sent with the keyboard up: the send button goes, the voice button comes back.
  EXPECT_EQ(shown(), "emoji more voice text placeholder");
}

// The caret goes after unit `at` and one backward delete removes it; a closing bracket takes a
// whole tag only when the tag's name is known and the tag ends the text. E.g. "好[微笑]" has units 好,
// [, 微, 笑, ], so the caret at 5 removes all of "[微笑]".
TEST_F(InputBarTest, DeletingAClosingBracketRemovesAKnownTagOnlyAtTheEnd) {
  struct Case {
    std::string text;
    int64_t at;  // the unit deleted
    std::string after;
  };
  const Case cases[] = {
      {"好[微笑]", 4, "好"},            // a known tag at the end goes whole
      {"[微笑][流泪]", 7, "[微笑]"},    // only the last tag
      {"好[没有]", 4, "好[没有"},       // an unknown name: only the bracket
      {"[微笑]好", 3, "[微笑好"},       // a bracket in the middle: only the bracket
      {"好]", 1, "好"},                 // no opening bracket
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bar->setTextViewText(c.text);
    bar->textView->becomeFirstResponder();
    bar->textView->setSelectedRange(platform::TextRange{c.at + 1, 0});
    // Passes when deleteBackward answers true or the text changed.
    ASSERT_TRUE(bar->textView->deleteBackward() || bar->textView->text() != c.text);
    EXPECT_EQ(bar->textView->text(), c.after);
  }
  // The panel's delete key: the tag rule first, else the last character.
  bar->setTextViewText("好[微笑]");
  tester.pump(1);  // the keyboard's slide
  ASSERT_TRUE(tester.tap(bar->emBtn));
  // The panel's delete applies the tag rule first.
  bar->emojiSelectControlRequestToDelete(*bar->emojiSelectControl);
  EXPECT_EQ(bar->textView->text(), "好");
  bar->setTextViewText("好😀");
  // With no tag, the panel's delete removes the last character, here the whole two-unit 😀.
  bar->emojiSelectControlRequestToDelete(*bar->emojiSelectControl);
  EXPECT_EQ(bar->textView->text(), "好");
  bar->setTextViewText("");
  // On empty text the panel's delete leaves it empty.
  bar->emojiSelectControlRequestToDelete(*bar->emojiSelectControl);
  EXPECT_EQ(bar->textView->text(), "");
}

TEST_F(InputBarTest, EmojiAndPluginsReachTheDelegate) {
  ASSERT_TRUE(tester.tap(bar->emBtn));
  tester.pump(1);
  auto panel = bar->emojiSelectControl;
  ASSERT_TRUE(panel);
  bar->setTextViewText("好");
  bar->emojiSelectControlDidSelectedEmoji(*panel, "[微笑]", "[em]e100[/em]");
  EXPECT_EQ(bar->textView->text(), "好[微笑]");
  bar->emojiSelectControlRequestToSendEmoji(*panel, "12,3", "12,3");
  EXPECT_EQ(recorder->texts, std::vector<std::string>{"emoji://send/12,3"});
  EXPECT_EQ(bar->textView->text(), "好[微笑]");  // the composed text stays

  ASSERT_TRUE(tester.tap(bar->moreBtn));
  tester.pump(1);
  ASSERT_TRUE(bar->pluginsView);
  EXPECT_TRUE(bar->emojiSelectControl->isHidden());
  ASSERT_TRUE(tester.tap(bar->pluginsView->talkToUBtn));
  ASSERT_TRUE(bar->pluginsView->isQuickReplyOpen());
  // Leaving the plug-in look and coming back shows the plug-ins, not the overlay.
  ASSERT_TRUE(tester.tap(bar->keyboardBtn));
  tester.pump(1);
  ASSERT_TRUE(tester.tap(bar->moreBtn));
  tester.pump(1);
  // Returning to the plug-in look shows the plug-ins, with the quick-reply overlay closed.
  EXPECT_FALSE(bar->pluginsView->isQuickReplyOpen());
  ASSERT_TRUE(tester.tap(bar->pluginsView->pokerBtn));
  EXPECT_EQ(recorder->uris, std::vector<std::string>{"plugin://poker/"});

  // A package installed while the bar is up: a fresh panel in the emoji look.
  bar->hideKeyboard();
  // Posted while the bar is attached: the old panel is detached, a new one goes into the custom
  // keyboard view, and the bar switches to the emoji look at panel height.
  platform::NotificationCenter::defaultCenter().postNotificationName(THMessageInputView::kEmojiInstalledNotification);
  tester.pump(1);
  EXPECT_EQ(bar->look(), THMessageInputView::Look::Emoji);
  EXPECT_NE(bar->emojiSelectControl, panel);
  EXPECT_EQ(bar->emojiSelectControl->superview(), bar->customizedKeyboardView);
  EXPECT_EQ(panel->superview(), nullptr);
  EXPECT_EQ(bar->frame(), Rect(0, 480 - 42 - 216, 320, 42 + 216));
  // Removed from its view, the bar hears no more notifications.
  bar->removeFromSuperview();
  // Clearing the panel makes a rebuild visible: a bar still listening would create a new one.
  bar->emojiSelectControl = nullptr;
  platform::NotificationCenter::defaultCenter().postNotificationName(THMessageInputView::kEmojiInstalledNotification);
  EXPECT_EQ(bar->emojiSelectControl, nullptr);
}

// A tap on voice, then a tap on record gives down and up; a drag 200 points upward from the record
// button's center gives down, out and upOutside.
TEST_F(InputBarTest, TheRecordButtonReportsItsTouches) {
  ASSERT_TRUE(tester.tap(bar->voiceBtn));
  ASSERT_TRUE(tester.tap(bar->recodeBtn));
  auto center = platform::UITester::screenCenterOf(*bar->recodeBtn);
  ASSERT_TRUE(tester.dragFrom(center, platform::Point{0, -200}));
  EXPECT_EQ(recorder->touches, (std::vector<std::string>{"down", "up", "down", "out", "upOutside"}));
}

// A stand-alone field 36 high with an 80-point maximum: content 60 gives 55 (content minus 5),
// content 200 stops at 80 and scrolls, empty text returns to 36 with the placeholder, and each
// change is announced with a 0.25 duration.
TEST(MessageTextFieldTest, GrowsReturnsAndDeletesWholeTags) {
  celltest::setUpCouple(1);
  SNSLumoEmojiUtil::resetForTesting();
  platform::UITester tester;
  struct Recorder : THMessageTextFieldDelegate {
    std::vector<std::string> texts;
    std::vector<double> heights;
    void textFieldWillChangeToFrame(THMessageTextField&, const Rect& frame, double duration) override {
      heights.push_back(frame.size.height);
      EXPECT_EQ(duration, 0.25);
    }
    void textFieldDidReturnWithText(THMessageTextField&, const std::string& text) override { texts.push_back(text); }
  };
  auto recorder = std::make_shared<Recorder>();
  auto field = THMessageTextField::create(Rect(10, 100, 200, 36), 80, platform::Image::imageNamed("input_field_bg.png"));
  field->delegate = recorder;
  field->setPlaceHolder("添加评论...");
  tester.window()->addSubview(field);
  auto& text = *field->textView();
  text.setText("x");
  text.setContentSize(platform::Size{196, 60});
  field->textViewDidChange(text);
  tester.pump(1);
  EXPECT_EQ(field->frame(), Rect(10, 100, 200, 55));
  EXPECT_TRUE(field->placeHolderLabel->isHidden());
  EXPECT_FALSE(text.isScrollEnabled());
  text.setContentSize(platform::Size{196, 200});
  field->textViewDidChange(text);
  tester.pump(1);
  EXPECT_EQ(field->frame().size.height, 80);
  EXPECT_TRUE(text.isScrollEnabled());
  text.setText("");
  field->textViewDidChange(text);
  tester.pump(1);
  EXPECT_EQ(field->frame().size.height, 36);
  EXPECT_FALSE(field->placeHolderLabel->isHidden());
  EXPECT_EQ(recorder->heights, (std::vector<double>{55, 80, 36}));

  text.setText("好[微笑]");
  text.becomeFirstResponder();
  // The caret after the closing bracket at unit 5 makes the delete take the whole tag.
  text.setSelectedRange(platform::TextRange{5, 0});
  text.deleteBackward();
  EXPECT_EQ(text.text(), "好");
  // "早安" is 2 units, exactly the limit, so the return key submits it and clears the field.
  field->maxTextLength = 2;
  text.setText("早安");
  tester.pressReturn(field->textView());
  EXPECT_EQ(recorder->texts, std::vector<std::string>{"早安"});
  EXPECT_EQ(text.text(), "");
  // This test has no fixture, so it resets the keyboard and graphics globals itself.
  platform::Keyboard::resetForTesting();
  platform::GraphicsSettings::resetForTesting();
}

// Each case starts from a hidden keyboard and empty text, acts, renders the root at scale 1 and
// compares it with its reviewed golden image from the source tree.
TEST_F(InputBarTest, LooksAsReviewed) {
  struct Case {
    const char* golden;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"input-text.png", [&] { bar->setTextViewText("今晚一起看电影吧[微笑]"); }},
      {"input-grown.png",
       [&] { bar->setTextViewText("今晚一起看电影吧，七点半在老地方见，记得带上外套，晚上会有点冷。然后去吃宵夜好不好？"); }},
      {"input-voice.png", [&] { tester.tap(bar->voiceBtn); }},
      {"input-emoji.png", [&] { tester.tap(bar->emBtn); }},
      {"input-plugins.png", [&] { tester.tap(bar->moreBtn); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    bar->hideKeyboard();
    bar->setTextViewText("");
    tester.pump(1);
    // The long text makes the strip grow, and the button taps give the voice, emoji and plug-in
    // looks.
    c.act();
    tester.pump(1);
    auto shot = platform::ViewRenderer::imageOfView(*root, 1);
    ASSERT_TRUE(shot);
    platform::testing::expectMatchesGolden(*shot,
                                           platform::testing::sourceDir() / "app/chat/tests/goldens" / c.golden);
  }
}

}  // namespace
