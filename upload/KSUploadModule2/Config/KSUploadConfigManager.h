#pragma once
// The upload SDK's configuration graph (tuning values, server lists, app identity, account) and its
// singleton owner, kept in a keyed archive under the SDK's own path in the documents folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One address record of the server lists (only its dotted address matters here).
struct ConfigIpRecord {
  std::string ip;
  int port = 0;
  int protocol = 0;
  int carrierType = 0;
};

struct PhotoUploadConfig {
  int autoWiFi = 0, auto3G = 0, auto2G = 0;  // not archived
  std::vector<int> qualityLowArray;
  std::vector<int> qualityHighArray;
  std::vector<std::string> resolutionLowArray;
  std::vector<std::string> resolutionHighArray;
  std::string desc;
  int maxNum = 0;
  int connectTimeout = 0;
  int dataTimeout = 0;
  int timeoutRetryCount = 0;
  int maxConcurrentNum = 0;
  int videoPartRetryCount = 0;
  int videoFileRetryCount = 0;
  int videoPartSize = 0;
  int videoPartConcurrentCount = 0;
  int albumMaxPhotoCount = 0;
  std::vector<int> uploadPort;
  int keepConnectionSeconds = 0;
  int reportLogSample = 0;
  int noRouteToHostIPRetryCount = 0;
  int noRouteToHostTimeoutSeconds = 0;
  int keepConnectionAlive = 0;
  int noRouteToHostAlwaysRetry = 0;
  int loadWebViewTimeoutSeconds = 0;
  int readBackupIpWithClientInfo = 0;
  int connectionMonitorTimes = 0;
  int timeOutFrequency = 0;
  int canLoadWebview = 0;

  // The values the manager gives a record it creates.
  static PhotoUploadConfig withDefaults();
};

struct PhotoSvrListConfig {
  std::optional<std::vector<ConfigIpRecord>> optimumIP1, optimumIP2, backupIP1, backupIP2;
  std::string photoURL1, photoURL2;
};

struct AppBasicInfo {
  std::string xua;
  std::string deviceInfo;
};

struct AppUserInfo {
  uint32_t CurUin = 0;
};

struct AppSettingInfo {
  int carrierType = 0;
};

struct AppConfigDict {
  int version = 0;
  std::shared_ptr<PhotoUploadConfig> photoUploadCfg;
  std::shared_ptr<PhotoSvrListConfig> photoSvrListCfg;
  std::shared_ptr<AppBasicInfo> appBasicInfo;
  std::shared_ptr<AppUserInfo> appUserInfo;
  std::shared_ptr<AppSettingInfo> appSettingInfo;
};

// Receives every log line of the SDK: level 0 errors, 2 information, 3 detail.
using UploadLogReceiver = std::function<void(int level, const std::string& message)>;

class KSUploadPacket;
struct KSUpIpInfo;

// What a request reports about one exchange: after each control reply only the time since the
// control request went out; after each finished upload and each failed exchange also the code
// (0 for success), the message and the retries spent.
struct KSUploadRepInfo {
  double costTime = 0;  // milliseconds
  std::optional<int32_t> errCode;
  std::optional<std::string> msg;
  std::optional<int32_t> retryCnt;
};

// The app's receiver of usage reports. Called on the request's own thread.
class KSUploadReportDelegate {
 public:
  virtual ~KSUploadReportDelegate() = default;
  // ip: the candidate address in use (null when there is none).
  virtual void uploadRes(const KSUpIpInfo* ip, const KSUploadPacket& packet, const KSUploadRepInfo& info) = 0;
};

class KSUploadConfigManager {
 public:
  // The default upload host names (values of the deployment, changeable by setPhotoUrl1:Url2:).
  static constexpr const char* kDefaultPhotoURL1 = "upload1.twynhome.invalid";
  static constexpr const char* kDefaultPhotoURL2 = "upload2.twynhome.invalid";
  static constexpr const char* kConfigFileName = "kestrelApp.cfg";
  // Bound on the archive read back from disk.
  static constexpr size_t kMaxArchiveBytes = 1 << 20;
  // Unreadable archives kept aside at most.
  static constexpr int kMaxSetAsideCopies = 8;

  static KSUploadConfigManager& sharedInstance();
  // Drops the shared manager; the next sharedInstance() loads anew from the current sandbox.
  static void resetForTesting();
  // A manager over another folder (tests).
  explicit KSUploadConfigManager(std::string documentsFolder);

  // <documents>/kestrelApp.cfg; never taken from user defaults.
  std::string appConfigPath() const;
  AppConfigDict& appConfig() { return appConfig_; }

  void loadConfig();
  bool saveConfig();
  void removeConfig();
  void setAppConfig(std::optional<AppConfigDict> dict);
  void setAppBasicInfo(const AppBasicInfo* info);
  void setAppUserInfo(const AppUserInfo* info);

  // Throws std::invalid_argument("Invalid ip1 values"/"Invalid ip2 values").
  void setOptimumIp(const std::vector<ConfigIpRecord>* ip1, const std::vector<ConfigIpRecord>* ip2);
  void setBackupIp(const std::vector<ConfigIpRecord>* ip1, const std::vector<ConfigIpRecord>* ip2);
  void setPhotoUrl(const std::string& url1, const std::string& url2);
  void setUploadPorts(const std::vector<int64_t>& ports);
  void setConnectTimeout(unsigned value) { appConfig_.photoUploadCfg->connectTimeout = static_cast<int>(value); }
  void setDataTimeout(unsigned value) { appConfig_.photoUploadCfg->dataTimeout = static_cast<int>(value); }
  void setTimeoutRetryCount(unsigned value) { appConfig_.photoUploadCfg->timeoutRetryCount = static_cast<int>(value); }

  static bool isValidPorts(const std::vector<int64_t>& ports);
  static bool isValidIps(const std::vector<ConfigIpRecord>& ips);

  // SDK-wide log receiver and level.
  static void setLogDelegate(UploadLogReceiver receiver, int level);
  static void log(int level, const std::string& message);
  // Whether a line of that level would be written (callers skip formatting it otherwise).
  static bool logs(int level);

  // SDK-wide receiver of usage reports (not retained).
  static void setReportDelegate(std::weak_ptr<KSUploadReportDelegate> delegate);
  static std::shared_ptr<KSUploadReportDelegate> reportDelegate();

 private:
  std::string documents_;
  AppConfigDict appConfig_;
};

