/*
 * Measures and renders the content of chat rows. Each factory is bound by message and attachment
 * type to its row classes through THMessageCellFactory. sizeOfMessage finds the content size and,
 * where it can, caches it on the message's contentSize. cellRenderWithData builds a new content
 * view and swaps it into the cell. Text rows measure with one shared SNSTextView and draw into a
 * new THLayerTextView. Picture and big-emoji rows share the image-view path through takeImageView.
 * Voice rows build the audio view with a playing animation. Attachments are parsed on first use
 * through contentCellFactoriesParsed.
 */
#include "app/chat/cells/THContentCellFactories.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/chat/cells/THAudioMessageContentView.h"
#include "app/chat/cells/THLayerTextView.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THMessageSide.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace {

// Both own-side and partner-side slots get the same right and left class names.
const char* const kContentCellFactoriesRight = THMessageListViewCellForRightSide::kClassName;
const char* const kContentCellFactoriesLeft = THMessageListViewCell::kClassName;

// The attachment's parsed form as T, parsed now (and kept) when it has none of that kind.
template <typename T>
std::shared_ptr<T> contentCellFactoriesParsed(THMessage& message) {
  auto attachment = message.attachment();
  if (!attachment) return nullptr;
  // A parsed form of another kind is replaced by a new parse as T.
  if (auto parsed = std::dynamic_pointer_cast<T>(attachment->parsedAttachment)) return parsed;
  auto parsed = std::make_shared<T>(*attachment);
  attachment->parsedAttachment = parsed;
  return parsed;
}

}  // namespace

// --- Text

THTextMessageCellFactory::THTextMessageCellFactory() : THTextMessageCellFactory(1, -1) {}

THTextMessageCellFactory::THTextMessageCellFactory(int32_t messageType, int32_t attachmentType)
    : THMessageCellFactory(kContentCellFactoriesRight, kContentCellFactoriesLeft, kContentCellFactoriesRight,
                           kContentCellFactoriesLeft, messageType, attachmentType) {
  // A single view is used only for measuring, so each sizeOfMessage call overwrites its
  // components.
  sharedTextView = SNSTextView::textView();
  applyTextPaddings(*sharedTextView);
  componentsProvider = std::make_shared<SNSTextViewComponentsProvider>(SNSTextFormat::defaultTextFormat(),
                                                                        SNSTextFormat::defaultLinkTextFormat());
}

void THTextMessageCellFactory::applyTextPaddings(SNSTextView& view) {
  view.topPadding = 8;
  view.bottomPadding = 8;
  view.leftPadding = 10;
  view.rightPadding = 10;
  view.alignType = 1;
}

void THTextMessageCellFactory::ensureComponents(THMessage& message) {
  // Components are built once per message and reused by both measuring and rendering.
  if (!message.textViewComponents.empty()) return;
  message.textViewComponents = componentsProvider->componentsWithContentText(
      message.content().value_or(""), SNSTextViewComponentsProvider::kLumoEmoji);
}

platform::Size THTextMessageCellFactory::sizeOfMessage(THMessage& message) {
  // An all-zero contentSize means "not measured yet"; any other value is returned without
  // measuring.
  if (!(message.contentSize == THMessage::ContentSize{})) {
    return {message.contentSize.width, message.contentSize.height};
  }
  // The width limit is set before the components, so wrapping uses kTextWidth.
  sharedTextView->maxTextWidth = kTextWidth;
  ensureComponents(message);
  sharedTextView->setTextViewComponents(message.textViewComponents);
  message.contentSize.width = static_cast<float>(sharedTextView->textWidth());
  // The height floor keeps a measured text from ever caching as all-zero, so it is measured only
  // once.
  message.contentSize.height = static_cast<float>(std::max(sharedTextView->textHeight(), kMinTextHeight));
  return {message.contentSize.width, message.contentSize.height};
}

void THTextMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  // Starts with zero height; the frame is replaced once the size is known.
  auto view = std::make_shared<THLayerTextView>(platform::Rect(0, 0, kTextWidth, 0));
  view->setBackgroundColor(platform::Color::clear());
  applyTextPaddings(*view);
  ensureComponents(message);
  view->setTextViewComponents(message.textViewComponents);
  view->maxTextWidth = kTextWidth;
  // Uses the cached size when there is one, so the rendered frame matches the row height already
  // given out.
  view->setFrame(platform::Rect(platform::Point{0, 0}, sizeOfMessage(message)));
  // Drawing happens after the frame is set, so the text is laid out in the final size.
  view->draw();
  // The old content view is removed first, so a reused cell never holds two.
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
}

// --- Picture

THImageMessageCellFactory::THImageMessageCellFactory() : THImageMessageCellFactory(1, 0) {}

THImageMessageCellFactory::THImageMessageCellFactory(int32_t messageType, int32_t attachmentType)
    : THMessageCellFactory(kContentCellFactoriesRight, kContentCellFactoriesLeft, kContentCellFactoriesRight,
                           kContentCellFactoriesLeft, messageType, attachmentType) {}

platform::Size THImageMessageCellFactory::contentSizeForPictureSize(double w, double h) {
  // The size comes with the sender's message: a size that is no size reads as 0.
  if (!std::isfinite(w) || w < 0) w = 0;
  if (!std::isfinite(h) || h < 0) h = 0;
  // A picture smaller than the box on both sides keeps its size plus a 10-point margin; both sides
  // 0 gives 10 × 10.
  if (w < kPictureBox && h < kPictureBox) return {w + 10, h + 10};
  // With h = 0 and w at or past the box, r is infinite, so the height becomes 10.
  const double r = w / h;
  // Wide pictures fill the box's width. Example: 400 × 200 gives r = 2, so width kPictureBox + 10
  // and height kPictureBox / 2 + 10.
  if (r > 1) return {kPictureBox + 10, kPictureBox / r + 10};
  return {kPictureBox * r + 10, kPictureBox + 10};
}

platform::Size THImageMessageCellFactory::sizeOfMessage(THMessage& message) {
  // Measured once for the message object: its attachment comes back from the store as a new
  // object each time, and reading it decodes the cached pictures, which every reload of a long
  // list would otherwise do again for every picture row.
  if (!(message.contentSize == THMessage::ContentSize{})) return {message.contentSize.width, message.contentSize.height};
  auto parsed = contentCellFactoriesParsed<THImageAttachment>(message);
  if (!parsed) return contentSizeForPictureSize(0, 0);
  const auto size = contentSizeForPictureSize(parsed->size.width, parsed->size.height);
  // Only real positive sizes are cached, so an attachment without a size is measured again next
  // time.
  if (parsed->size.width > 0 && parsed->size.height > 0)
    message.contentSize = {static_cast<float>(size.width), static_cast<float>(size.height)};
  return size;
}

void THImageMessageCellFactory::loadInterfaceFile(const std::string& name) {
  // Only the image view's interface name is handled here; every other name goes to the base class.
  if (name == THMessageImageView::kInterfaceFile) {
    tvMessageImageView = std::make_shared<THMessageImageView>();
    return;
  }
  THMessageCellFactory::loadInterfaceFile(name);
}

std::shared_ptr<THMessageImageView> THImageMessageCellFactory::takeImageView() {
  loadInterfaceFile(THMessageImageView::kInterfaceFile);
  // The view is moved out and the member cleared, so the factory keeps no reference and each
  // render gets a new view.
  auto view = std::move(tvMessageImageView);
  tvMessageImageView.reset();
  return view;
}

void THImageMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  const platform::Size size = sizeOfMessage(message);
  auto view = takeImageView();
  view->setSize(size);
  auto parsed = contentCellFactoriesParsed<THImageAttachment>(message);
  // A missing attachment gives no URL rather than skipping the view.
  view->setImageUrl(parsed ? parsed->thumbUrl : std::nullopt);
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
}

// --- Big emoji

THEmojiMessageCellFactory::THEmojiMessageCellFactory() : THImageMessageCellFactory(7, 2) {}

platform::Size THEmojiMessageCellFactory::sizeOfMessage(THMessage& message) {
  auto parsed = contentCellFactoriesParsed<THEmojiAttachment>(message);
  // With no attachment the emoji gets the default square.
  if (!parsed) return {kDefaultSide, kDefaultSide};
  // Sides that are not finite or not positive become 0. The emoji size is never cached, so it is
  // worked out again on every call.
  const auto side = [](float v) { return std::isfinite(v) && v > 0 ? static_cast<double>(v) : 0.0; };
  return {side(parsed->size.width), side(parsed->size.height)};
}

void THEmojiMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  const platform::Size size = sizeOfMessage(message);
  auto view = takeImageView();
  auto parsed = contentCellFactoriesParsed<THEmojiAttachment>(message);
  // Only the animated kind turns animation on; other kinds leave the view as created.
  if (parsed && parsed->type == THEmojiAttachment::kAnimated) view->setIsAnimation(true);
  view->setSize(size);
  view->setImageUrl(parsed ? parsed->url : std::nullopt);
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
  // Big emoji show without a bubble background.
  cell.setCellBackgroundImageName(std::nullopt);
  // The attachment's data is released once the view has its URL; the parsed form set on the
  // attachment stays.
  if (auto attachment = message.attachment()) attachment->releaseData();
}

// --- Voice

THAudioMessageCellFactory::THAudioMessageCellFactory()
    : THMessageCellFactory(kContentCellFactoriesRight, kContentCellFactoriesLeft, kContentCellFactoriesRight,
                           kContentCellFactoriesLeft, 1, 1) {}

double THAudioMessageCellFactory::heightForCellAtIndexPath(const platform::IndexPath& indexPath,
                                                           const THListRows& datasource) {
  auto message = messageWithDataSource(datasource, indexPath);
  // Returns -1 for rows this factory does not accept, and the fixed voice row height otherwise.
  return message && acceptsMessage(*message) ? kRowHeight : -1;
}

void THAudioMessageCellFactory::loadInterfaceFile(const std::string& name) {
  if (name == THAudioMessageContentView::kInterfaceFile) {
    tvContentView = std::make_shared<THAudioMessageContentView>();
    return;
  }
  THMessageCellFactory::loadInterfaceFile(name);
}

void THAudioMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  auto sound = contentCellFactoriesParsed<THSoundAttachment>(message);
  const bool own = THMessageSide::isOwnMessage(message);
  const bool ownerMale = THMessageSide::ownerIsMale();
  // Own messages use the "l" picture suffix and the owner's sex; the partner's messages use "r"
  // and the opposite sex.
  const std::string side = own ? "l" : "r";
  const std::string sex = own ? (ownerMale ? "boy" : "girl") : (ownerMale ? "girl" : "boy");
  loadInterfaceFile(THAudioMessageContentView::kInterfaceFile);
  auto view = std::move(tvContentView);
  tvContentView.reset();
  view->setDuration(sound ? sound->duration : 0);
  view->setIsOwner(own);
  if (message.isPlaying) {
    std::vector<std::shared_ptr<platform::Image>> steps;
    for (int i = 1; i <= 3; ++i) {
      // Frames that fail to load are skipped, so the animation can have fewer than three.
      if (auto step = platform::Image::imageNamed(fmt::format("voice_{}_playing{}_{}.png", sex, i, side))) {
        steps.push_back(step);
      }
    }
    // The still picture is cleared so it does not show while the frames play.
    view->voiceIcon->setImage(nullptr);
    view->voiceIcon->setAnimationImages(steps);
    view->voiceIcon->setAnimationDuration(0.5);
    view->voiceIcon->startAnimating();
  } else {
    // A message that is not playing shows one still picture chosen by side alone.
    view->voiceIcon->setImage(platform::Image::imageNamed(fmt::format("voice_playing0_{}.png", side)));
  }
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
}
