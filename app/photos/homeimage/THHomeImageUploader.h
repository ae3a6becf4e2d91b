#pragma once
// THHomeImageUploader: changes the couple's home cover picture (shared by both partners and
// registered on the server's picture wall) and the signed-in user's portrait. It runs the photo
// edit flow (crop at the kind's aspect, filter), uploads the picture through the app's uploader,
// registers a cover on the server and keeps it in the resource cache under its local address
// (the uploaded URL followed by "800"), and deletes the cover. Busy and outcome tips show on the
// window; the caller hears the outcome through THHomeImageDelegate. One operation at a time: a
// new one closes the busy tip of the one before, and only the answers of the running upload, or
// delete, and of the account that started it, count. Main thread only.
//
// Callers (the home screen, the basic settings, the love records):
//   auto uploader = THHomeImageUploader::shareUploader();
//   uploader->setEditDelegate(me);
//   uploader->addTwynImageWithUseCamera(/*camera*/ false, THHomeImageUploader::kTypeCover);
//   uploader->deleteImage();

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/photos/edit/THImageEditInstance.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/NotificationCenter.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

class SLTipView;
class THHomeImageUploader;

// The delegate's calls, each optional: responds() says which it takes.
class THHomeImageDelegate {
 public:
  enum class Call { AddSuccess, AddSuccessWithUrl, AddFail, DeleteSuccess, DeleteFail };
  virtual ~THHomeImageDelegate() = default;
  virtual bool responds(Call call) const {
    (void)call;
    return true;
  }
  virtual void addHomeImageSuccess(THHomeImageUploader& uploader) { (void)uploader; }
  // type: the picture kind; url: as the upload returned it.
  virtual void addHomeImageSuccessWithUploadType(THHomeImageUploader& uploader, int32_t type, const std::string& url) {
    (void)uploader, (void)type, (void)url;
  }
  virtual void addHomeImageFail(THHomeImageUploader& uploader) { (void)uploader; }
  virtual void deleteHomeImageSuccess(THHomeImageUploader& uploader) { (void)uploader; }
  virtual void deleteHomeImageFail(THHomeImageUploader& uploader) { (void)uploader; }
};

class THHomeImageUploader : public THSelectImageDelegate,
                            public SNSFileUploaderDelegate,
                            public std::enable_shared_from_this<THHomeImageUploader> {
 public:
  static constexpr int32_t kTypeCover = 0;
  static constexpr int32_t kTypePortrait = 1;
  static constexpr int32_t kUseTypeCover = 1;
  static constexpr int32_t kUseTypePortrait = 2;
  static constexpr const char* kLocalUrlSuffix = "800";
  static constexpr const char* kChangingTip = "正在修改图片";
  static constexpr const char* kChangedTip = "修改图片成功";
  static constexpr const char* kChangeFailedTip = "修改图片失败";
  static constexpr const char* kNoNetworkTip = "无网络，请检查您的网络";
  static constexpr const char* kDeletingTip = "正在删除图片";
  static constexpr const char* kDeletedTip = "删除图片成功";
  static constexpr const char* kDeleteFailedTip = "删除图片失败";

  static std::shared_ptr<THHomeImageUploader> shareUploader();
  static void resetForTesting();
  ~THHomeImageUploader() override;

  // The host whose reachability decides whether an upload starts: the configured picture upload
  // host unless set (an empty value goes back to it).
  static std::string reachabilityProbeHost();
  static void setReachabilityProbeHost(std::optional<std::string> host);
  // The progress tip's text: " 已上传N%", N the truncated percentage, at most 100.
  static std::string progressText(float progress);

  // What starts an upload: SNSFileUploader's uploadImage unless set (tests stand in for the
  // uploader); answers the upload's index, or a negative value when nothing was queued.
  using UploadStarter = std::function<int32_t(const std::shared_ptr<platform::Image>& image, int32_t useType,
                                              const std::shared_ptr<SNSFileUploaderDelegate>& delegate)>;
  static void setUploadStarter(UploadStarter starter);

  std::shared_ptr<THHomeImageDelegate> editDelegate() const { return editDelegate_.lock(); }
  void setEditDelegate(std::weak_ptr<THHomeImageDelegate> d) { editDelegate_ = std::move(d); }
  int32_t homeImageType() const { return homeImageType_; }
  void setHomeImageType(int32_t v) { homeImageType_ = v; }
  const std::shared_ptr<platform::Image>& retImage() const { return retImage_; }
  const std::shared_ptr<SLTipView>& tipView() const { return tipView_; }
  const std::optional<std::string>& uploadImgUrl() const { return uploadImgUrl_; }
  // The index the uploader gave the running upload (0 when none runs).
  int64_t uploadIndex() const { return uploadIndex_; }

  void addTwynImageWithUseCamera(bool useCamera, int32_t homeImageType);
  void addHomeImage(bool camera, bool clip);
  void addImage(const std::shared_ptr<platform::Image>& image);
  void deleteImage();
  void handleNeedRelogin();

  // THSelectImageDelegate
  void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) override;
  void didCancelSelect(THImageEditInstance& flow) override;
  // SNSFileUploaderDelegate
  void uploadProgress(SNSFileUploader& uploader, float progress, int32_t uploadType, int64_t index) override;
  void successUpload(SNSFileUploader& uploader, const std::shared_ptr<THUploadInfoResp>& result, int32_t uploadType,
                     int64_t index) override;
  void failUpload(SNSFileUploader& uploader, const std::optional<SNSFileUploadError>& error, int64_t index) override;

  THHomeImageUploader();

 private:
  void closeTip();
  void showBusyTip(const std::string& text);
  static void showOutcomeTip(const std::string& text);
  void tell(THHomeImageDelegate::Call call, const std::string& url = {});
  void failAdd(bool dropImage);
  void registerCover(const std::string& url);
  // True (and the upload's tip closed) when the account, couple or store is no longer the upload's.
  bool answeredForAnotherAccount();

  std::weak_ptr<THHomeImageDelegate> editDelegate_;
  int32_t homeImageType_ = kTypeCover;
  std::shared_ptr<platform::Image> retImage_;
  std::shared_ptr<SLTipView> tipView_;
  std::optional<std::string> uploadImgUrl_;
  int64_t uploadIndex_ = 0;
  // The account, couple and store when the running upload started: its answer is theirs alone.
  THRequestOwner uploadOwner_;
  // Counts the operations started; a late answer of an earlier one leaves the running one alone.
  uint64_t operation_ = 0;
  platform::NotificationCenter::ObserverToken reloginToken_;
};
