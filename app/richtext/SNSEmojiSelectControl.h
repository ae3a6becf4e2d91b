#pragma once
// The emoji panel that takes the keyboard's place: one tab per emoji list, each list a paged grid
// of emoji buttons (small-emoji lists end every page with a delete key). Choices, the delete key
// and the send button go to the panel's delegate. Lists are made by class name from the class
// registry and used only when they are emoji lists. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

class SNSLumoEmoji;
namespace platform {
class ActivityIndicatorView;
class ClassRegistry;
}  // namespace platform

struct SNSEmojiListItem {
  SNSEmojiListItem() = default;
  explicit SNSEmojiListItem(const SNSLumoEmoji& emoji);
  std::string labelText;
  std::optional<std::string> imageName;
  std::string textFieldText;
  std::string contentText;
  std::optional<std::string> imageUrl;
};

// Where pictures by URL come from: the app's resource cache, wired in by the app.
class SNSEmojiResourceDelegate {
 public:
  virtual ~SNSEmojiResourceDelegate() = default;
  virtual void managerDidResourceLoaded(const std::string& url, const platform::Data& data) = 0;
  // The URL will bring no picture this time (a failed or refused download, or an address that is
  // not fetched).
  virtual void managerDidResourceFail(const std::string& url) = 0;
};
class SNSEmojiResourceSource {
 public:
  virtual ~SNSEmojiResourceSource() = default;
  // The cached bytes of the URL, or nullopt.
  virtual std::optional<platform::Data> cachedResource(const std::string& url) = 0;
  // Loads the URL and answers the delegate on the main thread, with the bytes or with a failure.
  virtual void requestResource(const std::string& url, std::weak_ptr<SNSEmojiResourceDelegate> delegate) = 0;
};

class SNSEmojiButtion : public platform::Button, public SNSEmojiResourceDelegate {
 public:
  explicit SNSEmojiButtion(const platform::Rect& frame) : platform::Button(frame) {}
  std::shared_ptr<SNSEmojiListItem> item;
  platform::Size emojiSize;
  double emojiResourceScale = 0;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;

  void setButtonImage(const std::shared_ptr<platform::Image>& image);
  void setImageUrl(const std::string& url);
  void managerDidResourceLoaded(const std::string& url, const platform::Data& data) override;
  void managerDidResourceFail(const std::string& url) override;
  static platform::Size sizeOfImage(platform::Size image, platform::Size box);

  // The source of pictures by URL for every button (none: URL pictures stay empty).
  static void setResourceSource(std::shared_ptr<SNSEmojiResourceSource> source);
  static std::shared_ptr<SNSEmojiResourceSource> resourceSource();

 private:
  void stopLoadingIndicator();
};

class SNSEmojiList;
class SNSEmojiListDelegate {
 public:
  virtual ~SNSEmojiListDelegate() = default;
  virtual void emojiListDidSelectedEmoji(SNSEmojiList& list, const SNSEmojiListItem& item) = 0;
  virtual void emojiListDidRequestDelete(SNSEmojiList& list) = 0;
  virtual void emojiListDidRequestSendEmoji(SNSEmojiList& list, const SNSEmojiListItem& item) = 0;
};

// What every list class conforms to.
class SNSEmojiList {
 public:
  virtual ~SNSEmojiList() = default;
  virtual void setDataProvider(std::vector<std::shared_ptr<SNSEmojiListItem>> items) = 0;
  virtual void bootstrap() = 0;
  virtual std::shared_ptr<SNSEmojiListDelegate> emojiDelegate() const = 0;
  virtual void setEmojiDelegate(std::weak_ptr<SNSEmojiListDelegate> delegate) = 0;
};

class SNSBaseEmojiList : public platform::ScrollView, public SNSEmojiList {
 public:
  explicit SNSBaseEmojiList(const platform::Rect& frame);

  void setDataProvider(std::vector<std::shared_ptr<SNSEmojiListItem>> items) override { listItems = std::move(items); }
  void bootstrap() override;
  std::shared_ptr<SNSEmojiListDelegate> emojiDelegate() const override { return emojiDelegate_.lock(); }
  void setEmojiDelegate(std::weak_ptr<SNSEmojiListDelegate> d) override { emojiDelegate_ = std::move(d); }
  void setPaddings(double left, double top, double right, double bottom);
  void setNumRows(int32_t rows, int32_t columns) {
    numRows = rows;
    numColumn = columns;
  }
  void handleEmojiTouchUpInside(const SNSEmojiButtion& button);
  void handleDeleteBtnTouchUpInside();

  bool showDeleteBtn = true;
  bool sendImmediately = false;
  int32_t numRows = 0, numColumn = 0;
  std::shared_ptr<platform::Image> deleteButtonImage;
  double paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
  std::vector<std::shared_ptr<SNSEmojiListItem>> listItems;
  platform::Size pageSize;
  platform::Size emojiImageSize{30, 30};

 private:
  std::weak_ptr<SNSEmojiListDelegate> emojiDelegate_;
};

// The four built-in lists: 3 × 7 with the delete key, over the Lumo emoji tables.
class SNSBuiltInEmojiList : public SNSBaseEmojiList {
 public:
  enum class Source { Boy, Girl, Doodle, Lumo };
  SNSBuiltInEmojiList(const platform::Rect& frame, Source source);
};

struct SNSEmojiTabItem {
  std::string className;
  std::shared_ptr<platform::View> emojiList;
  std::shared_ptr<platform::Button> tabButton;
  std::optional<std::vector<std::shared_ptr<SNSEmojiListItem>>> listItems;
};

class SNSEmojiSelectControl;
class SNSEmojiSelectControlDelegate {
 public:
  virtual ~SNSEmojiSelectControlDelegate() = default;
  virtual void emojiSelectControlDidSelectedEmoji(SNSEmojiSelectControl&, const std::string& textFieldText,
                                                  const std::string& contentText) {
    (void)textFieldText, (void)contentText;
  }
  virtual void emojiSelectControlRequestToSendEmoji(SNSEmojiSelectControl&, const std::string& textFieldText,
                                                    const std::string& contentText) {
    (void)textFieldText, (void)contentText;
  }
  virtual void emojiSelectControlRequestToDelete(SNSEmojiSelectControl&) {}
  virtual void emojiSelectControlRequestToSend(SNSEmojiSelectControl&) {}
};

class SNSEmojiSelectControl : public platform::View,
                              public SNSEmojiListDelegate,
                              public platform::ScrollViewDelegate {
 public:
  enum ListType : uint32_t { kLumo = 1, kBoy = 2, kGirl = 4, kDoodle = 8 };
  static constexpr const char* kLumoList = "SNSLumoEmojiList";
  static constexpr const char* kBoyList = "SNSLoverBoyEmojiList";
  static constexpr const char* kGirlList = "SNSLoverGirlEmojiList";
  static constexpr const char* kDoodleList = "SNSDoodleEmojisList";
  static constexpr double kListHeight = 150;

  // The panel with the views its interface file gives it.
  explicit SNSEmojiSelectControl(const platform::Rect& frame);

  // Registers the four built-in list classes (done by bootstrap too).
  static void registerBuiltInLists(platform::ClassRegistry& registry);

  void bootstrap() { bootstrapWithEmojiListType(kLumo | kBoy | kGirl | kDoodle); }
  void bootstrapWithEmojiListType(uint32_t types);
  void hideAllTabButtons();
  void addEmojiListWithClassName(const std::string& className, std::shared_ptr<platform::Button> tabButton,
                                 std::optional<std::vector<std::shared_ptr<SNSEmojiListItem>>> listItems,
                                 size_t index);
  int32_t selectedTabIndex() const { return selectedTabIndex_; }
  void setSelectedTabIndex(int32_t index);
  virtual void handleTabBtnTapped(const platform::Button& button);
  void handleSendBtnTapped();

  void scrollViewDidEndDecelerating(platform::ScrollView& list) override;
  void emojiListDidSelectedEmoji(SNSEmojiList& list, const SNSEmojiListItem& item) override;
  void emojiListDidRequestDelete(SNSEmojiList& list) override;
  void emojiListDidRequestSendEmoji(SNSEmojiList& list, const SNSEmojiListItem& item) override;

  std::shared_ptr<platform::Button> sendButton, loverBoyBtn, loverGirlBtn, lumoTabButton, doodleTapButton;
  std::shared_ptr<platform::PageControl> pageControl;
  std::weak_ptr<SNSEmojiSelectControlDelegate> delegate;
  std::vector<std::shared_ptr<platform::Button>> tabBtns;
  std::vector<SNSEmojiTabItem> tabItems;
  platform::ClassRegistry* registry = nullptr;  // the shared registry when null

 private:
  int32_t selectedTabIndex_ = -1;
  bool sendWired_ = false;
};
