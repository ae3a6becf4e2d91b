// The input controller: texts and big emoji made into messages (blank texts dropped, a big emoji
// only at the start and only with its store item), quick replies, pictures in their two copies,
// and voice recorded from the microphone: the level pictures, the tip under one second, the
// cancel outside the button, and a recording the 60-second limit ended while the finger is down.

#include <gtest/gtest.h>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/input/THMessageInputViewController.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioInput.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;

// Collects, in arrival order, every frame the controller announces and every message it submits,
// so tests can check counts and read the last frame.
struct InputControllerRecorder : THMessageInputViewControllerDelegate {
  std::vector<std::shared_ptr<THMessage>> messages;
  std::vector<Rect> frames;
  void inputViewControllerWillChangeToFrame(THMessageInputViewController&, const Rect& frame) override {
    frames.push_back(frame);
  }
  void inputViewControllerDidSubmitWithMessage(THMessageInputViewController&,
                                               const std::shared_ptr<THMessage>& message) override {
    messages.push_back(message);
  }
};

// Each test gets a freshly reset store with the couple logged in, microphone input from a
// generated tone, and a controller whose input bar is attached to a 320×480 root view in the
// tester's window.
class InputControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    // The store is reset before the two modules install, and the model name is set before the
    // SQLite file is chosen; the ASSERT stops the test here if the file cannot be set.
    SNSCoreData::resetForTesting();
    THChatModule::install();
    THEmojiModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
    chattest::logInCouple();
    platform::AudioSession::resetForTesting();
    // Recording reads this generated tone instead of a device, so every hold produces sound, loud
    // enough that the level picture later reaches its top step.
    platform::AudioInput::setSource(platform::AudioInputSource::tone(440, 12000));
    // The root's 480-point height is what the frames below subtract from, e.g. the one-line bar at
    // 480 - 42 = 438.
    root = std::make_shared<platform::View>(Rect(0, 0, 320, 480));
    tester.window()->addSubview(root);
    controller = THMessageInputViewController::create();
    controller->delegate = recorder;
    controller->addToView(root);
    // One second of pumping lets the bar settle at the bottom before any test reads frames.
    tester.pump(1);
  }
  void TearDown() override {
    // The bar is detached and the audio, alert, keyboard and graphics globals are reset, so no
    // session, alert or keyboard state reaches the next test.
    controller->msgInputView->removeFromSuperview();
    platform::AudioInput::resetForTesting();
    platform::AudioSession::resetForTesting();
    platform::AlertView::resetForTesting();
    platform::Keyboard::resetForTesting();
    platform::GraphicsSettings::resetForTesting();
  }
  // Dereferences the controller's bar with no check, so it is valid only between SetUp and
  // TearDown.
  THMessageInputView& bar() { return *controller->msgInputView; }
  // Adds one item to the emoji store, creating the package's collection only when it is missing,
  // so repeated calls for one package fill one collection; the fixed 120×100 size and type 2 are
  // what the emoji message's parameters must echo.
  void addEmoji(const std::string& package, int32_t item, const std::string& url) {
    auto db = THEmojiDataBase::sharedDataBase();
    auto collection = db->emojiCollectionWithIdentifier(package);
    if (!collection) {
      collection = db->newEmojiCollectionData();
      collection->setIdentifier(package);
    }
    auto emoji = db->newEmojiData();
    emoji->setEmojiIndex(item);
    emoji->setUrl(url);
    emoji->setWidth(int64_t{120});
    emoji->setHeight(int64_t{100});
    emoji->setType(int64_t{2});
    collection->addEmojisObject(emoji);
  }
  // Holds the record button for `seconds`, lifting the finger inside or (after dragging out) outside.
  void hold(double seconds, bool inside) {
    bar().handleRecordBtnTouchDown();
    tester.pump(seconds);
    if (inside) {
      bar().handleRecordBtnTouchUp();
    } else {
      bar().handleRecordBtnMoveOut();
      bar().handleRecordBtnTouchUpOutside();
    }
    // The half-second pump after the release lets the controller finish the recording and hand any
    // message to the recorder before the caller counts messages.
    tester.pump(0.5);
  }

  platform::UITester tester;
  std::shared_ptr<platform::View> root;
  std::shared_ptr<THMessageInputViewController> controller;
  // Built with the fixture, so SetUp can hand it to the controller as its delegate.
  std::shared_ptr<InputControllerRecorder> recorder = std::make_shared<InputControllerRecorder>();
};

// Each text goes straight to the controller's submit handler; the recorder must then hold exactly
// one message when the case is sent and none otherwise, and sent messages are checked for type,
// verbatim content, sender, ownership, date, saved state and attachment.
TEST_F(InputControllerTest, TextsBecomeMessagesAsTyped) {
  struct Case {
    std::string text;
    bool sent;
    int32_t type;
  };
  const Case cases[] = {
      {" \n\t ", false, 0},
      {"", false, 0},
      {"  晚安  ", true, 1},                      // sent with its blanks
      {"看 emoji://send/p1,3", true, 1},           // the prefix only counts at the start
      {"emoji://send/p1,3", true, 7},
      {"emoji://send/p1,9", false, 0},             // no such item in the store: dropped
      {"emoji://send/nopackage,3", false, 0},
      {"emoji://send/p1", false, 0},               // malformed
      {"emoji://send/p1,x", false, 0},
  };
  // Only item 3 of package p1 exists, which is what separates the sent emoji case from the dropped
  // ones.
  addEmoji("p1", 3, "http://127.0.0.1:9/e/p1/3.gif");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so the size check counts only this case's message.
    recorder->messages.clear();
    controller->messageInputViewDidSubmitWithText(bar(), c.text);
    ASSERT_EQ(recorder->messages.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const auto& m = *recorder->messages[0];
    EXPECT_EQ(m.type(), c.type);
    EXPECT_EQ(m.content(), c.text);
    EXPECT_EQ(m.uin(), "10001");
    EXPECT_TRUE(m.isOwnerMessage);
    EXPECT_TRUE(m.date());
    // No pending changes means the message was saved before it reached the delegate.
    EXPECT_FALSE(m.hasChanges());  // saved
    if (c.type != 7) {
      EXPECT_EQ(m.attachment(), nullptr);
      continue;
    }
    auto a = m.attachment();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type(), 2);
    EXPECT_EQ(a->url(), "http://127.0.0.1:9/e/p1/3.gif");
    // The parameter string is a JSON array; its first entry carries the emoji's store fields and
    // the sender.
    auto param = platform::Json::parse(a->paramString().value_or(""));
    ASSERT_TRUE(param);
    const auto& entry = param->at(0);
    EXPECT_EQ(entry["type"].string(), "emoji");
    EXPECT_EQ(entry["uin"].string(), "10001");
    // These echo addEmoji: 120 wide, 100 high, item 3, type 2, and the same URL as the attachment.
    EXPECT_EQ(entry["width"].intValue(), 120);
    EXPECT_EQ(entry["height"].intValue(), 100);
    EXPECT_EQ(entry["url"].string(), "http://127.0.0.1:9/e/p1/3.gif");
    EXPECT_EQ(entry["itemid"].intValue(), 3);
    EXPECT_EQ(entry["emojitype"].intValue(), 2);
  }
}

// Opens the plug-ins panel, then quick replies, then taps the fourth status button; index 3
// becomes a type-5 message whose content is "3", and the panel closes back to the 42-point strip
// at y = 438.
TEST_F(InputControllerTest, AQuickReplyIsSentAndClosesThePanel) {
  ASSERT_TRUE(tester.tap(bar().moreBtn));
  tester.pump(1);
  ASSERT_TRUE(tester.tap(bar().pluginsView->talkToUBtn));
  ASSERT_TRUE(tester.tap(bar().pluginsView->statusButtons[3]));
  tester.pump(1);
  ASSERT_EQ(recorder->messages.size(), 1u);
  EXPECT_EQ(recorder->messages[0]->type(), 5);
  EXPECT_EQ(recorder->messages[0]->content(), "3");
  EXPECT_TRUE(recorder->messages[0]->isOwnerMessage);
  EXPECT_TRUE(bar().isKeyboardHidden());
  // Both the controller's own frame and the last frame announced to the delegate must be the
  // one-line strip.
  EXPECT_EQ(controller->messageInputViewFrame(), Rect(0, 480 - 42, 320, 42));
  ASSERT_FALSE(recorder->frames.empty());
  EXPECT_EQ(recorder->frames.back(), Rect(0, 480 - 42, 320, 42));
  // Unknown plug-ins do nothing but close the panel.
  controller->messageInputViewDidInvokePluginURI(bar(), "plugin://nothing/");
  // Still one message: the unknown URI added nothing.
  EXPECT_EQ(recorder->messages.size(), 1u);
}

TEST_F(InputControllerTest, APictureIsSentInItsTwoCopies) {
  // A null picture sends nothing.
  controller->didSelectImage(nullptr);
  EXPECT_TRUE(recorder->messages.empty());
  // 3200 × 2400 pixels at four bytes each, all set to one grey value.
  platform::Data pixels(size_t{3200} * 2400 * 4, 0x80);
  auto picture = platform::Image::imageWithPixels(3200, 2400, std::move(pixels));
  // Copies of 800 and 200 points, in the screen's pixels.
  const double s = platform::Screen::mainScreen()->scale();
  // Scaled to 800 points wide, the 4:3 picture becomes 800×600 points and its thumbnail 200×150,
  // each multiplied by the screen scale, e.g. 1600×1200 pixels at scale 2.
  ASSERT_TRUE(picture);
  controller->didSelectImage(picture);
  ASSERT_EQ(recorder->messages.size(), 1u);
  const auto& m = *recorder->messages[0];
  EXPECT_EQ(m.type(), 1);
  EXPECT_EQ(m.content(), "");
  ASSERT_TRUE(m.attachment());
  EXPECT_EQ(m.attachment()->type(), 0);
  auto parsed = std::dynamic_pointer_cast<THImageAttachment>(m.attachment()->parsedAttachment);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->image->size(), (platform::Size{800 * s, 600 * s}));
  EXPECT_EQ(parsed->thumbImage->size(), (platform::Size{200 * s, 150 * s}));
  // The recorded size is the large copy's pixel size as floats.
  EXPECT_EQ(parsed->size, (THImageAttachment::Size{static_cast<float>(800 * s), static_cast<float>(600 * s)}));
}

// A plain view controller is registered under the poker class name and a navigation controller is
// installed, so the poker URI has something to build and push.
TEST_F(InputControllerTest, PicturePluginsStartTheEditFlowAndThePokeOpensItsScreen) {
  platform::ClassRegistry::shared().registerClass<platform::ViewController>(
      "THPokerViewController", [] { return std::make_shared<platform::ViewController>(); });
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  THViewControllerNavigator::initWithNavigationViewController(nav);
  struct Case {
    const char* uri;
    bool camera, diy;
  };
  // Album uses no camera; camera uses the camera; diy uses the camera, turns diy on and must set
  // clip type 2.
  const Case cases[] = {{"plugin://imagepicker/album", false, false},
                        {"plugin://imagepicker/camera", true, false},
                        {"plugin://imagepicker/diy", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The shared edit flow is reset before each case so one case's settings do not leak into the
    // next.
    THImageEditInstance::resetForTesting();
    ASSERT_TRUE(tester.tap(bar().moreBtn));
    tester.pump(1);
    controller->messageInputViewDidInvokePluginURI(bar(), c.uri);
    EXPECT_TRUE(bar().isKeyboardHidden());
    // Every picture URI hides the keyboard and leaves the flow unclipped with the controller as
    // its image delegate.
    auto flow = THImageEditInstance::shareInstance();
    EXPECT_EQ(flow->isCamera(), c.camera);
    EXPECT_FALSE(flow->isClip());
    EXPECT_EQ(flow->mIfHaveDiy(), c.diy);
    if (c.diy) {
      EXPECT_EQ(flow->clipType(), 2);
    }
    ASSERT_EQ(flow->selectDelegate(), std::static_pointer_cast<THSelectImageDelegate>(controller));
    flow->resetForTesting();
  }
  controller->messageInputViewDidInvokePluginURI(bar(), "plugin://poker/");
  // The navigator logs each step; the last 13 characters must be exactly the push of the poker
  // screen.
  const std::string& path = THViewControllerNavigator::sharedNavigator()->pathLog();
  EXPECT_EQ(path.substr(path.size() - 13), "->[push]poker");
  // Unregistered so later tests do not build this controller.
  platform::ClassRegistry::shared().unregisterClass<platform::ViewController>("THPokerViewController");
}

// The boundary pairs pin each threshold: below -48 shows the start picture, from -48 the first
// reading, from -32 the second, from -16 up to 0 the third, e.g. -48.1 and -48 fall on opposite
// sides.
TEST_F(InputControllerTest, LevelPicturesFollowThePeakPower) {
  const std::pair<float, const char*> cases[] = {
      {-160, "voice_start.png"},    {-48.1f, "voice_start.png"},    {-48, "voice_reading1.png"},
      {-32.1f, "voice_reading1.png"}, {-32, "voice_reading2.png"}, {-16, "voice_reading3.png"},
      {0, "voice_reading3.png"}};
  for (const auto& [power, name] : cases) {
    EXPECT_EQ(THMessageInputViewController::meterImageName(power), name) << power;
  }
  // Touching down puts the meter picture on the root, covering all of it above the 42-point bar.
  bar().handleRecordBtnTouchDown();
  EXPECT_EQ(controller->meterImageView->superview(), root);
  EXPECT_EQ(controller->meterImageView->frame(), Rect(0, 0, 320, 480 - 42));
  // After 0.3 s of recording the meter has read the tone.
  tester.pump(0.3);
  // A loud tone: the top level.
  EXPECT_EQ(controller->meterImageView->image(), platform::Image::imageNamed("voice_reading3.png"));
  // Moving out swaps the meter for the delete picture; moving back in restores the meter.
  bar().handleRecordBtnMoveOut();
  EXPECT_EQ(controller->meterImageView->superview(), nullptr);
  EXPECT_EQ(controller->deleteImageView->superview(), root);
  bar().handleRecordBtnMoveIn();
  EXPECT_EQ(controller->meterImageView->superview(), root);
  // Lifting inside removes both pictures and marks the recording finished.
  bar().handleRecordBtnTouchUp();
  tester.pump(0.5);
  EXPECT_EQ(controller->meterImageView->superview(), nullptr);
  EXPECT_EQ(controller->deleteImageView->superview(), nullptr);
  EXPECT_TRUE(controller->isRecordFinished);
}

// The four holds run in one controller, so each later hold checks that the earlier result left
// recording usable.
TEST_F(InputControllerTest, VoiceByHowLongAndWhereTheFingerLifts) {
  // Released after 1.5 s inside: a voice message of about 1.5 s in AMR.
  hold(1.5, true);
  ASSERT_EQ(recorder->messages.size(), 1u);
  {
    const auto& m = *recorder->messages[0];
    EXPECT_EQ(m.type(), 1);
    EXPECT_EQ(m.content(), "");
    ASSERT_TRUE(m.attachment());
    EXPECT_EQ(m.attachment()->type(), 1);
    auto sound = std::dynamic_pointer_cast<THSoundAttachment>(m.attachment()->parsedAttachment);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->duration, 1.5, 0.01);
    EXPECT_NEAR(m.attachment()->extInfo.doubleValue(), 1.5, 0.01);
    ASSERT_TRUE(sound->data);
    // The first six bytes are the AMR file header.
    EXPECT_EQ(std::string(sound->data->begin(), sound->data->begin() + 6), "#!AMR\n");
    EXPECT_EQ(m.attachment()->data(), sound->data);
    ASSERT_TRUE(sound->waveData);
    // The bound is one second's worth, 8000 samples × 2 bytes = 16000 bytes, while 1.5 s gives
    // about 24000.
    EXPECT_GT(sound->waveData->size(), 8000u * 2);  // 1.5 s of 16-bit samples at 8000 Hz
  }
  // Released after 0.8 s: the tip and no message.
  hold(0.8, true);
  // Still one message: 0.8 s is under one second.
  EXPECT_EQ(recorder->messages.size(), 1u);
  ASSERT_TRUE(controller->tipView);
  // The tip must be on screen with the controller's too-short text; the dump shows the views when
  // it is not.
  EXPECT_TRUE(tester.findByText(THMessageInputViewController::kTooShortTip)) << tester.dump();
  tester.pump(3);
  // Dragged out and released outside: discarded.
  hold(2, false);
  // Still one message: the 2-second recording was discarded.
  EXPECT_EQ(recorder->messages.size(), 1u);
  // A recording after a cancelled one still becomes a message when released inside.
  hold(1.2, true);
  EXPECT_EQ(recorder->messages.size(), 2u);
}

// For both release places, 61 seconds of holding lets the 60-second limit end the recording while
// the finger stays down; nothing is sent until the release, and only a release inside sends.
TEST_F(InputControllerTest, ARecordingEndedByTheLimitWaitsForTheFinger) {
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside);
    recorder->messages.clear();
    bar().handleRecordBtnTouchDown();
    tester.pump(61);
    EXPECT_TRUE(controller->isRecordFinished);
    EXPECT_TRUE(recorder->messages.empty());  // the finger is still down
    if (inside) {
      bar().handleRecordBtnTouchUp();
    } else {
      bar().handleRecordBtnMoveOut();
      bar().handleRecordBtnTouchUpOutside();
    }
    tester.pump(0.5);
    // A release outside discards even a recording the limit already finished.
    ASSERT_EQ(recorder->messages.size(), inside ? 1u : 0u);
    if (inside) {
      auto sound = std::dynamic_pointer_cast<THSoundAttachment>(recorder->messages[0]->attachment()->parsedAttachment);
      ASSERT_TRUE(sound);
      // The duration is cut to exactly 60, not the 61 seconds held.
      EXPECT_EQ(sound->duration, 60);
    }
  }
}

// With no audio input, touching down shows an alert and creates no recorder; after the alert is
// dismissed, a refused session change also creates none and shows the refusal's own message under
// an error title.
TEST_F(InputControllerTest, NoMicrophoneOrARefusedSessionRecordsNothing) {
  platform::AudioSession::sharedInstance().setInputAvailable(false);
  bar().handleRecordBtnTouchDown();
  auto alert = tester.visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "该设备不支持录音。");
  EXPECT_FALSE(controller->recorder);
  ASSERT_TRUE(tester.tapAlertButton("确定"));
  tester.pump(1);
  platform::AudioSession::sharedInstance().setInputAvailable(true);
  // Only the next session change fails, carrying the message the alert must show.
  platform::AudioSession::sharedInstance().refuseNextChange(platform::ErrorInfo{"session", 1, "录音被占用"});
  bar().handleRecordBtnTouchDown();
  alert = tester.visibleAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "错误");
  EXPECT_EQ(alert->message(), "录音被占用");
  EXPECT_FALSE(controller->recorder);
  // Lifting the finger when no recorder exists must still send nothing.
  bar().handleRecordBtnTouchUp();
  tester.pump(1);
  EXPECT_TRUE(recorder->messages.empty());
}

}  // namespace
