/*
 * Changes the home cover or portrait from picture selection through upload to server registration,
 * and deletes the cover. addHomeImage hands selection to THImageEditInstance, whose didSelectImage
 * feeds addImage; addImage checks reachability, shows the busy tip and starts an upload whose
 * progress, success and failure callbacks count only when their index matches uploadIndex_. A
 * portrait ends at upload success, while a cover goes on to registerCover. The operation counter
 * and the account captured at the start let late answers of a superseded operation, or of another
 * account, change nothing; uploadOwner_ plays that role for the upload callbacks.
 */
#include "app/photos/homeimage/THHomeImageUploader.h"

#include <cmath>

#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/pairing/THLoveHouseInfoService.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"

namespace {

// Process-wide state: the shared uploader, a host override for the reachability probe (read and
// written only under homeImageProbeMutex), and an optional upload starter that takes the place of
// SNSFileUploader when set.
platform::Immortal<std::shared_ptr<THHomeImageUploader>> homeImageUploaderShared;
platform::Immortal<std::mutex> homeImageProbeMutex;
platform::Immortal<std::optional<std::string>> homeImageProbeHost;
platform::Immortal<THHomeImageUploader::UploadStarter> homeImageUploadStarter;

std::shared_ptr<platform::View> homeImageWindow() {
  auto app = platform::Application::sharedApplication();
  return app ? app->keyWindow() : nullptr;
}

}  // namespace

// Made on the first call and kept until resetForTesting, so every later call answers the same
// instance.
std::shared_ptr<THHomeImageUploader> THHomeImageUploader::shareUploader() {
  if (!*homeImageUploaderShared) *homeImageUploaderShared = std::make_shared<THHomeImageUploader>();
  return *homeImageUploaderShared;
}

void THHomeImageUploader::setUploadStarter(UploadStarter starter) {
  *homeImageUploadStarter = std::move(starter);
}

void THHomeImageUploader::resetForTesting() {
  homeImageUploaderShared->reset();
  *homeImageUploadStarter = nullptr;
  std::lock_guard<std::mutex> lock(*homeImageProbeMutex);
  homeImageProbeHost->reset();
}

// The lock covers only the read of the override; the fallback host is taken outside it, and an
// override holding an empty string counts as unset.
std::string THHomeImageUploader::reachabilityProbeHost() {
  {
    std::lock_guard<std::mutex> lock(*homeImageProbeMutex);
    if (*homeImageProbeHost && !(*homeImageProbeHost)->empty()) return **homeImageProbeHost;
  }
  return KSUpIpSource::domainName1();
}

void THHomeImageUploader::setReachabilityProbeHost(std::optional<std::string> host) {
  std::lock_guard<std::mutex> lock(*homeImageProbeMutex);
  *homeImageProbeHost = std::move(host);
}

// Truncation comes before the clamps: 0.456 gives 45.6, shown as 45%; 0.999 shows 99%; 1.2 gives
// 120, clamped to 100; a negative progress shows 0%.
std::string THHomeImageUploader::progressText(float progress) {
  double percent = std::trunc(static_cast<double>(progress) * 100.0);
  if (!(percent <= 100)) percent = 100;  // above 100, or not a number
  if (percent < 0) percent = 0;
  return " 已上传" + std::to_string(static_cast<int>(percent)) + "%";
}

// Relogin notifications close the busy tip; the block captures this as a raw pointer, and the
// token is reset in the destructor.
THHomeImageUploader::THHomeImageUploader() {
  reloginToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      SNSLoginService::kNeedReloginNotification, platform::Value(),
      [this](const platform::Notification&) { handleNeedRelogin(); });
}

THHomeImageUploader::~THHomeImageUploader() {
  reloginToken_.reset();
}

void THHomeImageUploader::closeTip() {
  if (tipView_) tipView_->close();
}

void THHomeImageUploader::showBusyTip(const std::string& text) {
  // A masked tip that never closes would block the window: the one before goes first.
  closeTip();
  tipView_ = SLTipView::create(text, true, homeImageWindow(), false);
  tipView_->setNeedsMask(true);
  tipView_->show();
}

void THHomeImageUploader::showOutcomeTip(const std::string& text) {
  SLTipView::create(text, false, homeImageWindow(), true)->show();
}

// Does nothing when the delegate is gone or does not take the call; url is passed on only by
// AddSuccessWithUrl.
void THHomeImageUploader::tell(THHomeImageDelegate::Call call, const std::string& url) {
  auto d = editDelegate_.lock();
  if (!d || !d->responds(call)) return;
  using Call = THHomeImageDelegate::Call;
  switch (call) {
    case Call::AddSuccess:
      d->addHomeImageSuccess(*this);
      break;
    case Call::AddSuccessWithUrl:
      d->addHomeImageSuccessWithUploadType(*this, homeImageType_, url);
      break;
    case Call::AddFail:
      d->addHomeImageFail(*this);
      break;
    case Call::DeleteSuccess:
      d->deleteHomeImageSuccess(*this);
      break;
    case Call::DeleteFail:
      d->deleteHomeImageFail(*this);
      break;
  }
}

void THHomeImageUploader::addTwynImageWithUseCamera(bool useCamera, int32_t homeImageType) {
  homeImageType_ = homeImageType;
  addHomeImage(useCamera, true);
}

// shared_from_this requires the uploader to be owned by a shared_ptr already, as shareUploader's
// instance is; the clip type is 0 for a cover and 1 for any other kind.
void THHomeImageUploader::addHomeImage(bool camera, bool clip) {
  auto flow = THImageEditInstance::shareInstance();
  flow->setSelectDelegate(std::weak_ptr<THSelectImageDelegate>(shared_from_this()));
  flow->setMIfHaveDiy(false);
  flow->setClipType(homeImageType_ != kTypeCover ? 1 : 0);
  flow->selectImage(camera, clip);
}

// dropImage is false only when no picture arrived at all.
void THHomeImageUploader::failAdd(bool dropImage) {
  closeTip();
  showOutcomeTip(kChangeFailedTip);
  if (dropImage) retImage_.reset();
  tell(THHomeImageDelegate::Call::AddFail);
}

// Bumping operation_ first makes any pending registration or delete answer stale, and resetting
// uploadIndex_ to 0 drops callbacks of an earlier upload until this one's index is known; the
// owner captured here is what answeredForAnotherAccount compares against.
void THHomeImageUploader::addImage(const std::shared_ptr<platform::Image>& image) {
  ++operation_;
  uploadIndex_ = 0;
  uploadOwner_ = THRequestOwner::current();
  if (!image) {
    failAdd(false);
    return;
  }
  // Without network no busy tip is shown and the picture is not dropped, unlike failAdd(true).
  auto probe = platform::Reachability::reachabilityWithHostName(reachabilityProbeHost());
  if (probe->currentReachabilityStatus() == platform::Reachability::Status::NotReachable) {
    closeTip();
    showOutcomeTip(kNoNetworkTip);
    tell(THHomeImageDelegate::Call::AddFail);
    return;
  }
  showBusyTip(kChangingTip);
  auto self = shared_from_this();
  // A portrait maps to kUseTypePortrait; every other kind, the cover included, maps to
  // kUseTypeCover.
  const int32_t useType = homeImageType_ == kTypePortrait ? kUseTypePortrait : kUseTypeCover;
  int32_t index = -1;
  if (*homeImageUploadStarter) {
    index = (*homeImageUploadStarter)(image, useType, self);
  } else {
    auto uploader = SNSFileUploader::sharedUploader();
    uploader->setMUploadDelegate(self);
    index = uploader->uploadImage(image, useType, "", self);
  }
  // A negative index means nothing was queued; failAdd closes the busy tip just shown.
  if (index < 0) {
    failAdd(true);
    return;
  }
  uploadIndex_ = index;
}

// retImage_ is set after addImage returns; registerCover later reads it to cache the picture's PNG
// data.
void THHomeImageUploader::didSelectImage(THImageEditInstance&, const std::shared_ptr<platform::Image>& image) {
  addImage(image);
  retImage_ = image;
}

void THHomeImageUploader::didCancelSelect(THImageEditInstance&) {
  retImage_.reset();
}

// An uploadIndex_ of 0 means no upload runs, so a callback carrying 0 is ignored as well.
void THHomeImageUploader::uploadProgress(SNSFileUploader&, float progress, int32_t, int64_t index) {
  if (index != uploadIndex_ || uploadIndex_ == 0) return;
  if (tipView_) tipView_->setMessage(progressText(progress));
}

bool THHomeImageUploader::answeredForAnotherAccount() {
  if (uploadOwner_.isCurrent()) return false;
  // Uploaded for the account, couple or store of before: its busy tip closes, nothing else
  // happens (the picture does not become the cover of the couple of now).
  closeTip();
  return true;
}

// uploadIndex_ is cleared before the owner check, so further callbacks of this upload are dropped
// whichever way the check goes.
void THHomeImageUploader::failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>&, int64_t index) {
  if (index != uploadIndex_ || uploadIndex_ == 0) return;
  uploadIndex_ = 0;
  if (answeredForAnotherAccount()) return;
  failAdd(true);
}

void THHomeImageUploader::successUpload(SNSFileUploader&, const std::shared_ptr<THUploadInfoResp>& result, int32_t,
                                        int64_t index) {
  if (index != uploadIndex_ || uploadIndex_ == 0) return;
  uploadIndex_ = 0;
  if (answeredForAnotherAccount()) return;
  // Only a picture response with a non-empty URL counts; anything else is a failed add that drops
  // the held picture.
  auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(result);
  if (!picture || !picture->sUrl || picture->sUrl->empty()) {
    failAdd(true);
    return;
  }
  const std::string url = *picture->sUrl;
  closeTip();
  showOutcomeTip(kChangedTip);
  uploadImgUrl_ = url;
  // A portrait is finished once uploaded, and the delegate hears success twice: the plain call,
  // then the one carrying the URL.
  if (homeImageType_ == kTypePortrait) {
    tell(THHomeImageDelegate::Call::AddSuccess);
    tell(THHomeImageDelegate::Call::AddSuccessWithUrl, url);
    return;
  }
  registerCover(url);
}

// The operation and account are captured now and compared when the answer arrives; the weak
// capture lets an answer come after the uploader is gone without keeping it alive.
void THHomeImageUploader::registerCover(const std::string& url) {
  const uint64_t operation = operation_;
  const std::optional<std::string> account = THAccount::uin();
  std::weak_ptr<THHomeImageUploader> weak = shared_from_this();
  // Each request of the service answers its own block, once.
  THLoveHouseInfoService::sharedService()->setLoveHouseHeadImageWithBlock(
      url, true, [weak, operation, account, url](const auto& response) {
        auto self = weak.lock();
        if (!self) return;
        // The answer of an operation that is no longer the running one, or of another account's,
        // changes nothing: the home info is the running operation's and the account's own.
        if (operation != self->operation_ || account != THAccount::uin()) return;
        if (!response || response->code() != 0) {
          self->closeTip();
          // Withdrawn before its answer (a relogin, a logout): no failure to show or tell, and the
          // server may have taken the picture; the home info keeps what the server last said.
          if (response && response->cancelled()) return;
          showOutcomeTip(kChangeFailedTip);
          self->tell(THHomeImageDelegate::Call::AddFail);
          return;
        }
        // The local address is the uploaded URL with kLocalUrlSuffix appended ("pic" becomes
        // "pic800"); the home info and the resource cache both use it, so the cached picture sits
        // under the key the home info now names.
        const std::string local = url + kLocalUrlSuffix;
        if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->photoUrl = local;
        // Caching is skipped when no picture is held or it yields no PNG data; the home info has
        // already changed either way.
        if (self->retImage_) {
          if (auto png = self->retImage_->pngData()) SLResourceManager::sharedManager()->cacheData(*png, local);
        }
        self->closeTip();
        showOutcomeTip(kChangedTip);
        self->tell(THHomeImageDelegate::Call::AddSuccess);
        self->tell(THHomeImageDelegate::Call::AddSuccessWithUrl, url);
      });
}

// Deleting also bumps operation_ and clears uploadIndex_, so a running upload's callbacks and any
// pending cover registration are ignored from here on.
void THHomeImageUploader::deleteImage() {
  ++operation_;
  uploadIndex_ = 0;
  const uint64_t operation = operation_;
  const std::optional<std::string> account = THAccount::uin();
  showBusyTip(kDeletingTip);
  std::weak_ptr<THHomeImageUploader> weak = shared_from_this();
  THLoveHouseInfoService::sharedService()->setLoveHouseHeadImageWithBlock(
      std::nullopt, false, [weak, operation, account](const auto& response) {
        auto self = weak.lock();
        if (!self) return;
        // The answer of an operation no longer running changes nothing (the busy tip is the new
        // one's); one that comes under another account closes its tip and changes nothing else:
        // the home info and the caller are the signed-in account's.
        if (operation != self->operation_) return;
        self->closeTip();
        if (account != THAccount::uin()) return;
        // Withdrawn before its answer: not a failure (the server may have deleted it).
        if (response && response->cancelled()) return;
        if (!response || response->code() != 0) {
          self->tell(THHomeImageDelegate::Call::DeleteFail);
          showOutcomeTip(kDeleteFailedTip);
          return;
        }
        self->tell(THHomeImageDelegate::Call::DeleteSuccess);
        if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->photoUrl.reset();
        showOutcomeTip(kDeletedTip);
      });
}

// A relogin only closes the busy tip; answers still arriving are filtered by the operation, owner
// and account checks.
void THHomeImageUploader::handleNeedRelogin() {
  closeTip();
}
