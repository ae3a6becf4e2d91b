/*
 * Decides when stored records should go up as one batch, builds that batch and settles its
 * outcome. onPersist asks checkMaxSizeWithStrategy whether the strategy and the stored count call
 * for a batch, then either notifies a size listener or calls doUpload. doUpload builds the request
 * through getUploadPkg and queues it on the network handler queue. finishWithResponse and
 * failWithResponse update the failure counters and the uploading flag and delete the sent records.
 * getUploadData and uploadFinishWithResult let a caller send the same batch itself, holding the
 * pending package between the two calls. All state sits in the shared instance under one recursive
 * mutex, because locked methods call other locking methods.
 */
#include "crashreport/mix/AnaMixDataUploader.h"

#include "crashreport/core/Analytics.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "crashreport/util/AnaErrorPopulator.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
// Guards only the creation and reset of the shared instance; the instance's own fields are guarded
// by its mutex_.
std::mutex gAnaMixDataUploaderInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaMixDataUploader>> gAnaMixDataUploaderInstanceHolder;
// Binds a plain reference to the pointer held in the immortal holder, so the code below can use it
// like an ordinary shared_ptr.
constinit std::shared_ptr<AnaMixDataUploader>& gAnaMixDataUploaderInstance = *gAnaMixDataUploaderInstanceHolder;

// Fills the request header from the default model. Missing app and SDK fields become empty
// strings, and missing optional fields keep the package's defaults.
std::shared_ptr<NSRequestPackage> requestWithModel(int32_t cmd, std::shared_ptr<platform::ValueObject> body) {
  auto model = AnaModel::getDefualtAnaModel();
  auto request = NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                                model->sdkId().value_or(""), model->sdkVersion().value_or(""), cmd,
                                                std::move(body));
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  return request;
}
}  // namespace

// The first call creates the instance, registers the handler class under kHandlerKey, and sets the
// batch size to 50 and the default upload URL. Later calls return that same instance.
std::shared_ptr<AnaMixDataUploader> AnaMixDataUploader::sharedInstance() {
  std::lock_guard lock(gAnaMixDataUploaderInstanceMutex);
  if (!gAnaMixDataUploaderInstance) {
    gAnaMixDataUploaderInstance = std::make_shared<AnaMixDataUploader>();
    // Registration runs only when an instance is created, so after resetForTesting the next call
    // registers the class again.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaMixDataUploader>(kHandlerKey);
    gAnaMixDataUploaderInstance->maxPkgSize_ = 50;
    gAnaMixDataUploaderInstance->uploadUrl_ = AnalyticsSettings::defaultUploadURL();
  }
  return gAnaMixDataUploaderInstance;
}

// The next sharedInstance call builds a fresh instance; callers that still hold the old pointer
// keep using it.
void AnaMixDataUploader::resetForTesting() {
  std::lock_guard lock(gAnaMixDataUploaderInstanceMutex);
  gAnaMixDataUploaderInstance.reset();
}

// The first registration for a type wins, and a duplicate is logged and rejected. A null module
// can be stored; getAllSupportedPersistTypes skips it.
bool AnaMixDataUploader::registMixUploadModule(int32_t type, const std::shared_ptr<AnaMixUploadModule>& module) {
  std::lock_guard lock(mutex_);
  if (modules_.count(type)) {
    TWYN_LOG_ERROR("ERROR: already regist type {} with key {}", "AnaMixUploadModule", type);
    return false;
  }
  modules_[type] = module;
  return true;
}

void AnaMixDataUploader::removeRegistUploadModule(int32_t type) {
  std::lock_guard lock(mutex_);
  if (!modules_.erase(type)) TWYN_LOG_ERROR("ERROR: don have regist key {}", type);
}

// Concatenates each module's persist types in ascending module-type order without removing
// duplicates. With no modules, the result is empty.
std::vector<int32_t> AnaMixDataUploader::getAllSupportedPersistTypes() const {
  std::lock_guard lock(mutex_);
  std::vector<int32_t> types;
  for (const auto& [type, module] : modules_) {
    if (!module) continue;
    auto own = module->getModuleUploadPersistTypes();
    types.insert(types.end(), own.begin(), own.end());
  }
  return types;
}

// Starts nothing while a batch is in flight or when the strategy check says no.
void AnaMixDataUploader::onPersist() {
  std::shared_ptr<AnaMixSizeListener> listener;
  {
    std::lock_guard lock(mutex_);
    if (isUploading_ || !checkMaxSizeWithStrategy()) return;
    // The listener is weak. If it has expired, the upload starts here. If it is alive, it is only
    // notified, after the lock is released so that no foreign code runs under the uploader's lock.
    listener = sizeListener_.lock();
    if (!listener) {
      doUpload();
      return;
    }
  }
  listener->reachMaxsize();
}

// isUploading_ is set before the batch is built so a concurrent caller gets false. It is cleared
// here only when nothing could be built; otherwise it stays set until a response hook calls
// setIsUploading(false).
bool AnaMixDataUploader::doUpload() {
  std::lock_guard lock(mutex_);
  if (isUploading_) return false;
  isUploading_ = true;
  // With cleanFirst_ set, the fetched records are deleted while the batch is built, and
  // finishWithResponse skips deleting them.
  auto request = getUploadPkg(kByteLimit, cleanFirst_);
  if (!request || !request->sBuffer) {
    isUploading_ = false;
    return false;
  }
  std::string url = uploadUrl_;
  // Only when exactly one module is registered can its own uploadUrl replace the shared URL.
  if (modules_.size() == 1) {
    if (auto own = modules_.begin()->second ? modules_.begin()->second->uploadUrl() : std::nullopt) url = *own;
  }
  auto order = AnaRequestDataPackage::initWithRequestPackage(request, 1, kHandlerKey, url);
  order->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
  return true;
}

// The record count and byte budget adapt to the network. For example, with maxPkgSize_ 50 and
// kByteLimit 30720, WLAN gives 100 records and 61440 bytes. Off WLAN, after four failures in a row
// (consecutiveFailures_ 3), they become 25 records and 15360 bytes. A maxPkgSize_ below 1 falls
// back to 50.
std::shared_ptr<NSRequestPackage> AnaMixDataUploader::getUploadPkg(int32_t byteLimit, bool cleanData) {
  std::lock_guard lock(mutex_);
  int32_t count = maxPkgSize_ < 1 ? 50 : maxPkgSize_;
  if (AnaNetworkUtil::activeWLAN()) {
    count *= 2;
    byteLimit *= 2;
  } else if (lastUploadFailed_ && consecutiveFailures_ > 2) {
    count /= 2;
    byteLimit /= 2;
  }
  auto types = getAllSupportedPersistTypes();
  // No supported persist types means no batch and no database query.
  if (types.empty()) return nullptr;
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  auto records = handler->getObjectsWithCountOfTypes(types, count, &error);
  // A fetch error discards the whole batch, even if some records came back.
  if (!records || error) return nullptr;
  // Records left out by the byte trim stay stored for a later batch.
  auto kept = doSizeProtect(*records, count, byteLimit);
  if (kept.empty()) return nullptr;
  if (modules_.empty()) {
    TWYN_LOG_ERROR("ERROR: mixUploadModules is nil, can not upload any");
    return nullptr;
  }
  auto package = std::make_shared<NSMixPackage>();
  package->addUploadElements(kept);
  // A failed delete is only logged and the batch is still returned, so those records stay in the
  // store.
  if (cleanData) {
    std::optional<AnalyticsError> deleteError;
    if (!handler->deleteObjects(kept, &deleteError)) {
      TWYN_LOG_ERROR("ERROR: got an err when clean fetched objects : {}",
                     deleteError ? deleteError->description : std::string());
    }
  }
  return requestWithModel(207, package);
}

// Keeps the longest prefix whose running encLength sum stays below maxByte. For example, with
// maxByte 30720 and lengths 20000, 10000 and 800, the sums are 20000 (kept), 30000 (kept) and
// 30800 (stop), so two records remain. A maxByte of zero or less keeps every record, and the count
// argument is not used.
std::vector<std::shared_ptr<AnalyticsPersistObject>> AnaMixDataUploader::doSizeProtect(
    const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records, int32_t, int32_t maxByte) const {
  if (maxByte <= 0) return records;
  std::vector<std::shared_ptr<AnalyticsPersistObject>> kept;
  int64_t sum = 0;
  for (const auto& record : records) {
    sum += record->encLength;
    if (sum >= maxByte) break;
    kept.push_back(record);
  }
  return kept;
}

// Deletes by record id the records the mix package's elements hold, skipping null elements. It
// fails when the body is not an NSMixPackage or holds no records.
bool AnaMixDataUploader::deleteUploadData(const std::shared_ptr<NSRequestPackage>& request) {
  auto package = request ? std::dynamic_pointer_cast<NSMixPackage>(request->sBuffer) : nullptr;
  if (!package) return false;
  auto elements = package->getUploadElements();
  if (elements.empty()) return false;
  std::vector<int32_t> ids;
  for (const auto& element : elements)
    if (element) ids.push_back(element->id);
  std::optional<AnalyticsError> error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByIds(ids, &error)) {
    TWYN_LOG_ERROR("ERROR: UPLOAD_ERR:reomve uploaded elements records in mix meet error {} ",
                   error ? error->description : std::string());
    return false;
  }
  return true;
}

// True when any record of a supported type is stored. With no types, it reports false without
// querying.
bool AnaMixDataUploader::checkHaveDataForUpload() {
  auto types = getAllSupportedPersistTypes();
  std::optional<AnalyticsError> error;
  int32_t count =
      types.empty() ? 0 : AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(types, &error);
  if (error) {
    TWYN_LOG_ERROR("ERROR: error when get data count in checkMixSizeForUpload {} ", error->description);
    return false;
  }
  return count > 0;
}

// WLAN halves the threshold, so a 50-record package size triggers at 25 stored records there.
bool AnaMixDataUploader::checkMixSizeForUpload() {
  int32_t threshold = maxPkgSize();
  if (AnaNetworkUtil::activeWLAN()) threshold /= 2;
  auto types = getAllSupportedPersistTypes();
  if (types.empty()) return false;
  std::optional<AnalyticsError> error;
  int32_t count = AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(types, &error);
  if (error) {
    TWYN_LOG_ERROR("ERROR: error when get data count in checkMixSizeForUpload {} ", error->description);
    return false;
  }
  return count > 0 && count >= threshold;
}

// With no local strategy, the value is treated as 3. A value of 0 always allows a batch, 1 and 3
// need the size check, and any other value blocks it.
bool AnaMixDataUploader::checkMaxSizeWithStrategy() {
  std::lock_guard lock(mutex_);
  auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  int32_t upload = strategy ? strategy->uploadStrategy() : 3;
  if (upload == 0) return true;
  if (upload == 1 || upload == 3) return checkMixSizeForUpload();
  return false;
}

// Values 0, 2 and 3 (or no strategy) start an upload whenever any supported record is stored.
bool AnaMixDataUploader::checkOnstartUploadWithStrategy() {
  auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  int32_t upload = strategy ? strategy->uploadStrategy() : 3;
  if (upload == 0 || upload == 2 || upload == 3) return checkHaveDataForUpload();
  return false;
}

// Calling again before uploadFinishWithResult rebuilds nothing: it returns the previous bytes and
// sets error code 8. With cleanNow, the records are deleted while the batch is built and the
// pending state is dropped at once, so no finish call is needed.
std::optional<platform::Data> AnaMixDataUploader::getUploadData(bool cleanNow, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  if (pendingPackage_ && pendingData_) {
    TWYN_LOG_ERROR(
        "ERROR: error getUploadData, you didnot clean data gotten last time, call uploadFinishWithResult first");
    AnaErrorPopulator::populateError(error, 8,
                                     "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult "
                                     "before another call of  getUploadData");
    return pendingData_;
  }
  auto package = getUploadPkg(kByteLimit, cleanNow);
  if (!package) return std::nullopt;
  pendingPackage_ = package;
  std::optional<AnalyticsError> wrapError;
  AnaUvoWrapHelper helper;
  auto bytes = helper.createReqData(*package, std::string("detail"), std::string("upload"), std::string("access"), 2, 1,
                                    AnalyticsSettings::defaultRequestKey(), &wrapError);
  if (!bytes) {
    std::string text = wrapError ? wrapError->description : std::string();
    TWYN_LOG_ERROR("ERROR: create uvo request protocol meet crash {}", text);
    AnaErrorPopulator::populateError(error, 8, "getUploadData meet crash " + text);
    // On a wrap failure, only the package is cleared, and pendingData_ keeps its earlier value.
    pendingPackage_.reset();
    return std::nullopt;
  }
  pendingData_ = bytes;
  if (cleanNow) {
    pendingPackage_.reset();
    pendingData_.reset();
  }
  return bytes;
}

// When accepted, the pending records are deleted by id. If that delete fails, the method returns
// false and keeps the pending state, so the next getUploadData returns the same bytes. When not
// accepted, the pending state is dropped and the records stay stored.
bool AnaMixDataUploader::uploadFinishWithResult(bool accepted, AnaErrorOut) {
  std::lock_guard lock(mutex_);
  if (accepted && pendingPackage_) {
    if (!deleteUploadData(pendingPackage_)) {
      TWYN_LOG_ERROR("ERROR: error in cleanUploadData");
      return false;
    }
  }
  pendingPackage_.reset();
  pendingData_.reset();
  return true;
}

// The first failure only sets the flag, and the counter grows from the second failure in a row:
// failures one to four leave it at 0, 1, 2 and 3.
void AnaMixDataUploader::countFailure() {
  std::lock_guard lock(mutex_);
  if (lastUploadFailed_) consecutiveFailures_++;
  lastUploadFailed_ = true;
}

// Acts on the shared instance's state, not on this object's fields. The uploading flag is cleared
// first, so every outcome frees the next batch. A null response is not counted as a failure, but a
// nonzero result is.
void AnaMixDataUploader::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  auto shared = sharedInstance();
  shared->setIsUploading(false);
  if (!response) {
    TWYN_LOG_ERROR("ERROR: AnaMixDataUploader failed with nil rsponse");
    return;
  }
  if (response->result != 0) {
    TWYN_LOG_ERROR("ERROR: AnaMixDataUploader failed with  error result code {} ",
                   std::string(1, static_cast<char>(response->result)));
    shared->countFailure();
    return;
  }
  // cleanFirst_ is read under the lock; the delete and strategy calls then run after the lock is
  // released.
  bool cleanFirst;
  {
    std::lock_guard lock(shared->mutex_);
    shared->lastUploadFailed_ = false;
    shared->consecutiveFailures_ = 0;
    cleanFirst = shared->cleanFirst_;
  }
  // When cleanFirst was set, the records were already deleted when the batch was built.
  if (!cleanFirst) {
    if (auto order = request()) shared->deleteUploadData(order->requestPackage);
  }
  processStrategy(response);
  for (const auto& module : Analytics::getDefualtAnalytics()->anaModules())
    if (module->moduleKey() == 2) module->executeFunction();
}

// A transport failure counts toward the failure streak just like a nonzero result does.
void AnaMixDataUploader::failWithResponse(const std::optional<AnalyticsError>& error) {
  auto shared = sharedInstance();
  shared->countFailure();
  shared->setIsUploading(false);
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnaMixDataUploader failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnaMixDataUploader failed with unkown eror");
  }
}

// Any non-null response counts as handled, but only command 304 carries strategy elements.
bool AnaMixDataUploader::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  if (response->cmd != 304) return true;
  if (auto package = std::dynamic_pointer_cast<NSMixPackage>(response->sBuffer)) processMixStrategy(package);
  return true;
}

// Passes only the entries typed 301 or 303 to the factory's processors. It returns false only for
// a null package or an empty map.
bool AnaMixDataUploader::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package) return false;
  auto map = package->mixMap();
  if (map.empty()) return false;
  for (const auto& [type, element] : map) {
    if (type != 301 && type != 303) continue;
    auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(type);
    if (!processer) {
      TWYN_LOG_ERROR("ERROR: error got strategyProcesser");
      continue;
    }
    processer->processStrategy(element);
  }
  return true;
}

void AnaMixDataUploader::setCleanFirst(bool clean) {
  std::lock_guard lock(mutex_);
  cleanFirst_ = clean;
}
void AnaMixDataUploader::setMaxSizeDataListener(std::weak_ptr<AnaMixSizeListener> listener) {
  std::lock_guard lock(mutex_);
  sizeListener_ = std::move(listener);
}
// A size outside 21 to 99 is ignored silently and the current value stays.
void AnaMixDataUploader::setMaxPkgSize(int32_t size) {
  if (size < 21 || size > 99) return;
  std::lock_guard lock(mutex_);
  maxPkgSize_ = size;
}
int32_t AnaMixDataUploader::maxPkgSize() const {
  std::lock_guard lock(mutex_);
  return maxPkgSize_;
}
std::string AnaMixDataUploader::uploadUrl() const {
  std::lock_guard lock(mutex_);
  return uploadUrl_;
}
void AnaMixDataUploader::setUploadUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  uploadUrl_ = url;
}
bool AnaMixDataUploader::isUploading() const {
  std::lock_guard lock(mutex_);
  return isUploading_;
}
void AnaMixDataUploader::setIsUploading(bool uploading) {
  std::lock_guard lock(mutex_);
  isUploading_ = uploading;
}
bool AnaMixDataUploader::lastUploadFailed() const {
  std::lock_guard lock(mutex_);
  return lastUploadFailed_;
}
int32_t AnaMixDataUploader::consecutiveFailures() const {
  std::lock_guard lock(mutex_);
  return consecutiveFailures_;
}
