#pragma once
// THMessageCellFactory: the base of every chat message row's factory. It accepts the messages of
// one message type and one attachment type, measures a row as the content's height + 21 (at least
// 60), takes a bubble cell of the sender's side (reused by class name, else made from its
// interface file), and does the rendering all message rows share: the side, the sex-specific
// placeholder and default portraits, the bubble picture, the send state and the unread mark of
// voice messages. The content inside the bubble is the subclass's (sizeOfMessage and
// cellRenderWithData). The factory keeps no cell between calls. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/cells/THListCellFactory.h"
#include "platform/graphics/Geometry.h"

class THMessage;
class THMessageListViewCell;

class THMessageCellFactory : public THListCellFactory {
 public:
  static constexpr double kRowExtraHeight = 21;
  static constexpr double kMinRowHeight = 60;
  static constexpr const char* kOwnBubble = "message_bubble.png";
  static constexpr const char* kGirlBubble = "message_girl_bubble_on.png";
  static constexpr const char* kBoyBubble = "message_boy_bubble_on.png";
  static constexpr const char* kBoyDefaultPortrait = "avater_boy_default.png";
  static constexpr const char* kGirlDefaultPortrait = "avater_girl_default.png";

  THMessageCellFactory(std::string rightSideCellClassname, std::string leftSideCellClassname,
                       std::string rightSideXibname, std::string leftSideXibname, int32_t messageType,
                       int32_t attachmentType);
  ~THMessageCellFactory() override;

  // The content's size; the base answers zero.
  virtual platform::Size sizeOfMessage(THMessage& message);
  // Puts the content view into the cell; the base does nothing.
  virtual void cellRenderWithData(THMessageListViewCell& cell, THMessage& message);

  double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) override;
  std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                            const THListRows& datasource,
                                                            const platform::IndexPath& indexPath) override;

  // The row object when it is a message, else null.
  static std::shared_ptr<THMessage> messageWithDataSource(const THListRows& datasource,
                                                          const platform::IndexPath& indexPath);
  // True when the message's type and attachment type are this factory's.
  bool acceptsMessage(const THMessage& message) const;
  // A cell of the message's side: reused by class name, else loaded from its interface file.
  std::shared_ptr<THMessageListViewCell> cellWithMessage(const THMessage& message, platform::TableView& tableView);
  // The rendering every message row shares.
  void messageListViewCellRenderWithMessage(THMessageListViewCell& cell, const THMessage& message);

  // Loads the named interface file with the factory as owner: the left or right bubble cell lands
  // in its outlet. A name that is not a cell file leaves both outlets empty.
  virtual void loadInterfaceFile(const std::string& name);

  const std::string& rightSideCellClassname() const { return rightSideCellClassname_; }
  const std::string& leftSideCellClassname() const { return leftSideCellClassname_; }
  const std::string& rightSideXibname() const { return rightSideXibname_; }
  const std::string& leftSideXibname() const { return leftSideXibname_; }
  int32_t messageType() const { return messageType_; }
  int32_t attachmentType() const { return attachmentType_; }

  // Outlets, cleared after every use.
  std::shared_ptr<THMessageListViewCell> tvRightSideCell;
  std::shared_ptr<THMessageListViewCell> tvLeftSideCell;

 private:
  std::string rightSideCellClassname_;
  std::string leftSideCellClassname_;
  std::string rightSideXibname_;
  std::string leftSideXibname_;
  int32_t messageType_;
  int32_t attachmentType_;
};
