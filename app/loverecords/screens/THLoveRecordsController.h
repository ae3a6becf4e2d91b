#pragma once
// THLoveRecordsController ("record"): the couple's love-record timeline. A header with the cover,
// the names, the record count and the album count; the records newest first with month titles;
// a footer that loads more. From it the user writes a diary, adds photos (camera, library, DIY
// frames), changes the cover, opens the album, a record's detail and comments, a record's
// pictures full screen, and resends or deletes a record whose upload failed. The sync behind the
// list is the THLoveRecordsSync component this screen owns (through hooks that hold it weakly).
//
// After a record is sent the local files of that record (the one the announcement names) are
// dropped; the announcement's file list is deleted only where it lies inside Documents. Other
// screens are reached by class name (the album) or by navigator identifier (the previewer), so
// this library links neither. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/UI/SLDragRefreshTableView.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/screens/THLoveRecordAddViewController.h"
#include "app/loverecords/screens/THLoveRecordEditViewController.h"
#include "app/loverecords/sync/THLoveRecordsSync.h"
#include "app/photos/homeimage/THHomeImageUploader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class THAlbumService;

class THLoveRecordsController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public SLDragRefreshTableDelegate,
                                public THLoveRecordDelegate,
                                public THLoveRecordAddDelegate,
                                public THLoveRecordEditDelegate,
                                public platform::ActionSheetDelegate,
                                public THSelectImageDelegate,
                                public THHomeImageDelegate {
 public:
  static constexpr const char* kClassName = "THLoveRecordsController";
  static constexpr const char* kAlbumClassName = "THAlbumMainViewContorller";
  static constexpr const char* kPreviewerIdentifier = "imagePreviewer";
  static constexpr double kTopRowHeight = 190;
  static constexpr double kFooterRowHeight = 44;
  static constexpr int32_t kNameCut = 6;
  static constexpr int32_t kFirstPage = 20;
  static constexpr int32_t kRecordLines = 5;
  static constexpr int32_t kLayoutLines = 3;
  static constexpr int32_t kMaxPickedPhotos = 9;
  static constexpr int32_t kAlbumPage = 50;
  static constexpr const char* kSentBanner = "记录发送成功";
  static constexpr const char* kFailedBanner = "记录发送失败";
  static constexpr const char* kAlbumFormat = "照片 {}";
  static constexpr const char* kCoverDefault = "cover_default.png";
  static constexpr const char* kRetryTitle = "重新发送";
  static constexpr const char* kDeleteTitle = "删除";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kShotTitle = "拍照上传";
  static constexpr const char* kChooseTitle = "手机相册选择";
  static constexpr const char* kDiyTitle = "DIY上传";
  static constexpr const char* kAlbumUploadTitle = "相册上传";
  static constexpr const char* kChangeCoverTitle = "更换情侣头像";
  static constexpr const char* kAddCoverTitle = "添加情侣头像";

  THLoveRecordsController();
  ~THLoveRecordsController() override;
  std::string className() const override { return kClassName; }

  // The header's names: "<user> & <partner>", each cut after 6 characters with "...".
  static std::string namesText(const std::optional<std::string>& user, const std::optional<std::string>& partner);
  static std::string cutName(const std::optional<std::string>& name);
  // The month title of a record against the record above it (the device's date for the first):
  // none in the same month, else "13年5月".
  static std::optional<std::string> monthTitle(platform::Date date, platform::Date above);

  // --- Screen.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // --- Table.
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  void dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                         std::optional<platform::Date> lastUpdateTime) override;
  std::optional<std::string> getMonthInfoStr(int64_t row) const;
  // The load-more trigger.
  void loadMoreIfDue();

  // --- Actions.
  void goReturn();
  void addFeed();
  void clicOutSideOfFeedAndView();
  void addLoveRecord();
  void uploadImage();
  void clickChangeTopHeadImage();
  void clickOpenAlbum();
  void mutilImageUpload(int32_t count);
  void imagePickerMutilSelectorDidGetImages(const std::vector<std::shared_ptr<SNSelectImgeInfo>>& pics);
  void showOperationResult(const std::string& text);
  void handleAddRecordResult(const platform::Value& object);
  void refreshAlbumCount(bool atLoad);

  // --- Delegates.
  void clickRetryBtn(THLoveRecordCell& cell) override;
  void clickRecordCellWithRecord(const std::shared_ptr<THLoveRecord>& record, int64_t index) override;
  void clickCommentBtnWithRecord(const std::shared_ptr<THLoveRecord>& record) override;
  void addCtrlReturn(THLoveRecordAddViewController& controller, bool ifAdd) override;
  void loveRecordEditCtrlWillReturn(THLoveRecordEditViewController& controller, bool ifDeleteRecord) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;
  void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) override;
  void didCancelSelect(THImageEditInstance& flow) override { (void)flow; }
  void addHomeImageSuccess(THHomeImageUploader& uploader) override;
  void deleteHomeImageSuccess(THHomeImageUploader& uploader) override;
  // The cover downloaded from `url`: shown while it is the couple's cover of now.
  void coverLoaded(const std::string& url, const platform::Data& data);

  // --- State, for the screen's tests and the host.
  const std::shared_ptr<THLoveRecordsSync>& sync() const { return sync_; }
  const THLoveRecordsSync::Records& records() const { return sync_->mLoveRecordsArray(); }
  const std::shared_ptr<SLDragRefreshTableView>& mTableView() const { return tableView_; }
  const std::shared_ptr<platform::TableViewCell>& mTopInfoCell() const { return topInfoCell_; }
  const std::shared_ptr<platform::Label>& mNamesLabel() const { return namesLabel_; }
  const std::shared_ptr<platform::Label>& mRecordsCountLabel() const { return countLabel_; }
  const std::shared_ptr<platform::Label>& mAlbumNumLabel() const { return albumLabel_; }
  const std::shared_ptr<platform::ImageView>& mCoverImgView() const { return coverView_; }
  const std::shared_ptr<platform::Label>& mResultLabel() const { return resultLabel_; }
  const std::shared_ptr<platform::View>& mResultView() const { return resultView_; }
  const std::shared_ptr<platform::View>& guideView() const { return guideView_; }
  const std::shared_ptr<platform::View>& feedAddView() const { return feedAddView_; }
  const std::shared_ptr<platform::Button>& mFeedCatcher() const { return catcher_; }
  const std::shared_ptr<platform::ActionSheet>& retrySheet() const { return retrySheet_; }
  const std::shared_ptr<platform::ActionSheet>& uploadImgSheet() const { return uploadImgSheet_; }
  const std::shared_ptr<platform::ActionSheet>& changeHeadSheet() const { return changeHeadSheet_; }
  int32_t albumNum() const { return albumNum_; }
  bool isHaveHeadImg() const { return isHaveHeadImg_; }
  bool mIsFirstIn() const { return isFirstIn_; }
  const std::shared_ptr<THLoveRecord>& mSelectRecord() const { return selectRecord_; }

 private:
  std::shared_ptr<THLoveRecordsController> self();
  void installSyncHooks();
  void reloadRows();
  void setAlbumNum(int32_t n, bool store);
  void replaceList(int32_t newest);
  void pushCompose(int32_t type, std::vector<std::shared_ptr<SNSelectImgeInfo>> photos);
  void pushDetail(const std::shared_ptr<THLoveRecord>& record, bool commentsFirst);
  void setCover(const std::shared_ptr<platform::Image>& image, bool haveHeadImage);
  void requestCover();

  std::shared_ptr<THLoveRecordsSync> sync_;
  std::shared_ptr<SLDragRefreshTableView> tableView_;
  std::shared_ptr<platform::TableViewCell> topInfoCell_;
  std::shared_ptr<platform::ImageView> coverView_;
  std::shared_ptr<platform::Label> namesLabel_;
  std::shared_ptr<platform::Label> countLabel_;
  std::shared_ptr<platform::Label> albumLabel_;
  std::shared_ptr<platform::Button> albumBtn_;
  std::shared_ptr<platform::View> resultView_;
  std::shared_ptr<platform::Label> resultLabel_;
  std::shared_ptr<platform::View> guideView_;
  std::shared_ptr<platform::Button> catcher_;
  std::shared_ptr<platform::View> feedAddView_;
  std::shared_ptr<platform::ActionSheet> retrySheet_;
  std::shared_ptr<platform::ActionSheet> uploadImgSheet_;
  std::shared_ptr<platform::ActionSheet> changeHeadSheet_;
  std::shared_ptr<THLoveRecord> selectRecord_;
  std::weak_ptr<THLoveRecordCell> selectedRecordCell_;
  std::shared_ptr<THAlbumService> albumService_;
  std::shared_ptr<void> coverRequest_;
  std::shared_ptr<THImagePickerMutilSelectorDelegate> pickerForwarder_;
  int32_t albumNum_ = 0;
  bool isFirstIn_ = true;
  bool isHaveHeadImg_ = false;
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
