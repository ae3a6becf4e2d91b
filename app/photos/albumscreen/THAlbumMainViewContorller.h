#pragma once
// THAlbumMainViewContorller: the couple's shared album, a grid of thumbnails four to a row, newest
// first. It shows the store at once, refreshes from the server as if pulled on its first
// appearance and on every pull (a first page of 48), and asks for pages of 20 when the user
// scrolls to the end, one at a time, until a page brings no new photo or the count reaches or
// passes the album's total. The grid always shows the store, and the store holds what the server
// listed less what was deleted here, so a further page starts at the server's own position. A tap
// opens the previewer on every photo; a photo it deletes leaves the grid and the store, found by
// its id. The upload sheet (camera, library of up to 9, DIY) hands new pictures to the love-record
// compose screen with this screen as its add delegate; a record sent from there is forwarded to
// the timeline that opened the album (its add delegate), shows "记录发送成功" and refreshes the
// grid. The love-record timeline makes it by its class name, with itself as the argument. Main
// thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/UI/SLDragRefreshTableView.h"
#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/album/THAlbumInfo.h"
#include "app/photos/albumscreen/THAlbumCell.h"
#include "app/photos/edit/THImageEditInstance.h"
#include "app/photos/picker/SNSelectImgeInfo.h"
#include "app/photos/picker/THImagePickerMutilSelector.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class THBaseServiceResponse;

class THAlbumMainViewContorller : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public SLDragRefreshTableDelegate,
                                  public THAlbumDelegate,
                                  public THShowImageDelegate,
                                  public THSelectImageDelegate,
                                  public THImagePickerMutilSelectorDelegate,
                                  public THLoveRecordAddDelegate,
                                  public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kClassName = "THAlbumMainViewContorller";
  static constexpr const char* kFooterIdentifier = "THIndicatorView";
  static constexpr const char* kPreviewerIdentifier = "imagePreviewer";
  static constexpr const char* kLoadFailedTip = "数据加载失败";
  static constexpr const char* kUnusablePictureTip = "这张照片无法使用";
  static constexpr const char* kSentText = "记录发送成功";
  static constexpr const char* kSendFailedText = "记录发送失败";
  static constexpr const char* kResultNotification = "_RecordUploadResultNotification_";
  static constexpr const char* kGuideImage = "album_guide.png";
  static constexpr double kFooterHeight = 44;
  static constexpr int32_t kMaxPickedPhotos = 9;
  static constexpr double kPictureBox = 800;
  static constexpr double kThumbnailBox = 80;
  // Tags for the tester.
  static constexpr int64_t kTagGrid = 1000;
  static constexpr int64_t kTagUpload = 1001;
  static constexpr int64_t kTagReturn = 1002;
  static constexpr int64_t kTagHint = 1003;
  static constexpr int64_t kTagGuide = 1004;
  static constexpr int64_t kTagResult = 1005;

  THAlbumMainViewContorller();
  ~THAlbumMainViewContorller() override;
  std::string className() const override { return kClassName; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  void loadnew();
  void loadmoreWithnum(int32_t count);
  void loadReloaded();
  // Shows what the store holds: every stored photo, then a grid reload.
  void showStoredPhotos();
  void uploadPhotos();
  void mutilImageUpload(int32_t maximum);
  void handleAddRecordResult(const platform::Value& object);
  void showOperationResult(const std::string& text);
  void hideBottomTipsView();
  void clickTipsView();
  void goreturn();

  // Rows of the grid for n photos: the photo rows and, when there is a photo, the footer row.
  static int64_t rowCountForPhotos(size_t n);

  // The timeline that opened the album: told of every record sent from here. Not kept alive.
  std::shared_ptr<THLoveRecordAddDelegate> mAddRecorddelete() const { return mAddRecorddelete_.lock(); }
  void setMAddRecorddelete(std::weak_ptr<THLoveRecordAddDelegate> delegate) { mAddRecorddelete_ = std::move(delegate); }
  // THLoveRecordAddDelegate: forwarded to mAddRecorddelete unchanged.
  bool respondsToAddCtrlReturn() const override;
  void addCtrlReturn(THLoveRecordAddViewController& controller, bool ifAdd) override;

  // THAlbumDelegate, THShowImageDelegate
  void clickPhotowithIndex(int32_t index) override;
  // The previewer deleted the photo: it leaves the grid and the store (by its id when it has one,
  // else the shown photo at that index).
  void hasdeletePhotoWithIndex(int32_t index) override;
  void hasdeletePhoto(int32_t index, const THPreViewInfoObj& info) override;
  // THSelectImageDelegate (camera and DIY)
  void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) override;
  void didCancelSelect(THImageEditInstance& flow) override { (void)flow; }
  // THImagePickerMutilSelectorDelegate
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics) override;
  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  // TableViewDataSource
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  // TableViewDelegate and the refresh request
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                         std::optional<platform::Date> lastUpdateTime) override;

  // State, for the tests.
  const std::vector<std::shared_ptr<THAlbumPhotos>>& photos() const { return mPhotos_; }
  bool isGetServerFinish() const { return mIsGetServerFinish_; }
  bool isInGetMore() const { return mIsInGetMore_; }
  const std::optional<THAlbumInfo>& albumInfo() const { return albumInfo_; }
  const std::shared_ptr<SLDragRefreshTableView>& tableView() const { return mTableView_; }
  const std::shared_ptr<platform::ImageView>& guideView() const { return mGuideView_; }
  const std::shared_ptr<platform::View>& bottomTipView() const { return mBottomTipView_; }
  const std::shared_ptr<platform::View>& resultView() const { return mResultView_; }
  const std::shared_ptr<platform::Label>& resultLabel() const { return mResultLabel_; }
  const std::shared_ptr<platform::ActionSheet>& uploadSheet() const { return uploadImgSheet_; }
  const std::vector<std::shared_ptr<SNSelectImgeInfo>>& uploadImgs() const { return uploadImgs_; }

 private:
  std::shared_ptr<THAlbumMainViewContorller> self();
  void reloadGrid();
  void takeStoredPhotos();
  void markFinishedIfAllListed(size_t before, bool pageBroughtNothing);
  void openCompose();
  void showTip(const std::string& text);
  void deleteStoredPhoto(const std::shared_ptr<THAlbumPhotos>& photo);

  bool mIsFirstIn_ = true;
  bool mIsGetServerFinish_ = false;
  bool mIsInGetMore_ = false;
  std::vector<std::shared_ptr<THAlbumPhotos>> mPhotos_;
  std::optional<THAlbumInfo> albumInfo_;
  std::vector<std::shared_ptr<SNSelectImgeInfo>> uploadImgs_;
  std::weak_ptr<THLoveRecordAddDelegate> mAddRecorddelete_;

  std::shared_ptr<SLDragRefreshTableView> mTableView_;
  std::shared_ptr<platform::View> mBottomTipView_;
  std::shared_ptr<platform::View> mResultView_;
  std::shared_ptr<platform::Label> mResultLabel_;
  std::shared_ptr<platform::ImageView> mGuideView_;
  std::shared_ptr<platform::ActionSheet> uploadImgSheet_;
  platform::NotificationCenter::ObserverToken resultObserver_;
};
