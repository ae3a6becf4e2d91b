#pragma once
// DataStore: the network service's in-memory configuration: the app's identity, the device-info
// text, the server-issued user id, the push token and flags, the tunables (CommonParameter), the
// server log control and the pending log uploads. Loaded from the cache table when created;
// written back one by one (the update operations) or all at once (dataToCache).
//
// Every accessor is guarded by the store's lock, so the facade's writes and the request thread's
// reads never race; the push time and the configuration cookie go straight through the cache
// table.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Configuration/CacheTable.h"
#include "platform/foundation/Data.h"

class AppInfo;
class CommonParameter;
class LogCtrlInfo;
class LogUploadInfo;

class DataStore {
 public:
  // The uin of the logged-in account, asked of the login bridge (0 until one is installed).
  using CurrentUinProvider = std::function<uint64_t()>;

  static std::shared_ptr<DataStore> sharedInstance();
  static void resetForTesting();
  // The login bridge installs where the current uin comes from.
  static void setCurrentUinProvider(CurrentUinProvider provider);

  std::optional<LogUploadList> logUploadList() const;
  void setLogUploadList(std::optional<LogUploadList> list);
  std::shared_ptr<AppInfo> appInfo() const;
  void setAppInfo(std::shared_ptr<AppInfo> info);
  std::optional<platform::Data> uid() const;
  void setUid(std::optional<platform::Data> uid);
  std::shared_ptr<LogCtrlInfo> logCtrlInfo() const;
  void setLogCtrlInfo(std::shared_ptr<LogCtrlInfo> info);
  // Never none after creation.
  std::shared_ptr<CommonParameter> commonParm() const;
  void setCommonParm(std::shared_ptr<CommonParameter> parameter);
  std::optional<std::string> deviceToken() const;
  void setDeviceToken(std::optional<std::string> token);
  std::optional<std::string> deviceInfo() const;
  void setDeviceInfo(std::optional<std::string> info);
  uint32_t pushTime() const;
  void setPushTime(uint32_t time);
  std::optional<std::string> configCookie() const;
  void setConfigCookie(std::optional<std::string> cookie);
  bool isAppBackground() const;
  void setIsAppBackground(bool v);
  bool isRegisterPush() const;
  void setIsRegisterPush(bool v);
  bool isKynStop() const;
  void setIsKynStop(bool v);

  // Loads every persisted property from the cache table (fresh defaults when absent).
  void dataFromCache();
  // Stores uid, appInfo, logCtrlInfo, logUploadList, commonParm and deviceToken, in this order.
  void dataToCache();

  void updateUID(std::optional<platform::Data> uid);
  void updateLogCtrlInfo(std::shared_ptr<LogCtrlInfo> info);
  void updateCommonParm(std::shared_ptr<CommonParameter> parameter);
  // Adds (replacing any entry of the same time) or removes one upload order and stores the list.
  void updateLogUploadInfo(const std::shared_ptr<LogUploadInfo>& info, bool remove);

  uint64_t getCurUin() const;

  DataStore();

 private:
  std::shared_ptr<CacheTable> table() const { return CacheTable::sharedInstance(); }

  mutable std::recursive_mutex mutex_;
  mutable std::recursive_mutex cookieLock_;
  std::optional<LogUploadList> logUploadList_;
  std::shared_ptr<AppInfo> appInfo_;
  std::optional<platform::Data> uid_;
  std::shared_ptr<LogCtrlInfo> logCtrlInfo_;
  std::shared_ptr<CommonParameter> commonParm_;
  std::optional<std::string> deviceToken_;
  std::optional<std::string> deviceInfo_;
  bool isAppBackground_ = false;
  bool isRegisterPush_ = false;
  bool isKynStop_ = false;
};
