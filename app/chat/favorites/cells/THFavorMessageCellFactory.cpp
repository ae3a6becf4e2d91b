/*
 * Builds the favourites screen's rows. The base factory picks out the favourites of its own chat
 * type and attachment kind, sizes the row from the content bubble and builds a THFavorMessageCell
 * with portrait, date, delete mark and bubble. The three subclasses supply the bubble through the
 * two virtual hooks sizeOfMessage and viewWithMessage: text (type 1, attachment -1), voice (1, 1)
 * and picture (1, 0). The voice factory keeps the base sizeOfMessage, so its rows get the minimum
 * height. The text factory caches parsed components and the measured size on the favourite itself,
 * so later calls reuse them.
 */
#include "app/chat/favorites/cells/THFavorMessageCellFactory.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/chat/favorites/THFavoriteMessageAttachment.h"
#include "app/chat/cells/THMessageSide.h"
#include "app/chat/favorites/cells/THFavorMessageAudioView.h"
#include "app/chat/favorites/cells/THFavorMessageCell.h"
#include "app/chat/favorites/cells/THFavorMessageImageView.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "app/richtext/SNSTextViewComponentsProvider.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace {

// The sex is read from THMessageSide on every call; colourWord and cellForTableView both take 1 as
// man.
int32_t favorFactorySex() { return THMessageSide::ownerSex(); }

}  // namespace

THFavorMessageCellFactory::THFavorMessageCellFactory(int32_t messageType, int32_t attachmentType)
    : messageType_(messageType), attachmentType_(attachmentType) {}

// A favourite is one's own when THMessageSide recognises its uin as the owner's.
bool THFavorMessageCellFactory::isOwnFavourite(const THFavoriteMessage& message) {
  return THMessageSide::isOwnUin(message.uin());
}

// Boy art when ownership matches the owner being a man: a man's own favourite or a woman's
// partner's favourite gives "boy"; the other two cases give "girl".
const char* THFavorMessageCellFactory::colourWord(const THFavoriteMessage& message) {
  const bool man = favorFactorySex() == 1;
  return isOwnFavourite(message) == man ? "boy" : "girl";
}

// Returns null for a row object that is not a THFavoriteMessage, or whose type or attachment type
// differs from this factory's pair. This lets several factories share one datasource, each
// answering only for its own rows.
std::shared_ptr<THFavoriteMessage> THFavorMessageCellFactory::servedMessage(const THListRows& datasource,
                                                                            const platform::IndexPath& indexPath) const {
  auto message = std::dynamic_pointer_cast<THFavoriteMessage>(rowObject(datasource, indexPath));
  if (!message || message->type() != messageType_ || message->attachmentType() != attachmentType_) return nullptr;
  return message;
}

// The base hooks give no size and no bubble. A zero height falls back to kMinRowHeight, and
// cellForTableView then builds a cell without content.
THFavorMessageCellFactory::Size THFavorMessageCellFactory::sizeOfMessage(THFavoriteMessage&) { return {}; }

std::shared_ptr<platform::View> THFavorMessageCellFactory::viewWithMessage(THFavoriteMessage&) { return nullptr; }

// The row is the bubble height plus kRowExtra for the date line and margins, never below
// kMinRowHeight. A 20-point text gives max(70, 51) = 70; a 190-point picture gives 221. Rows of
// other kinds get 0.
double THFavorMessageCellFactory::heightForCellAtIndexPath(const platform::IndexPath& indexPath,
                                                           const THListRows& datasource) {
  auto message = servedMessage(datasource, indexPath);
  if (!message) return 0;
  return std::max(kMinRowHeight, sizeOfMessage(*message).height + kRowExtra);
}

std::shared_ptr<platform::TableViewCell> THFavorMessageCellFactory::cellForTableView(
    platform::TableView&, const THListRows& datasource, const platform::IndexPath& indexPath) {
  auto message = servedMessage(datasource, indexPath);
  if (!message) return nullptr;
  // The height is fixed before the content is added, so setRowHeight has already placed the date
  // and the delete mark.
  const double height = heightForCellAtIndexPath(indexPath, datasource);
  // A new cell is built on every call.
  auto cell = std::make_shared<THFavorMessageCell>();
  cell->setRowHeight(height);
  const bool mine = isOwnFavourite(*message);
  const bool man = favorFactorySex() == 1;
  // The same choice colourWord makes, applied here to the default portrait file.
  const bool boyPortrait = mine == man;
  // This also starts the cell's request for the owner's or the partner's portrait.
  cell->setIsOwner(mine);
  cell->setDefaultPortrait(
      platform::Image::imageNamed(boyPortrait ? "avater_boy_default.png" : "avater_girl_default.png"));
  if (auto content = viewWithMessage(*message)) {
    // Voice and picture bubbles carry the row's index path so their taps can name the row.
    if (auto audio = std::dynamic_pointer_cast<THFavorMessageAudioView>(content)) audio->setIndexPath(indexPath);
    if (auto picture = std::dynamic_pointer_cast<THFavorMessageImageView>(content)) picture->setIndexPath(indexPath);
    const platform::Rect f = content->frame();
    // The bubble keeps its own size but moves to the content origin (70, 10), right of the
    // portrait.
    content->setFrame(platform::Rect(THFavorMessageCell::kContentX, THFavorMessageCell::kContentY, f.width(), f.height()));
    cell->setMessageContentView(content);
  }
  // A favourite without a date leaves the date label empty.
  if (auto date = message->date()) cell->setDate(*date);
  // The delete mark mirrors needDelete, so a selection made in edit mode shows again when the row
  // is rebuilt.
  cell->setIsDelete(message->needDelete);
  return cell;
}

// ---- text

THTextFavorMessageCellFactroy::THTextFavorMessageCellFactroy() : THFavorMessageCellFactory(1, -1) {
  // One offscreen text view, 200 points wide, measures every text favourite. Its paddings differ
  // from those of the views made for display.
  sharedTextView_ = std::make_shared<SNSTextView>(platform::Rect(0, 0, 200, 0));
  sharedTextView_->maxTextWidth = 200;
  sharedTextView_->leftPadding = 5;
  sharedTextView_->rightPadding = 0;
  sharedTextView_->topPadding = 0;
  sharedTextView_->bottomPadding = 5;
  sharedTextView_->alignType = 1;
  componentProvider_ = std::make_shared<SNSTextViewComponentsProvider>(SNSTextFormat::defaultTextFormat(),
                                                                       SNSTextFormat::defaultLinkTextFormat());
}

// Parses the content once per favourite and stores the components on it. A missing content parses
// as empty text.
void THTextFavorMessageCellFactroy::makeComponents(THFavoriteMessage& message) {
  if (message.hasTextViewComponents) return;
  message.textViewComponents = componentProvider_->componentsWithContentText(
      message.content().value_or(""), SNSTextViewComponentsProvider::kLumoEmoji);
  message.hasTextViewComponents = true;
}

THFavorMessageCellFactory::Size THTextFavorMessageCellFactroy::sizeOfMessage(THFavoriteMessage& message) {
  // Non-text favourites measure as zero, even when handed to this factory directly.
  if (message.type() != 1) return {};
  makeComponents(message);
  sharedTextView_->setTextViewComponents(message.textViewComponents);
  // The measured size is stored on the favourite, where viewWithMessage reads it back.
  message.contentSize = {static_cast<float>(sharedTextView_->textWidth()),
                         static_cast<float>(sharedTextView_->textHeight())};
  return {message.contentSize.width, message.contentSize.height};
}

std::shared_ptr<platform::View> THTextFavorMessageCellFactroy::viewWithMessage(THFavoriteMessage& message) {
  // Each call makes a new text view for display.
  auto view = std::make_shared<SNSTextView>(platform::Rect(70, 10, 200, 0));
  view->maxTextWidth = 200;
  view->leftPadding = 0;
  view->rightPadding = 5;
  view->topPadding = 0;
  view->bottomPadding = 0;
  view->setBackgroundColor(platform::Color::clear());
  // When sizeOfMessage has not run for this favourite, the components are made and measured here,
  // with this view instead of the shared one.
  if (!message.hasTextViewComponents) {
    makeComponents(message);
    view->setTextViewComponents(message.textViewComponents);
    message.contentSize = {static_cast<float>(view->textWidth()), static_cast<float>(view->textHeight())};
  }
  view->setTextViewComponents(message.textViewComponents);
  const platform::Rect f = view->frame();
  // The frame takes the stored size, keeping its origin, before drawing.
  view->setFrame(platform::Rect(f.origin.x, f.origin.y, message.contentSize.width, message.contentSize.height));
  view->draw();
  return view;
}

// ---- voice

THAudioFavorMessageCellFactory::THAudioFavorMessageCellFactory() : THFavorMessageCellFactory(1, 1) {}

std::shared_ptr<platform::View> THAudioFavorMessageCellFactory::viewWithMessage(THFavoriteMessage& message) {
  auto attachment = message.attachment();
  // A favourite without an attachment gets a default THSoundAttachment, whose duration sets the
  // bubble width.
  THSoundAttachment sound = attachment ? THSoundAttachment(*attachment) : THSoundAttachment();
  auto view = std::make_shared<THFavorMessageAudioView>();
  view->setDuration(sound.duration);
  const std::string colour = colourWord(message);
  // The bubble art is chosen by colour, e.g. "btn_voice_boy.png", and stretched with caps 20 and
  // 10 so it fills any width. When the image is missing, the button gets no background.
  if (auto bubble = platform::Image::imageNamed("btn_voice_" + colour + ".png")) {
    view->voiceBtn()->setBackgroundImage(bubble->stretchableImage(20, 10), platform::ControlState::Normal);
  }
  view->voiceIcon()->setImage(platform::Image::imageNamed("voice_" + colour + "_r.png"));
  // A playing favourite swaps the still icon for three frames, "voice_girl_playing1_r.png" to
  // "playing3" for a girl bubble, cycling every 0.5 s. The still image is cleared so only the
  // animation shows.
  if (message.isPlaying) {
    std::vector<std::shared_ptr<platform::Image>> frames;
    for (int i = 1; i <= 3; ++i) frames.push_back(platform::Image::imageNamed(fmt::format("voice_{}_playing{}_r.png", colour, i)));
    view->voiceIcon()->setImage(nullptr);
    view->voiceIcon()->setAnimationImages(std::move(frames));
    view->voiceIcon()->setAnimationDuration(0.5);
    view->voiceIcon()->startAnimating();
  }
  return view;
}

// ---- picture

THImageFavorMessageCellFactory::THImageFavorMessageCellFactory() : THFavorMessageCellFactory(1, 0) {}

// Negative sides count as 0. Pictures under 180 on both sides keep their size plus a 5-point frame
// on each side: 100x50 gives 110x60. Larger ones fit the long side to 180: 360x240 has r 1.5 and
// gives 190x130, while 200x400 has r 0.5 and gives 100x190. A zero height makes r huge, so the
// width wins and the height comes out near 10.
THFavorMessageCellFactory::Size THImageFavorMessageCellFactory::thumbSizeOfSize(Size size) {
  const double w = std::max(size.width, 0.0), h = std::max(size.height, 0.0);
  if (w < 180 && h < 180) return {w + 10, h + 10};
  const double r = h > 0 ? w / h : 1e9;
  if (r > 1) return {190, 180 / r + 10};
  return {r * 180 + 10, 190};
}

THFavorMessageCellFactory::Size THImageFavorMessageCellFactory::sizeOfMessage(THFavoriteMessage& message) {
  auto attachment = message.attachment();
  // With no attachment, the result is the 10x10 frame of an empty picture.
  if (!attachment) return thumbSizeOfSize({});
  THImageAttachment picture(*attachment);
  return thumbSizeOfSize({picture.size.width, picture.size.height});
}

std::shared_ptr<platform::View> THImageFavorMessageCellFactory::viewWithMessage(THFavoriteMessage& message) {
  auto attachment = message.attachment();
  THImageAttachment picture = attachment ? THImageAttachment(*attachment) : THImageAttachment();
  const Size thumb = thumbSizeOfSize({picture.size.width, picture.size.height});
  // The view's frame uses the same thumbnail rule as sizeOfMessage, so the row height and the
  // bubble agree.
  auto view = std::make_shared<THFavorMessageImageView>(platform::Rect(70, 10, thumb.width, thumb.height));
  // Without a thumbnail URL nothing is requested, and the view keeps its default picture.
  if (picture.thumbUrl) view->setImageUrl(*picture.thumbUrl);
  // The picture bubble reuses the voice bubble art, with 10-point caps.
  if (auto bubble = platform::Image::imageNamed(std::string("btn_voice_") + colourWord(message) + ".png")) {
    view->backgroundBtn()->setBackgroundImage(bubble->stretchableImage(10, 10), platform::ControlState::Normal);
  }
  return view;
}
