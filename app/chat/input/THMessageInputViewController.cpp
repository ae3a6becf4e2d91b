/*
 * Turns what the input bar reports into own messages and hands each one to its delegate: plain
 * text, big-emoji requests, plug-in URIs (album, camera, DIY picture, quick reply, poker), picked
 * pictures and voice recordings. create() makes the controller the bar's delegate, and the picture
 * and voice paths call shared_from_this() or weak_from_this(), so it must be owned by a
 * shared_ptr. Every message starts in newOwnMessage() and leaves through submit(). Voice runs
 * across several callbacks that share flags: touch down starts the recorder and the meter timer,
 * moving out and back in swaps the overlay images, the lift stops the recorder, and
 * audioRecorderDidFinishRecording() decides whether a message is made.
 */
#include "app/chat/input/THMessageInputViewController.h"

#include <algorithm>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Resource/SLResourceUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/plugins/THInputPluginsView.h"
#include "app/chat/voice/AmrVoiceFile.h"
#include "app/richtext/emoji/THEmojiData.h"
#include "app/richtext/emoji/THEmojiDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"

namespace {

// A one-button alert with no delegate, used for audio-session and recorder errors.
void messageInputControllerAlert(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("确定"));
  alert->show();
}

// Only differences of this value are used: the recording duration is measured from it.
double messageInputControllerNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

// "<package>,<item>" after the big-emoji prefix.
bool messageInputControllerSplitEmoji(const std::string& rest, std::string& package, std::string& item) {
  // Splits at the first comma and drops anything after a second one; the item must be 1 to 9 ASCII
  // digits. For example "pkg,12,x" gives package "pkg" and item "12", while "pkg," and "pkg,1a"
  // fail.
  const auto comma = rest.find(',');
  if (comma == std::string::npos) return false;
  package = rest.substr(0, comma);
  item = rest.substr(comma + 1);
  const auto second = item.find(',');
  if (second != std::string::npos) item = item.substr(0, second);
  return !package.empty() && !item.empty() && item.size() <= 9 &&
         std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Both overlays are resized to the area above the bar at each touch down; 320 by 438 is only their
// first size.
THMessageInputViewController::THMessageInputViewController() {
  msgInputView = THMessageInputView::create();
  meterImageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, 438));
  meterImageView->setContentMode(platform::ViewContentMode::Center);
  meterImageView->setImage(platform::Image::imageNamed("voice_start.png"));
  deleteImageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 320, 438));
  deleteImageView->setContentMode(platform::ViewContentMode::Center);
  deleteImageView->setImage(platform::Image::imageNamed("voice_cancel.png"));
}

THMessageInputViewController::~THMessageInputViewController() {
  // The timer's closure holds only a weak pointer, so this just stops further ticks.
  if (meterTimer) meterTimer->invalidate();
}

std::shared_ptr<THMessageInputViewController> THMessageInputViewController::create() {
  auto controller = std::make_shared<THMessageInputViewController>();
  // The bar keeps only a weak pointer to its delegate, so the controller must stay owned elsewhere
  // for the bar's reports to arrive.
  controller->msgInputView->delegate = controller;
  return controller;
}

void THMessageInputViewController::addToView(const std::shared_ptr<platform::View>& view) {
  msgInputView->addToView(view);
}

platform::Rect THMessageInputViewController::messageInputViewFrame() const {
  const platform::Rect f = msgInputView->frame();
  // Keeps the frame's origin and width but takes the height from the bar's height() rather than
  // from the frame.
  return platform::Rect(f.origin.x, f.origin.y, f.size.width, msgInputView->height());
}

void THMessageInputViewController::refresh() { msgInputView->refreshComponentState(); }

bool THMessageInputViewController::enableKeyboard() const { return !msgInputView->isKeyboardHidden(); }

void THMessageInputViewController::setEnableKeyboard(bool enable) {
  // Enabling only focuses the text view; disabling goes through the bar's hideKeyboard().
  if (enable) {
    msgInputView->textView->becomeFirstResponder();
  } else {
    msgInputView->hideKeyboard();
  }
}

void THMessageInputViewController::messageInputViewWillChangeToFrame(THMessageInputView&, const platform::Rect& frame) {
  if (auto d = delegate.lock()) d->inputViewControllerWillChangeToFrame(*this, frame);
}

std::shared_ptr<THMessage> THMessageInputViewController::newOwnMessage(int32_t type) {
  // Sets the server date, the account's uin (empty when there is none) and the type; the caller
  // fills in content and attachment.
  auto message = THMessageDataBase::sharedDataBase()->newMessage();
  message->setDate(THDateUtil::serverDate());
  message->setUin(THAccount::uin().value_or(""));
  message->setType(type);
  return message;
}

void THMessageInputViewController::submit(const std::shared_ptr<THMessage>& message) {
  if (auto d = delegate.lock()) d->inputViewControllerDidSubmitWithMessage(*this, message);
}

// --- Text and big emoji

void THMessageInputViewController::messageInputViewDidSubmitWithText(THMessageInputView&, const std::string& text) {
  // Texts made only of whitespace and newlines are dropped without any notice.
  if (platform::Text::trimming(text, platform::CharacterSet::whitespaceAndNewlines()).empty()) return;
  std::shared_ptr<THMessageAttachment> attachment;
  int32_t type = kTHMessageTypeNormal;
  if (platform::Text::hasPrefix(text, THMessageInputView::kBigEmojiPrefix)) {
    std::string package, item;
    if (!messageInputControllerSplitEmoji(text.substr(std::char_traits<char>::length(THMessageInputView::kBigEmojiPrefix)),
                                          package, item)) {
      return;
    }
    // stoi cannot throw here, because the split allows only 1 to 9 digits.
    const int32_t itemNumber = std::stoi(item);
    auto emoji = THEmojiDataBase::sharedDataBase()->emojiDataWithPackageIdentifier(package, itemNumber);
    // Without the store's item there is no picture address to send: the request is dropped.
    if (!emoji || !emoji->url() || emoji->url()->empty()) return;
    platform::Value entry = platform::Value::emptyDictionary();
    entry.set("type", "emoji");
    entry.set("uin", THAccount::uin().value_or(""));
    entry.set("height", emoji->height().value_or(0));
    entry.set("width", emoji->width().value_or(0));
    entry.set("url", *emoji->url());
    entry.set("itemid", itemNumber);
    entry.set("emojitype", emoji->type().value_or(0));
    platform::Value list = platform::Value::emptyArray();
    list.push(entry);
    attachment = THMessageDataBase::sharedDataBase()->newAttachment();
    attachment->setType(kTHAttachmentBigEmoji);
    // An empty array is stored if writing the JSON fails.
    attachment->setParamString(platform::Json::write(list).value_or("[]"));
    attachment->setUrl(*emoji->url());
    platform::Value props = platform::Value::emptyDictionary();
    props.set("suitId", package);
    props.set("itemId", std::to_string(itemNumber));
    EVR::trackCustomKeyValueEvent(std::string("twynwords.emotion.send"), props);
    type = kTHMessageTypeBigEmoji;
  }
  auto message = newOwnMessage(type);
  message->setContent(text);
  if (attachment) message->setAttachment(attachment);
  message->isOwnerMessage = true;
  // Text and big-emoji messages are saved before the delegate sees them; the picture and voice
  // paths below submit without saving here.
  THMessageDataBase::sharedDataBase()->save();
  submit(message);
}

// --- Plug-ins

void THMessageInputViewController::messageInputViewDidInvokePluginURI(THMessageInputView&, const std::string& uri) {
  // Exact matches for album, camera and poker, and a prefix match for quick replies; any other URI
  // sends nothing but still hides the keyboard below.
  if (uri == THInputPluginsView::kAlbumURI) {
    startPictureFlow(false, false, "twynwords.photo");
  } else if (uri == THInputPluginsView::kCameraURI) {
    startPictureFlow(true, false, "twynwords.camera");
  } else if (uri == THInputPluginsView::kDiyURI) {
    startPictureFlow(true, true, "twynwords.diy");
  } else if (platform::Text::hasPrefix(uri, kQuickReplyURIPrefix)) {
    // The quick reply's content is whatever follows the prefix, so the prefix followed by "3"
    // gives the content "3".
    const std::string number = uri.substr(std::char_traits<char>::length(kQuickReplyURIPrefix));
    auto message = newOwnMessage(kTHMessageTypeQuickReply);
    message->setContent(number);
    message->isOwnerMessage = true;
    THMessageDataBase::sharedDataBase()->save();
    platform::Value props = platform::Value::emptyDictionary();
    props.set("type", number);
    EVR::trackCustomKeyValueEvent(std::string("twynwords.status.send"), props);
    submit(message);
  } else if (uri == THInputPluginsView::kPokerURI) {
    if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
      navigator->navigateWithIdentifier("poker", platform::Value(), true);
    }
    EVR::trackCustomEvent(std::string("twynwords.missu"), platform::Value());
  }
  msgInputView->hideKeyboard();
}

// --- Pictures

void THMessageInputViewController::startPictureFlow(bool camera, bool diy, const char* event) {
  // The shared flow reports back through didSelectImage() on this controller.
  auto flow = THImageEditInstance::shareInstance();
  flow->setMIfHaveDiy(diy);
  // The DIY frames are 3:4 pictures (clip type 2).
  if (diy) flow->setClipType(2);
  flow->setSelectDelegate(std::static_pointer_cast<THSelectImageDelegate>(shared_from_this()));
  flow->selectImage(camera, false);
  EVR::trackCustomKeyValueEvent(std::string(event), platform::Value::emptyDictionary());
}

void THMessageInputViewController::didSelectImage(THImageEditInstance&, const std::shared_ptr<platform::Image>& image) {
  didSelectImage(image);
}

void THMessageInputViewController::didSelectImage(const std::shared_ptr<platform::Image>& image) {
  // A missing full-size copy drops the picture, but a missing thumbnail does not. The attachment's
  // size is taken from the 800 by 800 copy.
  if (!image) return;
  auto thumb = SNSBitmapDataUtil::thumbnailFromImage(image, platform::Size{200, 200}, 1);
  auto full = SNSBitmapDataUtil::thumbnailFromImage(image, platform::Size{800, 800}, 1);
  if (!full) return;
  auto picture = std::make_shared<THImageAttachment>();
  picture->image = full;
  picture->thumbImage = thumb;
  picture->size = {static_cast<float>(full->size().width), static_cast<float>(full->size().height)};
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentPicture);
  attachment->parsedAttachment = picture;
  attachment->extInfo = platform::Value();
  auto message = newOwnMessage(kTHMessageTypeNormal);
  message->setContent("");
  message->setAttachment(attachment);
  submit(message);
}

// --- Voice

std::string THMessageInputViewController::meterImageName(float peakPower) {
  // Maps a peak power taken as running from -160 to 0 onto 0 to 1. For example -40 gives 0.75 and
  // reading1, -20 gives 0.875 and reading2, and -10 gives 0.9375 and reading3; anything below -48
  // stays at start.
  const double x = (static_cast<double>(peakPower) + 160) / 160;
  if (x < 0.7) return "voice_start.png";
  if (x < 0.8) return "voice_reading1.png";
  if (x < 0.9) return "voice_reading2.png";
  return "voice_reading3.png";
}

void THMessageInputViewController::messageInputViewDidRecordBtnTouchDown(THMessageInputView&) {
  platform::ErrorInfo error;
  auto& session = platform::AudioSession::sharedInstance();
  // A session failure or a missing microphone aborts before any recording flag changes.
  if (!session.setCategory(platform::AudioSession::kCategoryPlayAndRecord, &error)) {
    messageInputControllerAlert("错误", error.localizedDescription);
    return;
  }
  if (!session.inputAvailable()) {
    messageInputControllerAlert("提示", kNoMicrophoneText);
    return;
  }
  // The recorder is made once (8 kHz, mono, 16-bit linear PCM, written to a file in the cache
  // directory) and is reused for every later recording.
  if (!recorder) {
    platform::Value settings = platform::Value::emptyDictionary();
    settings.set(platform::AudioRecorder::kFormatIDKey, platform::AudioRecorder::kAudioFormatLinearPCM);
    settings.set(platform::AudioRecorder::kSampleRateKey, 8000.0);
    settings.set(platform::AudioRecorder::kNumberOfChannelsKey, 1);
    settings.set(platform::AudioRecorder::kLinearPCMBitDepthKey, 16);
    recorder = platform::AudioRecorder::create(SLResourceUtil::filePathInCacheDir(kRecordFileName), settings, &error);
    if (!recorder) {
      messageInputControllerAlert("错误", error.localizedDescription);
      return;
    }
    recorder->setMeteringEnabled(true);
    recorder->setDelegate(weak_from_this());
  }
  // If preparing fails, nothing is shown and the flags keep their old values.
  if (!recorder->prepareToRecord()) return;
  isRecordFinished = false;
  // Each recording decides for itself: it becomes a message only once the finger lifts inside.
  isRecordSuccess = false;
  fingerDown_ = true;
  limitEnded_ = false;
  if (recorder->isRecording()) recorder->stop();
  // The start time is taken just before recording, and audioRecorderDidFinishRecording() measures
  // the duration from it.
  recordTimePoint = messageInputControllerNow();
  recorder->recordForDuration(kMaxRecordSeconds);
  // The overlay covers the parent above the bar. If the bar has no parent, recording still runs,
  // just without an overlay.
  if (auto parent = msgInputView->superview()) {
    const platform::Rect area(0, 0, parent->bounds().size.width,
                              parent->bounds().size.height - msgInputView->height());
    meterImageView->setFrame(area);
    deleteImageView->setFrame(area);
    meterImageView->setImage(platform::Image::imageNamed("voice_start.png"));
    parent->addSubview(meterImageView);
  }
  // Only one meter timer runs at a time; its closure holds a weak pointer, so it does not keep the
  // controller alive.
  if (meterTimer) meterTimer->invalidate();
  std::weak_ptr<THMessageInputViewController> weak = weak_from_this();
  meterTimer = platform::Timer::scheduledSeconds(kMeterInterval, true, [weak] {
    if (auto self = weak.lock()) self->updateMeter();
  });
}

void THMessageInputViewController::updateMeter() {
  if (!recorder) return;
  recorder->updateMeters();
  meterImageView->setImage(platform::Image::imageNamed(meterImageName(recorder->peakPowerForChannel(0))));
}

void THMessageInputViewController::messageInputViewDidRecordBtnMoveOut(THMessageInputView&) {
  // Only while recording: the delete image takes the meter image's place in the same parent, and
  // moving back in reverses the swap.
  if (!recorder || !recorder->isRecording()) return;
  if (auto parent = meterImageView->superview()) {
    meterImageView->removeFromSuperview();
    parent->addSubview(deleteImageView);
  }
}

void THMessageInputViewController::messageInputViewDidRecordBtnMoveIn(THMessageInputView&) {
  if (!recorder || !recorder->isRecording()) return;
  if (auto parent = deleteImageView->superview()) {
    deleteImageView->removeFromSuperview();
    parent->addSubview(meterImageView);
  }
}

void THMessageInputViewController::messageInputViewDidRecordBtnTouchUp(THMessageInputView&) {
  // The flags are set before stop(), so the finish callback sees the finger up with success set
  // and makes the message.
  fingerDown_ = false;
  isRecordSuccess = true;
  if (recorder && recorder->isRecording()) {
    recorder->stop();
  } else if (limitEnded_) {
    // The limit ended the recording while the finger was down: lifted inside, it is sent.
    limitEnded_ = false;
    makeVoiceMessage(limitedDuration_);
  }
}

void THMessageInputViewController::messageInputViewDidRecordBtnTouchUpOutside(THMessageInputView&) {
  // Clearing success and any pending limit means neither the finish callback nor a later lift can
  // send this recording.
  fingerDown_ = false;
  isRecordSuccess = false;
  limitEnded_ = false;
  if (recorder && recorder->isRecording()) recorder->stop();
  EVR::trackCustomKeyValueEvent(std::string("twynwords.cancelvoice"), platform::Value::emptyDictionary());
}

void THMessageInputViewController::audioRecorderDidFinishRecording(platform::AudioRecorder&, bool) {
  // Whatever ended the recording, the timer and both overlays are removed here.
  if (meterTimer) {
    meterTimer->invalidate();
    meterTimer = nullptr;
  }
  isRecordFinished = true;
  meterImageView->removeFromSuperview();
  deleteImageView->removeFromSuperview();
  // Measured on the wall clock from the start time rather than taken from the recorder.
  const double duration = messageInputControllerNow() - recordTimePoint;
  if (fingerDown_) {
    // Ended by the limit with the finger still down: the lift decides.
    limitEnded_ = true;
    limitedDuration_ = duration;
    return;
  }
  if (!isRecordSuccess) return;
  makeVoiceMessage(duration);
}

void THMessageInputViewController::makeVoiceMessage(double duration) {
  // Reads the recorded file; anything shorter than kMinRecordSeconds shows the tip instead of
  // sending, and longer durations are clamped to kMaxRecordSeconds. The audio is converted with 1
  // channel at 16 bits; the attachment stores the AMR as its data and the duration in extInfo, and
  // the sound object also keeps the original file data.
  if (!recorder) return;
  auto wave = platform::FileManager::contentsAtPath(recorder->path());
  if (!wave) return;
  recordDuration = duration;
  if (recordDuration < kMinRecordSeconds) {
    showTooShortTip();
    return;
  }
  recordDuration = std::min(recordDuration, kMaxRecordSeconds);
  auto amr = amrDataFromCafData(*wave, 1, 16);
  if (!amr) return;
  auto sound = std::make_shared<THSoundAttachment>();
  sound->data = amr;
  sound->waveData = wave;
  sound->duration = recordDuration;
  auto attachment = THMessageDataBase::sharedDataBase()->newAttachment();
  attachment->setType(kTHAttachmentVoice);
  attachment->parsedAttachment = sound;
  attachment->setData(amr);
  attachment->extInfo = platform::Value(recordDuration);
  auto message = newOwnMessage(kTHMessageTypeNormal);
  message->setContent("");
  message->setAttachment(attachment);
  submit(message);
}

void THMessageInputViewController::showTooShortTip() {
  auto parent = msgInputView->superview();
  // The tip is made once, on the bar's parent at first use, and is reused afterwards.
  if (!tipView) tipView = SLTipView::create(std::string(kTooShortTip), false, parent, true);
  tipView->show();
}
