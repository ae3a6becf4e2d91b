#pragma once
// The favourites' row factories: THFavorMessageCellFactory answers for the favourites of one kind
// (chat type and attachment kind) with the row's height and its cell; its three content factories
// make the bubble inside: text (THTextFavorMessageCellFactroy), voice
// (THAudioFavorMessageCellFactory) and picture (THImageFavorMessageCellFactory). A row of another
// kind gets height 0 and no cell. Main thread only.

#include <cstdint>
#include <memory>

#include "app/chat/favorites/THFavoriteMessage.h"
#include "app/chat/cells/THListCellFactory.h"

namespace platform {
class View;
}
class SNSTextView;
class SNSTextViewComponentsProvider;

class THFavorMessageCellFactory : public THListCellFactory {
 public:
  struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  static constexpr double kMinRowHeight = 70;
  static constexpr double kRowExtra = 31;

  THFavorMessageCellFactory(int32_t messageType, int32_t attachmentType);

  double heightForCellAtIndexPath(const platform::IndexPath& indexPath, const THListRows& datasource) override;
  std::shared_ptr<platform::TableViewCell> cellForTableView(platform::TableView& tableView,
                                                            const THListRows& datasource,
                                                            const platform::IndexPath& indexPath) override;
  virtual Size sizeOfMessage(THFavoriteMessage& message);
  virtual std::shared_ptr<platform::View> viewWithMessage(THFavoriteMessage& message);

  // The favourite of the row when this factory serves it.
  std::shared_ptr<THFavoriteMessage> servedMessage(const THListRows& datasource,
                                                   const platform::IndexPath& indexPath) const;
  // The bubble colour of a favourite: "boy" for one's own when the user is a man (sex 1), else
  // "girl"; the partner's the other way round.
  static const char* colourWord(const THFavoriteMessage& message);
  static bool isOwnFavourite(const THFavoriteMessage& message);

  int32_t messageType() const { return messageType_; }
  int32_t attachmentType() const { return attachmentType_; }

 private:
  int32_t messageType_;
  int32_t attachmentType_;
};

class THTextFavorMessageCellFactroy : public THFavorMessageCellFactory {
 public:
  THTextFavorMessageCellFactroy();
  Size sizeOfMessage(THFavoriteMessage& message) override;
  std::shared_ptr<platform::View> viewWithMessage(THFavoriteMessage& message) override;

 private:
  void makeComponents(THFavoriteMessage& message);
  std::shared_ptr<SNSTextView> sharedTextView_;
  std::shared_ptr<SNSTextViewComponentsProvider> componentProvider_;
};

class THAudioFavorMessageCellFactory : public THFavorMessageCellFactory {
 public:
  THAudioFavorMessageCellFactory();
  std::shared_ptr<platform::View> viewWithMessage(THFavoriteMessage& message) override;
};

class THImageFavorMessageCellFactory : public THFavorMessageCellFactory {
 public:
  THImageFavorMessageCellFactory();
  Size sizeOfMessage(THFavoriteMessage& message) override;
  std::shared_ptr<platform::View> viewWithMessage(THFavoriteMessage& message) override;
  static Size thumbSizeOfSize(Size size);
};
