#pragma once
// THRecordImageSelectViewView: the photo strip of the compose screen. It collects the photos of a
// new record through the camera, the photo library and DIY frames (an action sheet), keeps one
// JPEG file (in Documents, named by a new UUID) and one 80-point thumbnail per photo, and shows
// them: one large photo in diary mode, a grid of up to nine in photo mode, with the add cell in
// the next free place. A tap on a photo is reported so that the compose screen can open the filter
// editor; the edited picture then replaces that photo in place (same file, same position).
//
// Files: the strip deletes a file only when it removes that photo in photo mode, and only a file
// that belongs to this strip (written by it, or handed to it with a picked photo) and lies inside
// Documents. Closing deletes nothing: the files go on to the submit queue; leaving the screen
// without sending deletes them all (discardFiles). Main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/loverecords/views/THRecordImageObjView.h"
#include "app/photos/edit/THImageEditInstance.h"
#include "app/photos/picker/SNSelectImgeInfo.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class THRecordImageSelectViewView;

// Answered by the compose screen; both optional.
class THRecordImageSelectDelegate {
 public:
  virtual ~THRecordImageSelectDelegate() = default;
  // A photo was added (the image is always null).
  virtual void selectViewDidSelectImage(THRecordImageSelectViewView& view,
                                        const std::shared_ptr<platform::Image>& image) {
    (void)view, (void)image;
  }
  // A photo was tapped; the image is its thumbnail.
  virtual void clickRecordImageObjViewWithImage(THRecordImageSelectViewView& view,
                                                const std::shared_ptr<platform::Image>& image) {
    (void)view, (void)image;
  }
};

class THRecordImageSelectViewView : public platform::View,
                                    public THRecordImageObjViewDelegate,
                                    public platform::ActionSheetDelegate,
                                    public THSelectImageDelegate {
 public:
  static constexpr int32_t kTypeDiary = 1;
  static constexpr int32_t kTypePhotos = 2;
  static constexpr int32_t kMaxPhotos = 9;
  static constexpr int32_t kColumns = 4;
  static constexpr double kCell = 69;
  static constexpr double kStep = 75;
  static constexpr double kGridLeft = 13;
  static constexpr double kGridTop = 10;
  static constexpr double kFullBox = 800;
  static constexpr double kThumbBox = 80;
  // Diary mode: the add cell and the growth of the background and of the one large photo.
  static constexpr double kDiaryAddX = 126;
  static constexpr double kDiaryAddY = 10;
  static constexpr double kDiaryGrowth = 136;
  static constexpr double kDiaryPhotoGrowth = 116;
  // Photo mode: growth of the background for a second and a third row, of the content for the third.
  static constexpr double kSecondRowGrowth = 75;
  static constexpr double kThirdRowGrowth = 150;
  static constexpr double kThirdRowContentGrowth = 200;
  static constexpr double kThirdRowOffset = 20;
  static constexpr double kCornerRadius = 6;
  static constexpr double kHeight = 216;
  static constexpr const char* kCameraTitle = "拍照上传";
  static constexpr const char* kLibraryTitle = "手机相册选择";
  static constexpr const char* kDiyTitle = "DIY上传";
  static constexpr const char* kCancelTitle = "取消";

  explicit THRecordImageSelectViewView(const platform::Rect& frame = platform::Rect(0, 0, 320, kHeight));
  ~THRecordImageSelectViewView() override;

  int32_t addLoveRecordType() const { return addLoveRecordType_; }
  void setAddLoveRecordType(int32_t v) { addLoveRecordType_ = v; }
  std::shared_ptr<THRecordImageSelectDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<THRecordImageSelectDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<platform::ViewController> viewController() const { return viewController_.lock(); }
  void setStripViewController(std::weak_ptr<platform::ViewController> c) { viewController_ = std::move(c); }
  bool editModel() const { return editModel_; }

  const std::vector<std::shared_ptr<THRecordImageObjView>>& imgViewArray() const { return imgViewArray_; }
  const std::vector<std::shared_ptr<SNSelectImgeInfo>>& shImgInfoArray() const { return shImgInfoArray_; }
  std::vector<std::shared_ptr<SNSelectImgeInfo>>& mutableShImgInfoArray() { return shImgInfoArray_; }
  const std::shared_ptr<THRecordImageObjView>& showView() const { return showView_; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::Button>& addBtn() const { return addBtn_; }
  const std::shared_ptr<platform::View>& backImgView() const { return backImgView_; }
  platform::Rect blackImgRect() const { return blackImgRect_; }
  const std::shared_ptr<platform::ActionSheet>& uploadImgSheet() const { return uploadImgSheet_; }

  // Rounds the background and remembers its frame as the base of all growth.
  void addViewToSuperView();
  // Places the add cell for the mode (whenever the strip is shown).
  void initAddBtnLayer();
  // In edit mode: the current photo becomes this (edited, full-size) picture, written over its
  // file. Otherwise: a new photo view showing this thumbnail.
  void addImageObj(const std::shared_ptr<platform::Image>& image);
  // A picked photo: its record joins the list and its thumbnail the strip. `owned` marks a file the
  // strip may delete when the photo is removed.
  void addImageInfo(const std::shared_ptr<SNSelectImgeInfo>& info, bool owned = true);
  void adjustAddBtnLayer();
  // Removes the current photo.
  void delegeImageObj();
  // Removes every photo whose file is not on disk (its write failed): nothing is deleted. How many.
  size_t removePhotosWithoutFile();
  // The current photo's picture, or null.
  std::shared_ptr<platform::Image> getSelectImage() const;
  const std::vector<std::shared_ptr<SNSelectImgeInfo>>& getSelectViews() const { return shImgInfoArray_; }
  // The record has been sent or the screen left: the views go, the files stay.
  void close();
  // The screen is left without sending: every file this strip wrote or was handed is deleted
  // (inside Documents only).
  void discardFiles();
  // A chosen picture as a photo of a new record: fitted to 800 × 800, written as JPEG to a new file
  // in Documents, with its 80-point thumbnail and its size; null when it cannot be made.
  static std::shared_ptr<SNSelectImgeInfo> photoInfoForPicture(const std::shared_ptr<platform::Image>& image);
  // The element shown by this thumbnail, or null.
  std::shared_ptr<SNSelectImgeInfo> infoForThumbnail(const std::shared_ptr<platform::Image>& thumbnail) const;

  // The add cell and its sheet.
  void clickAddImage();
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  // The multi-photo picker for at most `count` more photos.
  void mutilImageUpload(int32_t count);
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics);

  // The photo editor (THSelectImageDelegate): a finished picture becomes a new photo.
  void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) override;
  void didCancelSelect(THImageEditInstance& flow) override { (void)flow; }

  // The photo views (THRecordImageObjViewDelegate).
  void clickRecordImageObjView(THRecordImageObjView& view, const std::shared_ptr<platform::Image>& image) override;
  void getSelectView(THRecordImageObjView& view) override;
  void setEditState(bool editing) override { editModel_ = editing; }

  // Whether the strip may delete the file at this path.
  bool ownsFile(const std::string& path) const { return ownFiles_.count(path) != 0; }

 private:
  std::shared_ptr<THRecordImageSelectViewView> self();
  int64_t indexOfShowView() const;
  void openEditor(bool diy, bool camera);

  int32_t addLoveRecordType_ = kTypeDiary;
  std::weak_ptr<THRecordImageSelectDelegate> delegate_;
  std::weak_ptr<platform::ViewController> viewController_;
  bool editModel_ = false;
  std::vector<std::shared_ptr<THRecordImageObjView>> imgViewArray_;
  std::vector<std::shared_ptr<SNSelectImgeInfo>> shImgInfoArray_;
  std::shared_ptr<THRecordImageObjView> showView_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::Button> addBtn_;
  std::shared_ptr<platform::View> backImgView_;
  platform::Rect blackImgRect_;
  std::shared_ptr<platform::ActionSheet> uploadImgSheet_;
  std::set<std::string> ownFiles_;
  // Hands the picker's result to the strip without the process-wide picker keeping it alive.
  std::shared_ptr<THImagePickerMutilSelectorDelegate> pickerForwarder_;
};
