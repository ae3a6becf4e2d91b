#include "app/loverecords/submit/THLoveRecordsSubmit.h"

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {

using platform::Value;

platform::Immortal<std::shared_ptr<THLoveRecordsSubmit>> gLoveRecordsSubmit;

// The uploader's delegate for one photo: answers go back to the queue with the generation of the
// record they belong to and the owner that handed the photo over. The queue is not kept alive by it.
class THLoveRecordsSubmitPhoto : public SNSFileUploaderDelegate {
 public:
  THLoveRecordsSubmitPhoto(std::weak_ptr<THLoveRecordsSubmit> queue, uint64_t generation)
      : queue_(std::move(queue)), generation_(generation), owner_(THRequestOwner::current()) {}
  void successUpload(SNSFileUploader&, const std::shared_ptr<THUploadInfoResp>& result, int32_t,
                     int64_t index) override {
    if (auto q = queue_.lock()) q->photoUploaded(generation_, owner_, result, index);
  }
  void failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>&, int64_t) override {
    if (auto q = queue_.lock()) q->photoFailed(generation_, owner_);
  }

 private:
  std::weak_ptr<THLoveRecordsSubmit> queue_;
  uint64_t generation_;
  THRequestOwner owner_;
};

bool loveRecordsSubmitFileExists(const std::optional<std::string>& path) {
  bool isDirectory = false;
  return path && !path->empty() && platform::FileManager::fileExists(*path, &isDirectory) && !isDirectory;
}

bool loveRecordsSubmitHasUrl(const THRecordImageInfoData& image) {
  return !image.imageUrl().value_or("").empty();
}

}  // namespace

std::shared_ptr<THLoveRecordsSubmit> THLoveRecordsSubmit::shareUploader() {
  if (!*gLoveRecordsSubmit) {
    *gLoveRecordsSubmit = std::make_shared<THLoveRecordsSubmit>();
    (*gLoveRecordsSubmit)->observeAccountChanges();
  }
  return *gLoveRecordsSubmit;
}

void THLoveRecordsSubmit::resetForTesting() {
  gLoveRecordsSubmit->reset();
}

THLoveRecordsSubmit::~THLoveRecordsSubmit() {
  if (fileTimer_) fileTimer_->invalidate();
  for (auto& [generation, write] : writes_) {
    if (write.timeout) write.timeout->invalidate();
  }
}

void THLoveRecordsSubmit::observeAccountChanges() {
  std::weak_ptr<THLoveRecordsSubmit> weak = weak_from_this();
  auto withdraw = [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->withdrawAll();
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  logoutObserver_ = center.addObserverForName(SNSLoginService::kLogoutNotification, Value(), withdraw);
  storeObserver_ = center.addObserverForName(SNSCoreData::kWillSwitchStoreNotification, Value(), withdraw);
}

void THLoveRecordsSubmit::withdrawAll() {
  targets_.clear();
  current_.reset();
  uploadImages_.clear();
  // Upload answers still to come carry an older generation and change nothing.
  ++generation_;
  if (fileTimer_) {
    fileTimer_->invalidate();
    fileTimer_.reset();
  }
  for (auto& [generation, write] : writes_) {
    if (write.timeout) write.timeout->invalidate();
  }
  writes_.clear();
}

std::string THLoveRecordsSubmit::getLimitLengthDesp(const std::optional<std::string>& text) {
  if (!text) return "";
  if (platform::Text::utf16Length(*text) <= kMaxDescriptionUnits) return *text;
  // Cut on a character boundary: a composed character that straddles the cut goes whole.
  int64_t cut = kCutDescriptionUnits;
  const platform::TextRange unit = platform::Text::composedCharacterAt(*text, cut);
  if (unit.location < cut && unit.location + unit.length > cut) cut = unit.location;
  return text->substr(0, platform::Text::utf8Offset(*text, cut)) + "\u2026";
}

void THLoveRecordsSubmit::addRecord(const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return;
  if (!record->contentInfo() && record->contentImages().empty()) return;
  targets_.push_back(record);
  sendNextTarget();
}

void THLoveRecordsSubmit::deleteRecord(const std::shared_ptr<THLoveRecord>& record) {
  if (!record) return;
  for (auto& [generation, write] : writes_) {
    if (write.record == record) write.withdrawn = true;
  }
  if (record == current_) {
    current_.reset();
    uploadImages_.clear();
    if (fileTimer_) {
      // Nothing is in flight while the files are awaited: the queue moves on at once.
      fileTimer_->invalidate();
      fileTimer_.reset();
      sendNextTarget();
    }
    return;
  }
  auto it = std::find(targets_.begin(), targets_.end(), record);
  if (it != targets_.end()) targets_.erase(it);
}

bool THLoveRecordsSubmit::ifRecordWithLocalIDinUploading(const std::optional<std::string>& localId) const {
  if (current_ && current_->localId() == localId) return true;
  return std::any_of(targets_.begin(), targets_.end(), [&](const auto& r) { return r->localId() == localId; });
}

std::vector<std::shared_ptr<THRecordImageInfoData>> THLoveRecordsSubmit::sortedImages(
    const std::shared_ptr<THLoveRecord>& r) const {
  return THLoveRecordDataBase::sharedDataBase()
      ->orderImageInfosInRecord(true, 0, r)
      .value_or(std::vector<std::shared_ptr<THRecordImageInfoData>>{});
}

void THLoveRecordsSubmit::sendNextTarget() {
  if (current_ || targets_.empty()) return;
  current_ = targets_.front();
  targets_.pop_front();
  ++generation_;
  uploadImages_.clear();
  auto images = sortedImages(current_);
  if (images.empty()) {
    sendRecordToCgiWithImageDics(std::nullopt);
    return;
  }
  const int32_t type = images.front()->imageType().value_or(0);
  if (type == THRecordImageInfoData::kImageTypePhoto) {
    if (allImagesUploadSuccess()) {
      sendCurrentHaveImagesRecord();
      return;
    }
    waitForFiles();
  } else if (type == THRecordImageInfoData::kImageTypeEmoji) {
    Value list = Value::emptyArray();
    list.push(pictureDictionary(*images.front(), true));
    sendRecordToCgiWithImageDics(list);
  } else {
    // Only photos and big emoji are composed: anything else cannot be sent and fails.
    recordFailed();
  }
}

bool THLoveRecordsSubmit::allImagesUploadSuccess() const {
  if (!current_) return false;
  auto images = current_->contentImages();
  return std::all_of(images.begin(), images.end(), [](const auto& i) { return loveRecordsSubmitHasUrl(*i); });
}

bool THLoveRecordsSubmit::allImageSaveFinished() const {
  if (!current_) return true;
  for (const auto& image : current_->contentImages()) {
    if (loveRecordsSubmitHasUrl(*image)) continue;
    if (!loveRecordsSubmitFileExists(image->imageLocalUrl())) return false;
  }
  return true;
}

void THLoveRecordsSubmit::waitForFiles() {
  if (allImageSaveFinished()) {
    startUploads();
    return;
  }
  fileWaitStart_ = platform::toSeconds(platform::Clock::now().time_since_epoch());
  std::weak_ptr<THLoveRecordsSubmit> weak = weak_from_this();
  fileTimer_ = platform::Timer::scheduledSeconds(kFileCheckSeconds, true, [weak] {
    auto self = weak.lock();
    if (!self || !self->fileTimer_) return;
    const double waited = platform::toSeconds(platform::Clock::now().time_since_epoch()) - self->fileWaitStart_;
    if (!self->allImageSaveFinished() && waited < kFileWaitSeconds) return;
    self->fileTimer_->invalidate();
    self->fileTimer_.reset();
    self->startUploads();
  });
}

void THLoveRecordsSubmit::startUploads() {
  if (!current_) return;
  uploadImages_.clear();
  bool missing = false;
  for (const auto& image : sortedImages(current_)) {
    if (loveRecordsSubmitHasUrl(*image)) continue;
    if (loveRecordsSubmitFileExists(image->imageLocalUrl())) {
      uploadImages_.push_back(image);
    } else {
      missing = true;
    }
  }
  // A photo whose file never appeared cannot be uploaded, and the record cannot be written
  // without it: the record fails and waits for a retry.
  if (missing || uploadImages_.empty()) {
    recordFailed();
    return;
  }
  uploadImageInCurrentRecord();
}

void THLoveRecordsSubmit::uploadImageInCurrentRecord() {
  if (uploadImages_.empty() || !current_) return;
  const auto& image = uploadImages_.front();
  if (!loveRecordsSubmitFileExists(image->imageLocalUrl())) {
    recordFailed();
    return;
  }
  auto probe = platform::Reachability::reachabilityWithHostName(kReachabilityHost);
  if (!probe || probe->currentReachabilityStatus() == platform::Reachability::Status::NotReachable) {
    recordFailed();
    return;
  }
  const int32_t useType = current_->type().value_or(0) == 0 ? kUseTypeDiary : kUseTypePhotos;
  auto delegate = std::make_shared<THLoveRecordsSubmitPhoto>(weak_from_this(), generation_);
  SNSFileUploader::sharedUploader()->uploadImageByPath(*image->imageLocalUrl(), 1, image->imageIndex().value_or(0),
                                                       useType, getLimitLengthDesp(current_->contentInfo()), delegate);
}

void THLoveRecordsSubmit::photoUploaded(uint64_t generation, const THRequestOwner& owner,
                                        const std::shared_ptr<THUploadInfoResp>& result, int64_t index) {
  if (!owner.isCurrent()) {
    // Handed over by an account, couple or store that is gone: the records of the queue are not
    // those of the owner of now, and nothing of the answer is kept or announced.
    if (generation == generation_) withdrawAll();
    return;
  }
  auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(result);
  if (!current_ || generation != generation_) {
    // The answer of a withdrawn record: the photo is in the album (the count changes), but
    // nothing of it is kept in any record; the queue moves on.
    if (picture && !picture->sUrl.value_or("").empty())
      platform::NotificationCenter::defaultCenter().postNotificationName(kImageUploadSuccessNotification);
    sendNextTarget();
    return;
  }
  // Without its address, album id or photo id the picture could not be written or deleted later.
  if (!picture || picture->sUrl.value_or("").empty() || picture->sAlbumId.value_or("").empty() ||
      picture->sPhotoId.value_or("").empty()) {
    recordFailed();
    return;
  }
  std::shared_ptr<THRecordImageInfoData> image;
  for (const auto& i : current_->contentImages()) {
    if (i->imageIndex().value_or(0) == index) {
      image = i;
      break;
    }
  }
  // The address is stored before anything else runs: the album has filed the photo, and a retry
  // after the app ends here must not upload it a second time.
  if (image) {
    image->setImageUrl(*picture->sUrl);
    image->setImageWidth(picture->iWidth);
    image->setImageHeight(picture->iHeight);
    image->setAlbumID(*picture->sAlbumId);
    image->setImageID(*picture->sPhotoId);
    THLoveRecordDataBase::sharedDataBase()->save();
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kImageUploadSuccessNotification);
  if (!uploadImages_.empty()) uploadImages_.erase(uploadImages_.begin());
  if (!current_) {
    sendNextTarget();
  } else if (!uploadImages_.empty()) {
    uploadImageInCurrentRecord();
  } else {
    sendCurrentHaveImagesRecord();
  }
}

void THLoveRecordsSubmit::photoFailed(uint64_t generation, const THRequestOwner& owner) {
  if (!owner.isCurrent()) {
    if (generation == generation_) withdrawAll();
    return;
  }
  if (!current_ || generation != generation_) {
    sendNextTarget();
    return;
  }
  recordFailed();
}

Value THLoveRecordsSubmit::pictureDictionary(const THRecordImageInfoData& image, bool emoji) const {
  Value d = Value::emptyDictionary();
  d.set("type", emoji ? "emoji" : "image");
  d.set("url", image.imageUrl().value_or(""));
  if (auto uin = THAccount::uin()) d.set("uin", *uin);
  d.set("height", std::to_string(image.imageHeight().value_or(0)));
  d.set("width", std::to_string(image.imageWidth().value_or(0)));
  if (emoji) {
    d.set("emojitype", std::to_string(image.emojiType().value_or(0)));
  } else {
    d.set("albumid", image.albumID().value_or(""));
    d.set("lloclist", image.imageID().value_or(""));
  }
  return d;
}

void THLoveRecordsSubmit::sendCurrentHaveImagesRecord() {
  Value list = Value::emptyArray();
  for (const auto& image : sortedImages(current_)) list.push(pictureDictionary(*image, false));
  sendRecordToCgiWithImageDics(list);
}

void THLoveRecordsSubmit::sendRecordToCgiWithImageDics(const std::optional<Value>& dics) {
  auto record = current_;
  if (!record) return;
  const uint64_t generation = generation_;
  std::weak_ptr<THLoveRecordsSubmit> weak = weak_from_this();
  // The write is followed before it is sent: a request that cannot go out is answered at once.
  PendingWrite& write = writes_[generation];
  write.record = record;
  write.timeout = platform::Timer::scheduledSeconds(kWriteTimeoutSeconds, false, [weak, generation] {
    if (auto self = weak.lock()) self->writeAnswered(generation, nullptr);
  });
  auto service = std::make_shared<THLoveRecordService>();
  auto request = service->addLoveRecordWithBlock(
      record, dics, [weak, generation](const std::shared_ptr<THLoveRecordServiceResponse>& r) {
        if (auto self = weak.lock()) self->writeAnswered(generation, r);
      });
  // A request refused at once has been answered already, and its write is gone.
  if (auto still = writes_.find(generation); still != writes_.end()) still->second.request = std::move(request);
}

void THLoveRecordsSubmit::writeAnswered(uint64_t generation, const std::shared_ptr<THLoveRecordServiceResponse>& r) {
  auto found = writes_.find(generation);
  // Answered or timed out already, or the account changed since: nothing to write into.
  if (found == writes_.end()) return;
  PendingWrite write = std::move(found->second);
  writes_.erase(found);
  if (write.timeout) write.timeout->invalidate();
  // No answer in time: the request is withdrawn, so that the server does not take it after the
  // record has been offered again. Its cancel answer finds the write gone.
  if (!r) THLoveRecordService::cancelRequest(write.request);
  std::optional<std::string> id;
  if (r && r->success()) {
    id = SNSConvertUtil::stringWithObject(r->sourceData()["id"]);
    if (id && (id->empty() || id->size() > THLoveRecordService::kMaxIdBytes)) id.reset();
  }
  if (write.withdrawn) {
    // Deleted here while it was being written: the copy the server just made goes as well.
    if (id) {
      auto service = std::make_shared<THLoveRecordService>();
      service->deleteLoveRecordWithID(id, [](const std::shared_ptr<THLoveRecordServiceResponse>&) {});
    }
    if (write.record == current_) {
      current_.reset();
      uploadImages_.clear();
    }
    sendNextTarget();
    return;
  }
  auto record = write.record;
  if (!id) {
    // Refused, lost, cancelled, or accepted without saying under which id: the record can be
    // neither found nor deleted on the server later, so it counts as failed and is offered again.
    record->setIfUploadFailed(1);
    postResult(0, record);
  } else {
    record->setRecordID(*id);
    const Value time = SNSConvertUtil::numberWithObject(r->sourceData()["time"]);
    if (!time.isNull() && time.doubleValue() >= 1 && time.doubleValue() <= THLoveRecordService::kMaxSeconds)
      record->setDate(platform::Date(time.doubleValue()));
    record->setIfSync(1);
    record->setIfUploadFailed(0);
    postResult(1, record);
  }
  THLoveRecordDataBase::sharedDataBase()->save();
  sendNextTarget();
}

void THLoveRecordsSubmit::recordFailed() {
  auto record = current_;
  if (!record) return;
  record->setIfUploadFailed(1);
  THLoveRecordDataBase::sharedDataBase()->save();
  postResult(0, record);
  sendNextTarget();
}

void THLoveRecordsSubmit::postResult(int32_t result, const std::shared_ptr<THLoveRecord>& record) {
  const bool stillCurrent = record && record == current_;
  Value object = Value::emptyDictionary();
  object.set(kResultKey, result);
  if (stillCurrent && record->localId()) object.set(kLocalIDKey, *record->localId());
  if (result == 1 && record) {
    Value files = Value::emptyArray();
    for (const auto& image : record->contentImages()) {
      if (auto local = image->imageLocalUrl()) files.push(*local);
    }
    object.set(kDeleteCacheFilesKey, files);
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kRecordResultNotification, object);
  if (stillCurrent) {
    current_.reset();
    uploadImages_.clear();
  }
}
