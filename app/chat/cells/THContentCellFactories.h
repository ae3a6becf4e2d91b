#pragma once
// The factories of the ordinary chat rows, each a THMessageCellFactory fixing the message kind it
// draws inside the bubble cells:
//   THTextMessageCellFactory   type 1, no attachment: rich text (emoji pictures inline), at most
//                              kTextWidth wide and at least kMinTextHeight high, measured once per
//                              message (the size and components are cached on the message);
//   THImageMessageCellFactory  type 1, picture: the thumbnail fitted into kPictureBox, plus 10;
//   THEmojiMessageCellFactory  type 7, big emoji: the emoji's own size, still or animated, no bubble;
//   THAudioMessageCellFactory  type 1, voice: icon and duration, the width from the duration, rows
//                              of 60.

#include <memory>

#include "app/chat/cells/THMessageCellFactory.h"

class SNSTextView;
class SNSTextViewComponentsProvider;
class THMessageImageView;
class THAudioMessageContentView;

class THTextMessageCellFactory : public THMessageCellFactory {
 public:
  static constexpr double kTextWidth = 210;
  static constexpr double kMinTextHeight = 34;

  THTextMessageCellFactory();
  platform::Size sizeOfMessage(THMessage& message) override;
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;

  std::shared_ptr<SNSTextView> sharedTextView;
  std::shared_ptr<SNSTextViewComponentsProvider> componentsProvider;

 protected:
  // For kinds drawn exactly like text (interact messages).
  THTextMessageCellFactory(int32_t messageType, int32_t attachmentType);

 private:
  void ensureComponents(THMessage& message);
  static void applyTextPaddings(SNSTextView& view);
};

class THImageMessageCellFactory : public THMessageCellFactory {
 public:
  static constexpr double kPictureBox = 180;

  THImageMessageCellFactory();
  platform::Size sizeOfMessage(THMessage& message) override;
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;
  // The content size of a picture of this size.
  static platform::Size contentSizeForPictureSize(double width, double height);
  // Loads "THMessageImageView" into tvMessageImageView (besides the bubble cells).
  void loadInterfaceFile(const std::string& name) override;

  // Outlet, cleared after every use.
  std::shared_ptr<THMessageImageView> tvMessageImageView;

 protected:
  THImageMessageCellFactory(int32_t messageType, int32_t attachmentType);
  std::shared_ptr<THMessageImageView> takeImageView();
};

class THEmojiMessageCellFactory : public THImageMessageCellFactory {
 public:
  static constexpr double kDefaultSide = 140;

  THEmojiMessageCellFactory();
  platform::Size sizeOfMessage(THMessage& message) override;
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;
};

class THAudioMessageCellFactory : public THMessageCellFactory {
 public:
  static constexpr double kRowHeight = 60;

  THAudioMessageCellFactory();
  double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) override;
  void cellRenderWithData(THMessageListViewCell& cell, THMessage& message) override;
  void loadInterfaceFile(const std::string& name) override;

  // Outlet, cleared after every use.
  std::shared_ptr<THAudioMessageContentView> tvContentView;
};
