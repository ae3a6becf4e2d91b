/*
 * Holds the service's in-memory configuration as one process-wide store that fills itself from the
 * cache table the first time it is asked for. The push time and the configuration cookie are read
 * and written straight through the table. Every other property lives in members guarded by mutex_
 * and reaches the table only through the update operations or dataToCache. Table reads and writes
 * happen outside mutex_: values are copied or swapped under the lock, and the table is touched
 * before or after it.
 */
#include "KynSDK/Configuration/DataStore.h"

#include <algorithm>

#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Immortal.h"

namespace {
// Guards creation and reset of the shared store.
std::mutex gDataStoreInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<DataStore>> gDataStoreInstanceHolder;
constinit std::shared_ptr<DataStore>& gDataStoreInstance = *gDataStoreInstanceHolder;
// The uin provider has its own lock, so installing it never waits on the store's instance lock.
std::mutex gUinMutex;
DataStore::CurrentUinProvider gUinProvider;
}  // namespace

// The cache is loaded while the instance lock is held, so a concurrent first caller waits and
// never receives an unfilled store.
std::shared_ptr<DataStore> DataStore::sharedInstance() {
  std::lock_guard lock(gDataStoreInstanceMutex);
  if (!gDataStoreInstance) {
    gDataStoreInstance = std::make_shared<DataStore>();
    gDataStoreInstance->dataFromCache();
  }
  return gDataStoreInstance;
}

void DataStore::resetForTesting() {
  std::lock_guard lock(gDataStoreInstanceMutex);
  gDataStoreInstance.reset();
}

void DataStore::setCurrentUinProvider(CurrentUinProvider provider) {
  std::lock_guard lock(gUinMutex);
  gUinProvider = std::move(provider);
}

DataStore::DataStore() = default;

// Each getter returns a copy taken under mutex_; each setter moves the new value in under the same
// lock.
#define KYN_STORE_PROPERTY(Type, getter, setter, member) \
  Type DataStore::getter() const {                       \
    std::lock_guard lock(mutex_);                        \
    return member;                                       \
  }                                                      \
  void DataStore::setter(Type v) {                       \
    std::lock_guard lock(mutex_);                        \
    member = std::move(v);                               \
  }
KYN_STORE_PROPERTY(std::optional<LogUploadList>, logUploadList, setLogUploadList, logUploadList_)
KYN_STORE_PROPERTY(std::shared_ptr<AppInfo>, appInfo, setAppInfo, appInfo_)
KYN_STORE_PROPERTY(std::optional<platform::Data>, uid, setUid, uid_)
KYN_STORE_PROPERTY(std::shared_ptr<LogCtrlInfo>, logCtrlInfo, setLogCtrlInfo, logCtrlInfo_)
KYN_STORE_PROPERTY(std::optional<std::string>, deviceToken, setDeviceToken, deviceToken_)
KYN_STORE_PROPERTY(std::optional<std::string>, deviceInfo, setDeviceInfo, deviceInfo_)
KYN_STORE_PROPERTY(bool, isAppBackground, setIsAppBackground, isAppBackground_)
KYN_STORE_PROPERTY(bool, isRegisterPush, setIsRegisterPush, isRegisterPush_)
KYN_STORE_PROPERTY(bool, isKynStop, setIsKynStop, isKynStop_)
#undef KYN_STORE_PROPERTY

std::shared_ptr<CommonParameter> DataStore::commonParm() const {
  std::lock_guard lock(mutex_);
  return commonParm_;
}

// A null parameter is replaced by a fresh CommonParameter, which keeps commonParm() from ever
// returning none.
void DataStore::setCommonParm(std::shared_ptr<CommonParameter> parameter) {
  std::lock_guard lock(mutex_);
  commonParm_ = parameter ? std::move(parameter) : std::make_shared<CommonParameter>();
}

// No store lock is taken here; the table alone serializes the push time.
uint32_t DataStore::pushTime() const {
  return table()->getPushTime();
}
void DataStore::setPushTime(uint32_t time) {
  table()->setPushTime(time);
}

// cookieLock_ orders cookie reads and writes against each other only, not against the properties
// under mutex_.
std::optional<std::string> DataStore::configCookie() const {
  std::lock_guard lock(cookieLock_);
  return table()->getConfigCookie();
}

void DataStore::setConfigCookie(std::optional<std::string> cookie) {
  std::lock_guard lock(cookieLock_);
  table()->setConfigCookie(cookie);
}

// Everything is read from the table first, and the members are swapped in under one lock at the
// end, so readers see either all old or all new values.
void DataStore::dataFromCache() {
  auto t = table();
  auto uid = t->getUid();
  auto appInfo = t->getAppInfo();
  auto logCtrlInfo = t->getLogCtrlInfo();
  auto uploadList = t->getLogUploadList();
  auto commonParm = t->getCommonParm();
  auto deviceToken = t->getDeviceToken();
  auto deviceInfo = t->getDeviceInfo();
  // The defaults below apply only when the table holds no common parameters at all, not to single
  // missing fields.
  if (!commonParm) {
    commonParm = std::make_shared<CommonParameter>();
    commonParm->setSendTimeout(20);
    commonParm->setRecvTimeout(20);
    commonParm->setLogCacheTime(7);
    commonParm->setMaxLogFileSize(6);
    commonParm->setConnectionCount(1);
    commonParm->setHeartbeatTime(180);
    commonParm->setRequestTimeout(60);
    commonParm->setMaxPacketSize(0xA00000);
    commonParm->setConnectTimeout(20);
    commonParm->setAccReportSamples(20);
    commonParm->setAccReportInterval(600);
    commonParm->setAccReportCount(50);
  }
  // A missing log control becomes an entry built from 0 and none, so logCtrlInfo() is never null
  // after loading.
  if (!logCtrlInfo) logCtrlInfo = std::make_shared<LogCtrlInfo>(0, std::nullopt);

  std::lock_guard lock(mutex_);
  uid_ = std::move(uid);
  appInfo_ = std::move(appInfo);
  logCtrlInfo_ = std::move(logCtrlInfo);
  logUploadList_ = std::move(uploadList);
  commonParm_ = std::move(commonParm);
  deviceToken_ = std::move(deviceToken);
  deviceInfo_ = std::move(deviceInfo);
}

void DataStore::dataToCache() {
  std::optional<platform::Data> uid;
  std::shared_ptr<AppInfo> appInfo;
  std::shared_ptr<LogCtrlInfo> logCtrlInfo;
  std::optional<LogUploadList> uploadList;
  std::shared_ptr<CommonParameter> commonParm;
  std::optional<std::string> deviceToken;
  {
    // Snapshot under the lock, then write the table unlocked, so slow table writes never block the
    // accessors.
    std::lock_guard lock(mutex_);
    uid = uid_;
    appInfo = appInfo_;
    logCtrlInfo = logCtrlInfo_;
    uploadList = logUploadList_;
    commonParm = commonParm_;
    deviceToken = deviceToken_;
  }
  auto t = table();
  t->setUid(uid);
  t->setAppInfo(appInfo);
  t->setLogCtrlInfo(logCtrlInfo);
  t->setLogUploadList(uploadList);
  t->setCommonParm(commonParm);
  t->setDeviceToken(deviceToken);
}

// Updates memory first and then the table; the table write is not covered by mutex_.
void DataStore::updateUID(std::optional<platform::Data> uid) {
  setUid(uid);
  table()->setUid(uid);
}

void DataStore::updateLogCtrlInfo(std::shared_ptr<LogCtrlInfo> info) {
  setLogCtrlInfo(info);
  table()->setLogCtrlInfo(info);
}

void DataStore::updateCommonParm(std::shared_ptr<CommonParameter> parameter) {
  setCommonParm(parameter);
  // Stores commonParm() rather than the argument, so a null argument persists the substituted
  // default instead of null.
  table()->setCommonParm(commonParm());
}

void DataStore::updateLogUploadInfo(const std::shared_ptr<LogUploadInfo>& info, bool remove) {
  // A null order is ignored in both modes.
  if (!info) return;
  std::optional<LogUploadList> stored;
  {
    std::lock_guard lock(mutex_);
    if (remove) {
      if (!logUploadList_) {
        KYN_LOG(0, "Log upload list is empty.");
        return;
      }
      KYN_LOG(2, "remove one log upload");
      auto& list = *logUploadList_;
      // Removal compares pointers, so only the same object is removed; an equal copy stays in the
      // list.
      list.erase(std::remove(list.begin(), list.end(), info), list.end());
    } else {
      // Adding creates the list when none exists. Any entry with the same time is dropped first,
      // so adding orders of times 5, 7 and then another 5 leaves [7, new 5].
      if (!logUploadList_) logUploadList_.emplace();
      auto& list = *logUploadList_;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const std::shared_ptr<LogUploadInfo>& e) { return e->time() == info->time(); }),
                 list.end());
      KYN_LOG(2, "add one log upload");
      list.push_back(info);
    }
    // The list is copied under the lock and written to the table after it is released.
    stored = logUploadList_;
  }
  table()->setLogUploadList(stored);
}

uint64_t DataStore::getCurUin() const {
  CurrentUinProvider provider;
  {
    std::lock_guard lock(gUinMutex);
    provider = gUinProvider;
  }
  // The provider is copied and then called outside gUinMutex. Without a provider the uin is 0.
  return provider ? provider() : 0;
}
