#pragma once
// AnaModel: the SDK's one record of facts about the app, the device and the user. Filled at
// construction (bundle and system facts), in the background right after (launch counters, device
// ids, carrier) and on demand by the crash reporter (locale, disk size, addresses). Texts that
// were never set are absent.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#define ANA_MODEL_FIELD(Type, name, Name, init) \
 public:                                        \
  Type name() const {                           \
    std::lock_guard lock_(fieldsMutex_);        \
    return name##_;                             \
  }                                             \
  void set##Name(Type value) {                  \
    std::lock_guard lock_(fieldsMutex_);        \
    name##_ = std::move(value);                 \
  }                                             \
                                                \
 private:                                       \
  Type name##_ = init;

class AnaModel {
 public:
  using Text = std::optional<std::string>;

  static constexpr const char* kSdkId = "corvane.lumo.analytics";
  static constexpr const char* kSdkVersion = "1.6.2";
  static constexpr const char* kOpenUdidKey = "ana_open_udid";
  static constexpr const char* kNotFirstUsageKey = "qpx_not_first_usage";
  static constexpr const char* kVersionHashKey = "ana_ver_hash";
  static constexpr const char* kStartCountKey = "ana_start_count";
  static constexpr const char* kVersionStartCountKey = "ana_ver_start";

  static std::shared_ptr<AnaModel> getDefualtAnaModel();
  // Forgets the model (the next call builds a new one). Waits for its background stage first.
  static void resetForTesting();

  AnaModel();

  // The lazy getters.
  std::string getOpenUdid();
  std::string getAPN();
  Text getUdidVendor();

  void initCollectData();
  void initialOtherProperties();
  bool isVersionChanged() const { return versionChanged_; }
  bool isFirstUsage();
  void saveAfterFirstUsage();
  int32_t getVersionHash();
  void saveVersionHash(int32_t hash);
  int32_t getStartCount();
  void saveStartCount(int32_t count);
  int32_t getVersionStartCount();
  void saveVersionStartCount(int32_t count);
  static std::string createOpenUdid();
  Text getAnaOpenUdid();
  void saveOpenUdid(const std::string& udid);
  // The leading integer of the user id (0 when there is none); also stored in uin.
  uint32_t getIntUin();

  // Adds to the time totals (milliseconds), under the model's lock.
  void addAppUseTime(int64_t ms);
  void addAppAvaTime(int64_t ms);

  ANA_MODEL_FIELD(Text, appId, AppId, std::nullopt)
  ANA_MODEL_FIELD(Text, appVersion, AppVersion, std::nullopt)
  ANA_MODEL_FIELD(Text, sdkId, SdkId, std::nullopt)
  ANA_MODEL_FIELD(Text, sdkVersion, SdkVersion, std::nullopt)
  ANA_MODEL_FIELD(Text, appVerbuild, AppVerbuild, std::nullopt)
  ANA_MODEL_FIELD(Text, reserved, Reserved, std::nullopt)
  ANA_MODEL_FIELD(Text, bundleId, BundleId, std::nullopt)
  ANA_MODEL_FIELD(int32_t, platformId, PlatformId, 0)
  ANA_MODEL_FIELD(Text, hardwareOs, HardwareOs, std::nullopt)
  ANA_MODEL_FIELD(Text, xua, Xua, std::nullopt)
  ANA_MODEL_FIELD(Text, guid, Guid, std::nullopt)
  ANA_MODEL_FIELD(Text, gatewayIP, GatewayIP, std::nullopt)
  ANA_MODEL_FIELD(int64_t, serverTimeDelta, ServerTimeDelta, 0)
  ANA_MODEL_FIELD(bool, gotServerTime, GotServerTime, false)
  ANA_MODEL_FIELD(Text, osVer, OsVer, std::nullopt)
  ANA_MODEL_FIELD(float, osVerFloat, OsVerFloat, 0)
  ANA_MODEL_FIELD(Text, apn, Apn, std::nullopt)
  ANA_MODEL_FIELD(Text, contact, Contact, std::nullopt)
  ANA_MODEL_FIELD(Text, executeable, Executeable, std::nullopt)
  ANA_MODEL_FIELD(uint32_t, uin, Uin, 0)
  ANA_MODEL_FIELD(int32_t, versionuuid, Versionuuid, 0)
  ANA_MODEL_FIELD(int32_t, versionhash, Versionhash, 0)
  ANA_MODEL_FIELD(bool, collectDataInited, CollectDataInited, false)
  ANA_MODEL_FIELD(Text, imsi, Imsi, std::nullopt)
  ANA_MODEL_FIELD(Text, limei, Limei, std::nullopt)
  ANA_MODEL_FIELD(Text, userDefinedId, UserDefinedId, std::nullopt)
  ANA_MODEL_FIELD(Text, hardwareModel, HardwareModel, std::nullopt)
  ANA_MODEL_FIELD(Text, country, Country, std::nullopt)
  ANA_MODEL_FIELD(Text, language, Language, std::nullopt)
  ANA_MODEL_FIELD(Text, sensor, Sensor, std::nullopt)
  ANA_MODEL_FIELD(int64_t, romSize, RomSize, 0)
  ANA_MODEL_FIELD(int64_t, ramSize, RamSize, 0)
  ANA_MODEL_FIELD(Text, cpuType, CpuType, std::nullopt)
  ANA_MODEL_FIELD(Text, resolution, Resolution, std::nullopt)
  ANA_MODEL_FIELD(Text, gpuType, GpuType, std::nullopt)
  ANA_MODEL_FIELD(Text, wifiMac, WifiMac, std::nullopt)
  ANA_MODEL_FIELD(Text, macadd, Macadd, std::nullopt)
  ANA_MODEL_FIELD(Text, channel_id, Channel_id, std::nullopt)
  ANA_MODEL_FIELD(Text, gameAppid, GameAppid, std::nullopt)
  ANA_MODEL_FIELD(Text, networkType, NetworkType, std::nullopt)
  ANA_MODEL_FIELD(bool, isnew, Isnew, false)
  ANA_MODEL_FIELD(Text, gps, Gps, std::nullopt)
  ANA_MODEL_FIELD(bool, isNewWithVer, IsNewWithVer, false)
  ANA_MODEL_FIELD(Text, openudid, Openudid, std::nullopt)
  ANA_MODEL_FIELD(int64_t, appUseTime, AppUseTime, 0)
  ANA_MODEL_FIELD(int64_t, appAvaTime, AppAvaTime, 0)
  ANA_MODEL_FIELD(int64_t, lastRecordTime, LastRecordTime, 0)
  ANA_MODEL_FIELD(int32_t, appStartCount, AppStartCount, 0)
  ANA_MODEL_FIELD(int32_t, appStartCountCurrVersion, AppStartCountCurrVersion, 0)
  ANA_MODEL_FIELD(Text, documentPath, DocumentPath, std::nullopt)
  ANA_MODEL_FIELD(Text, advUid, AdvUid, std::nullopt)
  ANA_MODEL_FIELD(Text, udidVendor, UdidVendor, std::nullopt)
  ANA_MODEL_FIELD(Text, deviceName, DeviceName, std::nullopt)

 public:
  // A stable 32-bit hash of a text (the version hash is only compared with what this code stored).
  static int32_t stringHash(const std::string& text);

 private:
  mutable std::mutex fieldsMutex_;
  std::recursive_mutex lazyMutex_;  // the lazy getters and the on-demand stage
  bool versionChanged_ = false;
  bool udidVendorRead_ = false;
};

#undef ANA_MODEL_FIELD
