/*
 * Builds the single shared record of app, device and user facts, and keeps the values that must
 * outlive a launch in the standard user defaults: device id, launch counters, version hash and
 * first-use flag. getDefualtAnaModel creates the model under a lock. Its constructor fills bundle
 * and system facts and compares a hash of the version texts with the stored one. A background task
 * then runs initialOtherProperties to update the launch counters and fill device ids and carrier
 * data, while initCollectData is a later, one-time stage run on demand. Field access goes through
 * fieldsMutex_, and the lazy getters and that stage serialize on the recursive lazyMutex_.
 */
#include "crashreport/model/AnaModel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/util/AnaBundleUtil.h"
#include "crashreport/util/AnaDeviceUtil.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gAnaModelInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaModel>> gAnaModelInstanceHolder;
// A reference into the holder, so the rest of the file reads and assigns the shared pointer
// directly; each access here holds gAnaModelInstanceMutex.
constinit std::shared_ptr<AnaModel>& gAnaModelInstance = *gAnaModelInstanceHolder;

platform::UserDefaults& anaModelDefaults() {
  return platform::UserDefaults::standardUserDefaults();
}

int32_t readCounter(const char* key) {
  // Counters are stored as doubles and truncated back to int32_t when read.
  return static_cast<int32_t>(anaModelDefaults().doubleForKey(key));
}

void saveCounter(const char* key, int32_t value) {
  // Zero is never written, so saving 0 leaves any earlier stored value in place, for example
  // saveVersionHash(0) when the hashes sum to 0.
  if (value == 0) return;
  anaModelDefaults().setDouble(static_cast<double>(value), key);
  anaModelDefaults().synchronize();
}

bool nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

std::shared_ptr<AnaModel> AnaModel::getDefualtAnaModel() {
  std::shared_ptr<AnaModel> model;
  {
    std::lock_guard lock(gAnaModelInstanceMutex);
    if (gAnaModelInstance) return gAnaModelInstance;
    gAnaModelInstance = std::make_shared<AnaModel>();
    model = gAnaModelInstance;
  }
  // Only the call that created the model queues the background stage, and it does so after the
  // lock is released; callers may get the model before its counters and device ids are filled.
  AnaBackgroundWork::async([model] { model->initialOtherProperties(); });
  return model;
}

void AnaModel::resetForTesting() {
  // Waiting first lets a queued initialOtherProperties finish its writes to the stored counters
  // before the model is forgotten and a new one reads them.
  AnaBackgroundWork::waitForIdle();
  std::lock_guard lock(gAnaModelInstanceMutex);
  gAnaModelInstance.reset();
}

int32_t AnaModel::stringHash(const std::string& text) {
  // FNV-1a, 32 bits.
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<int32_t>(hash);
}

AnaModel::AnaModel() {
  platformId_ = 2;
  sdkId_ = kSdkId;
  sdkVersion_ = kSdkVersion;

  // appId_ starts as the bundle id and is replaced by the app key when that is present.
  if (auto id = AnaBundleUtil::getBundleId()) {
    appId_ = *id;
    bundleId_ = *id;
  }
  if (auto version = AnaBundleUtil::getBundleVersion()) appVersion_ = *version;
  // An empty build id is ignored, so appVerbuild_ stays absent rather than empty.
  if (auto build = AnaBundleUtil::getXBPCIBuildUUID(); nonEmpty(build)) appVerbuild_ = *build;
  if (auto key = AnaBundleUtil::getQPXAppKey()) appId_ = *key;
  if (auto channel = AnaBundleUtil::getChannelId()) channel_id_ = *channel;
  // The executable name is cut to its first 16 characters.
  if (auto exe = AnaBundleUtil::getBundleExe()) executeable_ = exe->size() > 16 ? exe->substr(0, 16) : *exe;

  std::string systemVersion = platform::Device::systemVersion();
  // strtod reads only the leading number, so a version such as 4.2.1 becomes 4.2, and text with no
  // leading number gives 0.
  osVerFloat_ = static_cast<float>(std::strtod(systemVersion.c_str(), nullptr));
  std::string machine = AnaDeviceUtil::model();
  std::string osName = AnaDeviceUtil::getOSName();
  std::string osVersion = AnaDeviceUtil::getOSVersion();
  osVer_ = osVersion;
  // hardwareOs_ is unknown unless all three parts are present; otherwise it is the model, a
  // semicolon, then the OS name and version run together.
  if (machine.empty() || osName.empty() || osVersion.empty()) {
    hardwareOs_ = "unknown";
  } else {
    hardwareOs_ = machine + ";" + osName + osVersion;
  }
  if (!machine.empty()) hardwareModel_ = machine;

  gatewayIP_ = "unknown";
  xua_ = "10000";

  // Hashes are summed as unsigned values so overflow wraps instead of being undefined. The sum
  // covers the app version, the build id when present and the SDK version, so a change in any of
  // them changes versionuuid_, barring a collision.
  uint32_t sum = 0;
  if (appVersion_) sum += static_cast<uint32_t>(stringHash(*appVersion_));
  if (appVerbuild_) sum += static_cast<uint32_t>(stringHash(*appVerbuild_));
  sum += static_cast<uint32_t>(stringHash(kSdkVersion));
  versionuuid_ = static_cast<int32_t>(sum);
  versionhash_ = getVersionHash();
  // On a first launch nothing is stored, so versionhash_ is 0 and this is true unless the sum
  // itself is 0.
  versionChanged_ = versionuuid_ != versionhash_;
}

void AnaModel::initialOtherProperties() {
  int32_t storedHash = versionhash();
  // The new hash is saved only when it differs, so the next launch of the same version sees
  // versionChanged_ false.
  if (versionChanged_) saveVersionHash(versionuuid());
  // Example: with a stored count of 4 and a version count of 2, a launch of the same version gives
  // appStartCount 5 and appStartCountCurrVersion 3. After an upgrade the version count restarts at
  // 1. With no stored hash, the count continues from the in-memory value.
  if (storedHash != 0) {
    int32_t count = getStartCount() + 1;
    setAppStartCount(count);
    saveStartCount(count);
  } else {
    int32_t count = appStartCount() + 1;
    setAppStartCount(count);
    saveStartCount(count);
  }
  int32_t versionCount = (!versionChanged_ && storedHash != 0) ? getVersionStartCount() : 0;
  versionCount += 1;
  setAppStartCountCurrVersion(versionCount);
  saveVersionStartCount(versionCount);
  // Called for their side effect of filling openudid and apn; the returned texts are not used.
  getOpenUdid();
  getAPN();
  std::string code = AnaNetworkUtil::getIMSI();
  if (!code.empty()) setImsi(code);
  setDeviceName(AnaDeviceUtil::getDeviceName());
}

std::string AnaModel::getOpenUdid() {
  std::lock_guard lock(lazyMutex_);
  // Checks memory first, then the user defaults, and only then creates and persists a new id, so a
  // stored id stays the same across launches.
  if (auto current = openudid()) return *current;
  std::optional<std::string> stored = getAnaOpenUdid();
  if (!stored) {
    stored = createOpenUdid();
    saveOpenUdid(*stored);
  }
  setOpenudid(*stored);
  return *stored;
}

std::string AnaModel::getAPN() {
  std::lock_guard lock(lazyMutex_);
  if (auto current = apn()) return *current;
  std::string value = AnaNetworkUtil::getAPN();
  setApn(value);
  return value;
}

AnaModel::Text AnaModel::getUdidVendor() {
  std::lock_guard lock(lazyMutex_);
  // The platform has no vendor identifier; the device id of this SDK stands in for it.
  if (!udidVendorRead_) {
    // The flag is set before the read, so the vendor id is filled at most once; lazyMutex_ is
    // recursive, which lets getOpenUdid lock it again.
    udidVendorRead_ = true;
    setUdidVendor(getOpenUdid());
  }
  return udidVendor();
}

void AnaModel::initCollectData() {
  std::lock_guard lock(lazyMutex_);
  // Runs once per model: collectDataInited is set only at the end, and lazyMutex_ holds a second
  // caller until then.
  if (collectDataInited()) return;
  bool first = isFirstUsage();
  setIsnew(first);
  if (first) saveAfterFirstUsage();
  setIsNewWithVer(versionChanged_);
  std::string locale = platform::Calendar::defaultLocale();
  // Example: en_US gives language en and country US, en alone gives language en and no country,
  // and a trailing separator as in de- gives no country.
  size_t cut = locale.find_first_of("_-");
  if (!locale.empty()) setLanguage(locale.substr(0, cut));
  if (cut != std::string::npos && cut + 1 < locale.size()) setCountry(locale.substr(cut + 1));
  float total = AnaDeviceUtil::getTotalSpace();
  // Converts bytes to whole GiB, truncated: 64,000,000,000 bytes gives 59.
  if (total > 0) setRomSize(static_cast<int64_t>(total * (1.0f / 1024) * (1.0f / 1024) * (1.0f / 1024)));
  if (auto mac = AnaNetworkUtil::localWiFiMac()) setMacadd(*mac);
  // wifiMac holds the decimal text of the numeric address, while macadd keeps the text form when
  // one is available.
  setWifiMac(std::to_string(static_cast<long long>(AnaNetworkUtil::getWifiMacAddress())));
  setCollectDataInited(true);
}

bool AnaModel::isFirstUsage() {
  return !anaModelDefaults().boolForKey(kNotFirstUsageKey);
}

void AnaModel::saveAfterFirstUsage() {
  anaModelDefaults().setBool(true, kNotFirstUsageKey);
  anaModelDefaults().synchronize();
}

int32_t AnaModel::getVersionHash() {
  return readCounter(kVersionHashKey);
}
void AnaModel::saveVersionHash(int32_t hash) {
  saveCounter(kVersionHashKey, hash);
}
int32_t AnaModel::getStartCount() {
  return readCounter(kStartCountKey);
}
void AnaModel::saveStartCount(int32_t count) {
  saveCounter(kStartCountKey, count);
}
int32_t AnaModel::getVersionStartCount() {
  return readCounter(kVersionStartCountKey);
}
void AnaModel::saveVersionStartCount(int32_t count) {
  saveCounter(kVersionStartCountKey, count);
}

std::string AnaModel::createOpenUdid() {
  platform::Data bytes = platform::secureRandomBytes(16);
  // Sets the version-4 and variant bits of a random UUID, then prints the 16 bytes as 32 uppercase
  // hex digits with four hyphens; the 37-byte buffer leaves room for the terminating zero.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

AnaModel::Text AnaModel::getAnaOpenUdid() {
  return anaModelDefaults().stringForKey(kOpenUdidKey);
}

void AnaModel::saveOpenUdid(const std::string& udid) {
  anaModelDefaults().setObject(platform::Value(udid), kOpenUdidKey);
  anaModelDefaults().synchronize();
}

uint32_t AnaModel::getIntUin() {
  Text id = xua();
  uint32_t value = 0;
  if (id) {
    // Skips leading whitespace and reads decimal digits up to the first non-digit: the xua value
    // 10000 set by the constructor gives 10000, and an absent or non-numeric xua gives 0.
    size_t i = 0;
    while (i < id->size() && std::isspace(static_cast<unsigned char>((*id)[i]))) ++i;
    uint64_t number = 0;
    while (i < id->size() && std::isdigit(static_cast<unsigned char>((*id)[i]))) {
      number = number * 10 + static_cast<uint64_t>((*id)[i] - '0');
      if (number > UINT32_MAX) break;
      ++i;
    }
    value = static_cast<uint32_t>(number);
  }
  setUin(value);
  return value;
}

void AnaModel::addAppUseTime(int64_t ms) {
  std::lock_guard lock(fieldsMutex_);
  appUseTime_ += ms;
}

void AnaModel::addAppAvaTime(int64_t ms) {
  std::lock_guard lock(fieldsMutex_);
  appAvaTime_ += ms;
}
