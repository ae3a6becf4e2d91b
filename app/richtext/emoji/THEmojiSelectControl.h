#pragma once
// THEmojiSelectControl: the app's emoji panel: the built-in boy, girl, heart and Lumo tabs (unless
// hideDefaultTabs), one tab per installed emoji package (its emoji sent at once as
// "<package id>,<emoji number>"), and the store button, all in a scrolling strip of picture tabs.
// The installed packages are read in bootstrap only; hosts rebuild the panel when a package has
// been installed. The first tab is the boy's for a user whose sex is 1, else the girl's.

#include <memory>
#include <vector>

#include "app/richtext/SNSEmojiSelectControl.h"
#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiTabButton.h"
#include "app/richtext/emoji/THEmojiTabList.h"

class THEmojiSelectControl : public SNSEmojiSelectControl {
 public:
  static constexpr const char* kStoreIdentifier = "emojiStore";
  static constexpr const char* kStorePicture = "emoji_store_btn.png";
  static constexpr double kHeight = 216;

  // The panel as its interface file lays it out (320 × 216: lists above, the tab strip and the
  // send button along the bottom).
  explicit THEmojiSelectControl(const platform::Rect& frame = platform::Rect(0, 0, 320, kHeight));

  // Registers the package list class (and the built-in ones) by name.
  static void registerLists(platform::ClassRegistry& registry);
  // A package emoji as a list item: both texts "<package id>,<emoji number>", its picture by URL.
  static std::shared_ptr<SNSEmojiListItem> listItemWithEmojiData(const THEmojiData& emoji);

  void bootstrap();
  std::vector<std::shared_ptr<SNSEmojiListItem>> dataProviderWithCollection(const THEmojiCollectionData& collection);
  void handleStoreBtnTapped();
  void handleTabBtnTapped(const platform::Button& button) override;

  bool hideDefaultTabs = false;
  std::shared_ptr<THEmojiTabList> emojiTabBtnList;
  std::shared_ptr<THEmojiTabButton> storeBtn;
};
