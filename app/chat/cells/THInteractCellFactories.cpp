/*
 * Builds the interact, poke and quick-reply rows. The interact factory keeps the text factory's
 * measuring and drawing but claims type 2. The poke and quick-reply factories share a base that
 * gives every row the system view's fixed size and makes a fresh system view through
 * loadInterfaceFile. Each render takes that view and fills its label, picture and side. It then
 * clears the cell's bubble and swaps the view in as the cell's only content.
 */
#include "app/chat/cells/THInteractCellFactories.h"

#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THMessageSide.h"
#include "app/chat/cells/THSystemMessageView.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/plugins/THQuickReplyConfigs.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// Claims only type-2 messages whose attachment type is -1, through the base's exact match in
// acceptsMessage.
THInteractMessageCellFactory::THInteractMessageCellFactory() : THTextMessageCellFactory(2, -1) {}

// The same class name serves as the cell identifier and the interface file name on each side, so
// the name cellWithMessage dequeues by matches the file it loads.
THSystemMessageCellFactory::THSystemMessageCellFactory(int32_t messageType)
    : THMessageCellFactory(THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName,
                           THMessageListViewCellForRightSide::kClassName, THMessageListViewCell::kClassName,
                           messageType, -1) {}

// The content size is fixed, so every such row is kHeight + kRowExtraHeight high, raised to
// kMinRowHeight if smaller.
platform::Size THSystemMessageCellFactory::sizeOfMessage(THMessage& message) {
  (void)message;
  return {THSystemMessageView::kWidth, THSystemMessageView::kHeight};
}

void THSystemMessageCellFactory::loadInterfaceFile(const std::string& name) {
  if (name == THSystemMessageView::kInterfaceFile) {
    tvSystemMessageView = std::make_shared<THSystemMessageView>();
    return;
  }
  // Names other than the system view file go to the base, which fills the bubble-cell outlets.
  THMessageCellFactory::loadInterfaceFile(name);
}

std::shared_ptr<THSystemMessageView> THSystemMessageCellFactory::takeSystemMessageView() {
  // Loads into the outlet and then empties it, so the factory holds no view between renders and
  // each row gets a view of its own.
  loadInterfaceFile(THSystemMessageView::kInterfaceFile);
  auto view = std::move(tvSystemMessageView);
  tvSystemMessageView.reset();
  return view;
}

THPokeMessageCellFactory::THPokeMessageCellFactory() : THSystemMessageCellFactory(4) {}

// Splits at every '|' and keeps empty fields: "3|hi" gives {"3", "hi"}, "a||b" gives {"a", "",
// "b"}, and an empty string gives one empty field, so the result is never empty.
std::vector<std::string> THPokeMessageCellFactory::pokeFields(const std::string& content) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = content.find('|', start);
    fields.push_back(content.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

void THPokeMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  auto view = takeSystemMessageView();
  if (!view) return;
  const auto fields = pokeFields(message.content().value_or(""));
  // Field 0 is not shown; with fewer than two fields the label takes kDefaultPokeText.
  view->label->setText(fields.size() > 1 ? fields[1] : std::string(kDefaultPokeText));
  // The picture is the partner's address: it is asked for only over http or https (the view
  // refuses any other scheme), so a "file:" address or none shows the poke icon.
  if (fields.size() > 2) {
    view->setImageUrl(fields[2], std::string(kPokeIcon));
  } else {
    view->setImage(platform::Image::imageNamed(kPokeIcon));
  }
  view->setIsOwner(THMessageSide::isOwnMessage(message));
  // No bubble picture, so the system view stands bare; the old content view is removed first so a
  // reused cell keeps nothing from its previous message.
  cell.setCellBackgroundImageName(std::nullopt);
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
}

THQuickReplyMessageCellFactory::THQuickReplyMessageCellFactory() : THSystemMessageCellFactory(5) {}

void THQuickReplyMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  auto view = takeSystemMessageView();
  if (!view) return;
  view->setIsOwner(THMessageSide::isOwnMessage(message));
  const std::string identifier = message.content().value_or("");
  view->label->setText(THQuickReplyConfigs::textWithQuickReplyIdentifier(identifier));
  const auto image = THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(identifier);
  // An identifier with no image name leaves the image view empty.
  view->imageView->setImage(image ? platform::Image::imageNamed(*image) : nullptr);
  cell.setCellBackgroundImageName(std::nullopt);
  cell.removeMessageContentView();
  cell.setMessageContentView(view);
}
