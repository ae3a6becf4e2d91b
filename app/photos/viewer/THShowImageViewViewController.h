#pragma once
// THShowImageViewViewController: the full-screen previewer of one or more pictures (navigator
// identifier "imagePreviewer"). The user pages sideways, zooms a page, shows or hides the bars with
// a tap, reads the picture's description (two lines at most), saves the picture into the library's
// "Twynhome" album from the bytes already downloaded and, for shared-album photos, deletes it.
//
// Its argument dictionary: "ImgsArray" (THPreViewInfoObj objects, or dictionaries of their
// fields), "CurrentIndex" (clamped to the pictures there are), "CanDelete" (1 offers deleting) and
// "Delegate" (a THShowImageDelegateRef, told about deletions). An empty list closes the screen.
// Only the current page and its neighbours hold pictures. A delete the album accepted also removes
// the love-record image of the photo's base address (its address without the "800" suffix) and
// asks the timeline to refresh. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/photos/viewer/THImageObjPreView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class SNSTextView;
class SLTipView;

// Told when the previewer deleted a picture: its index in the previewer's list and the picture
// itself. An opener whose own list may have changed since it opened the previewer goes by the
// picture (its photo id), not by the index.
class THShowImageDelegate {
 public:
  virtual ~THShowImageDelegate() = default;
  virtual void hasdeletePhotoWithIndex(int32_t index) = 0;
  virtual void hasdeletePhoto(int32_t index, const THPreViewInfoObj& info) {
    (void)info;
    hasdeletePhotoWithIndex(index);
  }
};

// Carries the delegate in the argument dictionary without keeping it alive.
class THShowImageDelegateRef : public platform::ValueObject {
 public:
  explicit THShowImageDelegateRef(std::weak_ptr<THShowImageDelegate> delegate) : delegate(std::move(delegate)) {}
  std::string className() const override { return "THShowImageDelegateRef"; }
  std::weak_ptr<THShowImageDelegate> delegate;
};

class THShowImageViewViewController : public platform::ViewController,
                                      public platform::ScrollViewDelegate,
                                      public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kClassName = "THShowImageViewViewController";
  static constexpr const char* kAlbumName = "Twynhome";
  static constexpr const char* kSaveTitle = "保存";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kSaveFailedTip = "保存图片失败";
  static constexpr const char* kSavedTip = "保存图片成功";
  static constexpr const char* kNotLoadedTip = "图片还没有加载完毕，不能保存";
  static constexpr const char* kDeletingTip = "删除中";
  static constexpr const char* kDeleteFailedTip = "删除照片失败";
  static constexpr const char* kLargeSuffix = "800";
  static constexpr double kStatusBarHeight = 20;
  static constexpr double kBarHeight = 44;
  static constexpr double kBottomBarHeight = 50;
  static constexpr double kBarAnimation = 0.3;
  // The longest list of pictures taken.
  static constexpr size_t kMaxPictures = 10000;
  // Tags for the tester.
  static constexpr int64_t kTagPager = 900;
  static constexpr int64_t kTagTopBar = 901;
  static constexpr int64_t kTagBottomBar = 902;
  static constexpr int64_t kTagIndexLabel = 903;
  static constexpr int64_t kTagReturn = 904;
  static constexpr int64_t kTagMore = 905;
  static constexpr int64_t kTagDescription = 906;

  THShowImageViewViewController();
  ~THShowImageViewViewController() override;
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;
  void launchWithObject(const platform::Value& object) override;

  void initialInfoTextView(const std::shared_ptr<THPreViewInfoObj>& info);
  int32_t getCurrentIndex() const;
  void clickImageView();
  void clickGoReturn();
  void clickMoreBtn();
  void clickSaveBtn();
  void deleteCurrentImage();
  void handleDeleteSuccess();

  // ScrollViewDelegate
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;

  // State, for the tests.
  const std::vector<std::shared_ptr<THPreViewInfoObj>>& objsArray() const { return objsArray_; }
  const std::vector<std::shared_ptr<THImageObjPreView>>& preViewsArray() const { return preViewsArray_; }
  int32_t currentIndex() const { return currentIndex_; }
  bool isCanDelete() const { return isCanDelete_; }
  const std::shared_ptr<THImageObjPreView>& currentView() const { return currentView_; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::View>& barView() const { return barView_; }
  const std::shared_ptr<platform::View>& bottomInfoView() const { return bottomInfoView_; }
  const std::shared_ptr<platform::Label>& indexLabel() const { return indexLabel_; }
  const std::shared_ptr<SNSTextView>& infoTextView() const { return infoTextView_; }
  const std::shared_ptr<platform::ActionSheet>& moreSheet() const { return moreSheet_; }

  // A picture of the argument list: an info object, or a dictionary of its fields.
  static std::shared_ptr<THPreViewInfoObj> infoWithValue(const platform::Value& v);

 private:
  std::shared_ptr<THShowImageViewViewController> self();
  void showTip(const std::string& text);
  void updateIndexLabel();
  double pagerWidth() const;
  double pageHeight() const;

  std::vector<std::shared_ptr<THPreViewInfoObj>> objsArray_;
  std::vector<std::shared_ptr<THImageObjPreView>> preViewsArray_;
  int32_t currentIndex_ = 0;
  int32_t lastIndex_ = 0;
  std::shared_ptr<THImageObjPreView> currentView_;
  bool isCanDelete_ = false;
  std::weak_ptr<THShowImageDelegate> mShowImageDelegate_;
  bool launched_ = false;

  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::View> barView_;
  std::shared_ptr<platform::View> bottomInfoView_;
  std::shared_ptr<platform::Label> indexLabel_;
  std::shared_ptr<SNSTextView> infoTextView_;
  std::shared_ptr<platform::ActionSheet> moreSheet_;
  std::shared_ptr<SLTipView> deletingTip_;
};
