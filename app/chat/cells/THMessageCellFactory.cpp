/*
 * Gives every message row the behaviour all rows share. A row is claimed by exact match on message
 * type and attachment type and measured from the subclass's content size. It is built as a bubble
 * cell of the sender's side. cellForTableView keeps a fixed order: take or load the side's cell,
 * clear its background, and apply the shared rendering (sex, bubble, portrait, send state, voice
 * unread mark). Only then does the subclass place its content, so a subclass can override the
 * shared parts, as the poke and quick-reply rows do when they clear the bubble.
 */
#include "app/chat/cells/THMessageCellFactory.h"

#include <algorithm>

#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/cells/THMessageSide.h"
#include "app/chat/model/THMessage.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

THMessageCellFactory::THMessageCellFactory(std::string rightSideCellClassname, std::string leftSideCellClassname,
                                           std::string rightSideXibname, std::string leftSideXibname,
                                           int32_t messageType, int32_t attachmentType)
    : rightSideCellClassname_(std::move(rightSideCellClassname)),
      leftSideCellClassname_(std::move(leftSideCellClassname)),
      rightSideXibname_(std::move(rightSideXibname)),
      leftSideXibname_(std::move(leftSideXibname)),
      messageType_(messageType),
      attachmentType_(attachmentType) {}

THMessageCellFactory::~THMessageCellFactory() = default;

platform::Size THMessageCellFactory::sizeOfMessage(THMessage& message) {
  (void)message;
  return {};
}

void THMessageCellFactory::cellRenderWithData(THMessageListViewCell& cell, THMessage& message) {
  (void)cell, (void)message;
}

std::shared_ptr<THMessage> THMessageCellFactory::messageWithDataSource(const THListRows& datasource,
                                                                       const platform::IndexPath& indexPath) {
  // The cast gives null for time points, the loading marker or any other row that is not a
  // message.
  return std::dynamic_pointer_cast<THMessage>(rowObject(datasource, indexPath));
}

bool THMessageCellFactory::acceptsMessage(const THMessage& message) const {
  // Both must match exactly; a factory built with attachment type -1 accepts only messages whose
  // attachment type is -1.
  return message.type() == messageType_ && message.attachmentType() == attachmentType_;
}

double THMessageCellFactory::heightForCellAtIndexPath(const platform::IndexPath& indexPath,
                                                      const THListRows& datasource) {
  auto message = messageWithDataSource(datasource, indexPath);
  // Answers -1 rather than 0; heightWithFactories treats either as a refusal.
  if (!message || !acceptsMessage(*message)) return -1;
  // Example: a content 34 high gives 34 + 21 = 55, raised to 60; a content 80 high gives 101.
  return std::max(sizeOfMessage(*message).height + kRowExtraHeight, kMinRowHeight);
}

std::shared_ptr<platform::TableViewCell> THMessageCellFactory::cellForTableView(platform::TableView& tableView,
                                                                                const THListRows& datasource,
                                                                                const platform::IndexPath& indexPath) {
  auto message = messageWithDataSource(datasource, indexPath);
  if (!message || !acceptsMessage(*message)) return nullptr;
  auto cell = cellWithMessage(*message, tableView);
  // When the reuse queue holds a cell of another class, or the interface name loads nothing, this
  // returns null and the row falls to the next factory.
  if (!cell) return nullptr;
  cell->setBackgroundColor(platform::Color::clear());
  messageListViewCellRenderWithMessage(*cell, *message);
  cellRenderWithData(*cell, *message);
  return cell;
}

// Any other name is ignored, so both outlets stay as they were, which is empty because
// cellWithMessage clears them.
void THMessageCellFactory::loadInterfaceFile(const std::string& name) {
  if (name == THMessageListViewCellForRightSide::kClassName) {
    tvRightSideCell = std::make_shared<THMessageListViewCellForRightSide>();
  } else if (name == THMessageListViewCell::kClassName) {
    tvLeftSideCell = std::make_shared<THMessageListViewCell>();
  }
}

std::shared_ptr<THMessageListViewCell> THMessageCellFactory::cellWithMessage(const THMessage& message,
                                                                            platform::TableView& tableView) {
  const bool own = THMessageSide::isOwnMessage(message);
  // Own messages use the right-side cell, all others the left-side cell.
  const std::string& identifier = own ? rightSideCellClassname_ : leftSideCellClassname_;
  auto cell = std::dynamic_pointer_cast<THMessageListViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    loadInterfaceFile(own ? rightSideXibname_ : leftSideXibname_);
    cell = own ? tvRightSideCell : tvLeftSideCell;
  }
  // Both outlets are cleared on every path, reused or loaded, so the factory keeps no cell between
  // calls.
  tvRightSideCell.reset();
  tvLeftSideCell.reset();
  return cell;
}

void THMessageCellFactory::messageListViewCellRenderWithMessage(THMessageListViewCell& cell,
                                                                const THMessage& message) {
  const bool ownerMale = THMessageSide::ownerIsMale();
  const bool own = THMessageSide::isOwnMessage(message);
  std::string defaultPortrait;
  std::string bubble;
  // Own rows use the owner's sex for the portrait and the owner's bubble. Other rows take the
  // opposite sex: a male owner sees a girl bubble, a girl portrait and sex 2, and a female owner
  // sees the boy versions and sex 1.
  if (own) {
    defaultPortrait = ownerMale ? kBoyDefaultPortrait : kGirlDefaultPortrait;
    cell.setSex(THMessageSide::ownerSex(), true);
    bubble = kOwnBubble;
  } else {
    bubble = ownerMale ? kGirlBubble : kBoyBubble;
    defaultPortrait = ownerMale ? kGirlDefaultPortrait : kBoyDefaultPortrait;
    cell.setSex(ownerMale ? 2 : 1, false);
  }
  // Type 1 with attachment type 1 is the voice kind; the unread icon shows only for voice messages
  // whose read flag is false or missing.
  const bool voice = message.type() == 1 && message.attachmentType() == 1;
  cell.unreadIcon->setHidden(!(voice && !message.hasReadFlag().value_or(false)));
  cell.setMessageState(message.state());
  cell.defaultPortraitView->setImage(platform::Image::imageNamed(defaultPortrait));
  cell.setCellBackgroundImageName(bubble);
}
