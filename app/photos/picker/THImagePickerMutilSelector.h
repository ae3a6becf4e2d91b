#pragma once
// THImagePickerMutilSelector: several photos from the library in one go. It decorates the
// platform's photo-library picker: while a photo grid shows, a strip at the bottom holds the photos
// picked so far (a tap on one removes it), a counter and a done button; each tap on a photo in the
// grid adds it. Done hands the caller the records in pick order and writes the full pictures
// (fitted to 800 × 800) as JPEG files in the background.
//
// Each pick takes its place in the list when it is tapped, so the limit and the duplicate check
// count it at once (a quick second pick at the limit is refused) and the strip and the result keep
// pick order however the picks' preparations finish. Each pick is scaled on a background queue;
// the prepared record fills its place on the main thread, and a pick whose preparation fails gives
// its place up with a word. The strip and pics() show the prepared picks. One process-wide
// selector, re-armed for each use. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/photos/picker/SNSelectImgeInfo.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

class SLTipView;

class THImagePickerMutilSelectorDelegate {
 public:
  virtual ~THImagePickerMutilSelectorDelegate() = default;
  // Optional: whether the delegate takes the result.
  virtual bool respondsToImagePickerMutilSelectorDidGetImages() const { return true; }
  virtual void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) {
    (void)pics;
  }
};

class THImagePickerMutilSelector : public platform::ImagePickerControllerDelegate,
                                   public platform::NavigationControllerDelegate,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public std::enable_shared_from_this<THImagePickerMutilSelector> {
 public:
  static constexpr double kStripHeight = 131;
  static constexpr double kFullBox = 800;
  static constexpr double kThumbBox = 80;
  static constexpr double kLoadingTipDelay = 0.3;
  static constexpr const char* kLimitTip = "你本次最多只能选择 {} 张照片";
  static constexpr const char* kDuplicateTip = "已经选择了该照片";
  static constexpr const char* kLoadingTip = "读取中";
  static constexpr const char* kUnusableTip = "这张照片无法使用";
  static constexpr const char* kDoneTitle = "完成";

  static std::shared_ptr<THImagePickerMutilSelector> sharedImageSelector();
  static void resetForTesting();

  // Re-arms the selector for a new use (isFirstIn YES); the lists are not cleared.
  void init();
  void setDelegate(std::shared_ptr<THImagePickerMutilSelectorDelegate> d) { delegate_ = std::move(d); }
  void setImagePicker(std::shared_ptr<platform::ImagePickerController> p) { imagePicker_ = std::move(p); }
  const std::shared_ptr<platform::ImagePickerController>& imagePicker() const { return imagePicker_; }
  bool isFirstIn() const { return isFirstIn_; }
  void setIsFirstIn(bool v) { isFirstIn_ = v; }
  int32_t maxSelectNum() const { return maxSelectNum_; }
  void setMaxSelectNum(int32_t v) { maxSelectNum_ = v; }
  bool loadImageFinished() const;
  const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics() const { return pics_; }
  const std::vector<std::shared_ptr<platform::Image>>& selectedImages() const { return selectedImages_; }
  const std::shared_ptr<platform::View>& selectedPan() const { return selectedPan_; }
  const std::shared_ptr<platform::Label>& textlabel() const { return textlabel_; }
  const std::shared_ptr<platform::TableView>& tbv() const { return tbv_; }
  const std::shared_ptr<platform::Button>& doneButton() const { return doneButton_; }
  const std::shared_ptr<SLTipView>& loadingTipView() const { return loadingTipView_; }

  // Platform callbacks.
  void navigationControllerWillShowViewController(platform::NavigationController& nav,
                                                  const std::shared_ptr<platform::ViewController>& controller,
                                                  bool animated) override;
  void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                          const platform::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  // The strip.
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView& table) override;
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  void updateTableView();
  bool ifImageAlreadySelect(const std::optional<std::string>& url) const;
  void showLoadingTipView();
  void doneHandler();
  void saveOnBackThread();
  void close();
  // The counter text for the current picks.
  std::string counterText() const;
  // Where a pick's preparation runs: the global queue unless a test holds the work to run it by
  // hand (an empty function restores the global queue).
  using PreparationRunner = std::function<void(std::function<void()>)>;
  void setPreparationRunner(PreparationRunner runner) { runPreparation_ = std::move(runner); }

 private:
  void removeStrip();
  void tip(const std::string& message);
  // A prepared pick back on the main thread: it fills the place its pick took (or gives it up).
  void addPrepared(uint64_t ticket, std::shared_ptr<SNSelectImgeInfo> info, std::shared_ptr<platform::Image> full);
  // Drops the places of picks still being prepared (their preparations find no place to fill).
  void dropUnprepared();
  // pics_ and selectedImages_ from the prepared places, in pick order.
  void rebuildPrepared();

  bool isFirstIn_ = true;
  std::shared_ptr<platform::ImagePickerController> imagePicker_;
  std::shared_ptr<THImagePickerMutilSelectorDelegate> delegate_;
  std::shared_ptr<SLTipView> loadingTipView_;
  std::shared_ptr<platform::View> selectedPan_;
  std::shared_ptr<platform::Label> textlabel_;
  std::shared_ptr<platform::TableView> tbv_;
  std::shared_ptr<platform::Button> doneButton_;
  // One place per pick, in pick order; info and full are empty while the pick is being prepared.
  struct Place {
    uint64_t ticket = 0;
    std::optional<std::string> url;
    std::shared_ptr<SNSelectImgeInfo> info;
    std::shared_ptr<platform::Image> full;
  };
  std::vector<Place> places_;
  uint64_t nextTicket_ = 0;
  // The prepared places, in pick order (what the strip shows and done hands over).
  std::vector<std::shared_ptr<SNSelectImgeInfo>> pics_;
  std::vector<std::shared_ptr<platform::Image>> selectedImages_;
  int32_t maxSelectNum_ = 0;
  PreparationRunner runPreparation_;
};
