/*
 * Gathers device facts and keeps the SDK's two files under the home conf folder. The device facts
 * are OS, model, MAC, IPv4 records, carrier and network state. The first file is a property-list
 * configuration holding the GUID, ksids, password sigs, names, ticket validity times and the last
 * login record. The second is the ticket file, holding the archived sig dictionary, plain or
 * enciphered. orvo_platform_info_acquire creates one shared object, installs it as the current
 * OrvoPlatformFacts and runs orvoPlatformDataInit. That init reads addresses, then device facts,
 * then builds a GUID candidate, loads the configuration before settling the GUID, and finally
 * reads the ticket file. Acquisitions are counted, and the last release uninstalls and drops the
 * object. File writes are queued on OrvoStoreWriter.
 */
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoBase64.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Owner-only read and write for files, and owner-only access for the folder.
constexpr uint32_t kFilePermissions = 0600;
constexpr uint32_t kFolderPermissions = 0700;

// The ticket file's head: "OSIG", the format, and how the archive behind it is kept: plain,
// enciphered under the TGTGT key, or enciphered under the built-in key.
constexpr uint8_t kSigFileMagic[4] = {'O', 'S', 'I', 'G'};
constexpr uint8_t kSigFileFormat = 1;
constexpr uint8_t kSigFilePlain = 0;
constexpr uint8_t kSigFileUnderTgtgtKey = 1;
constexpr uint8_t kSigFileUnderBuiltInKey = 2;
// The head is 4 magic bytes, one format byte and one mode byte; the body follows at offset 6.
constexpr size_t kSigFileHeadLength = 6;

// Top-level configuration keys; every key except GUID holds an inner dictionary.
const char kKeyGuid[] = "GUID";
const char kKeyKsid[] = "OrvoUserKsid";
const char kKeyPwdSig[] = "OrvoUserPwdSig";
const char kKeyName[] = "OrvoUserName";
const char kKeySigTime[] = "OrvoSigTime";
const char kKeyLastInfo[] = "OrvoLastInfo";

// Guards gShared and gReferences.
std::recursive_mutex gLock;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<OrvoPlatformInfo>> gSharedHolder;
constinit std::shared_ptr<OrvoPlatformInfo>& gShared = *gSharedHolder;
// Counts the acquisitions of the current gShared only.
int gReferences = 0;

std::string uinKey(uint32_t value) {
  // Decimal text used as a dictionary key for both uins and sig types, e.g. 10001 becomes "10001".
  return std::to_string(value);
}

bool isKeyLength(const platform::Data& entry) {
  // An entry longer than the key length still qualifies; only its first kOrvoTeaKeyLength bytes
  // are used.
  return entry.size() >= static_cast<size_t>(kOrvoTeaKeyLength);
}

bool isUnavailableMac(const std::optional<std::string>& mac) {
  // macaddress yields 12 hex digits without separators, so an all-zero MAC arrives as
  // "000000000000".
  return !mac || mac->empty() || *mac == "0:0:0:0:0:0" || *mac == "000000000000";
}

}  // namespace

OrvoPlatformInfo::OrvoPlatformInfo() {
  orvoBuildTime_ = std::string(__DATE__) + " " + __TIME__;
  orvoIosSdkVer_ = "4.2.7." + std::to_string(kBuildNumber);
  orvoBigVer_ = kBigVersion;
  ORVO_LOG(0, "Build Version: {}", orvoIosSdkVer_);
  ORVO_LOG(0, "Build Time   : {}", orvoBuildTime_);
}

OrvoPlatformInfo::~OrvoPlatformInfo() {
  // Clears the address tables.
  FreeAddresses();
}

void OrvoPlatformInfo::orvoPlatformDataInit() {
  // GetIPAddresses appends at nextAddr_, and GetHWAddresses fills only the first nextAddr_ slots,
  // so the count must start at 0 and the two calls must run in this order.
  nextAddr_ = 0;
  ksidWrapper_ = std::make_unique<SafeSingleItemWrapper>(kKsidIdentifier);

  InitAddresses();
  GetIPAddresses();
  GetHWAddresses();

  iosVer_ = platform::Device::systemVersion();
  devType_ = getDeviceVersion();
  osName_ = platform::Device::systemName();
  ORVO_LOG(3, "IOS version {}", iosVer_);
  ORVO_LOG(3, "model {}", devType_);

  macAddr_ = macaddress();
  // Uses the second IPv4 record; with fewer than two records, the text is empty and the address is
  // 0.
  ipStr_ = ip_names_[1].value_or("");
  clientIp_ = ip_addrs_[1];
  ORVO_LOG(3, "mac :  {}", macAddr_.value_or(""));
  ORVO_LOG(3, "ip :  {}", ipStr_);

  // The candidate GUID: the MD5 of the MAC text, or random bytes without a usable MAC.
  platform::Data candidate(16);
  if (!isUnavailableMac(macAddr_)) {
    // cIsGetGuid_ is 1 for a MAC-derived candidate and 0 for a random one; settleGuid may raise it
    // to 1 when a stored GUID exists.
    cIsGetGuid_ = 1;
    orvo_md5(candidate.data(), reinterpret_cast<const uint8_t*>(macAddr_->data()),
             static_cast<int32_t>(macAddr_->size()));
  } else {
    cIsGetGuid_ = 0;
    orvo_random_key(candidate.data(), 16);
  }

  // The configuration must be loaded before settleGuid, which reads the stored GUID and may write
  // one.
  loadConfiguration();
  settleGuid(candidate);

  // readSigFile needs the TGTGT key entry from ksidWrapper_, created above.
  sigFilePath_ = dataSafeFilePathWithName(kSigFileName);
  readSigFile();
  // Memories of sealed answers an earlier version kept beside the tickets: nothing reads them.
  for (const char* name : {"orvo_taken_ticket_lists", "orvo_taken_transfer_payloads"}) {
    const std::string path = platform::Sandbox::libraryPath() + "/" + name;
    OrvoStoreWriter::shared().remove(path);
    OrvoStoreWriter::shared().remove(path + ".lock");
  }

  stServerinfo_ = std::make_shared<RemortServerList>();
}

void OrvoPlatformInfo::loadConfiguration() {
  filePath_ = dataSafeFilePathWithName(kConfigFileName);
  if (!platform::FileManager::fileExists(filePath_)) {
    // cIsNew_ is 1 only when no configuration file exists.
    cIsNew_ = 1;
    ORVO_LOG(3, "Can not find orvo_config file");
    orvoConfigDic_ = platform::Value::emptyDictionary();
    return;
  }
  cIsNew_ = 0;
  ORVO_LOG(3, "Has orvo_config file");
  auto dictionary = platform::PropertyList::readFromFile(filePath_);
  if (dictionary && dictionary->isDictionary()) {
    orvoConfigDic_ = std::move(*dictionary);
    return;
  }
  // A configuration that does not parse is set aside and made anew.
  std::string aside = filePath_ + ".damaged";
  // Any earlier ".damaged" copy is removed so that the move can take its name.
  platform::FileManager::removeItem(aside);
  std::string error;
  if (platform::FileManager::moveItem(filePath_, aside, &error)) {
    ORVO_LOG(2, "orvo_config file does not parse, set aside as {}", aside);
    orvoConfigDic_ = platform::Value::emptyDictionary();
  } else {
    ORVO_LOG(2, "orvo_config file does not parse and cannot be set aside: {}", error);
    // With no dictionary, every configuration read answers empty and every write is dropped, so
    // the unreadable file is never overwritten.
    orvoConfigDic_.reset();
  }
}

void OrvoPlatformInfo::settleGuid(const platform::Data& candidate) {
  auto stored = configObjectForKey(kKeyGuid);
  // A stored non-empty GUID always wins over the candidate. cIsDiff_ is 1 when the two differ, for
  // example after a MAC change or with a random candidate.
  if (stored && stored->isData() && !stored->data().empty()) {
    cIsGetGuid_ = 1;
    cIsDiff_ = stored->data() == candidate ? 0 : 1;
    const platform::Data& bytes = stored->data();
    // Stored data shorter than guid_ is zero-padded, and longer data is cut to its size.
    guid_.fill(0);
    std::memcpy(guid_.data(), bytes.data(), std::min(bytes.size(), guid_.size()));
    return;
  }
  // With no stored GUID, the candidate is stored and used. The write is dropped if the
  // configuration has no dictionary, so the next start makes a new candidate.
  setConfigObject(candidate, kKeyGuid);
  cIsDiff_ = 0;
  std::memcpy(guid_.data(), candidate.data(), guid_.size());
}

void OrvoPlatformInfo::readSigFile() {
  // Cleared first, so a missing or unreadable file leaves an empty dictionary.
  sigDictionary_.clear();
  if (!platform::FileManager::fileExists(sigFilePath_)) {
    ORVO_LOG(3, "Can not find orvo_login_sig file");
    return;
  }
  ORVO_LOG(3, "Has orvo_login_sig file");
  auto content = platform::FileManager::contentsAtPath(sigFilePath_);
  auto entry = tgtgtKeyFromKeyChain();
  std::string failure;
  auto dictionary = content ? sigDictionaryFromFile(*content, entry, &failure) : std::nullopt;
  if (!dictionary) {
    // The file stays as it is until the next write replaces it.
    ORVO_LOG(2, "{}", content ? failure : "sigData unarchive exception");
    return;
  }
  sigDictionary_ = std::move(*dictionary);
  printAllMemsig();
}

std::optional<MemUserAppidSig::SigDictionary> OrvoPlatformInfo::sigDictionaryFromFile(
    platform::ByteView content, const std::optional<platform::Data>& tgtgtEntry, std::string* failure) {
  // The reason is written only when the caller passed a place for it.
  auto fail = [failure](const char* why) -> std::optional<MemUserAppidSig::SigDictionary> {
    if (failure) *failure = why;
    return std::nullopt;
  };
  // Content shorter than the 6-byte head, with the wrong magic or with another format byte is
  // rejected before the mode is read.
  if (content.size() < kSigFileHeadLength || std::memcmp(content.data(), kSigFileMagic, sizeof kSigFileMagic) != 0 ||
      content[4] != kSigFileFormat) {
    return fail("sigData unarchive exception");
  }
  platform::ByteView body = content.subspan(kSigFileHeadLength);
  uint8_t mode = content[5];
  if (mode == kSigFilePlain) {
    auto dictionary = MemUserAppidSig::sigDictionaryFromArchive(body);
    if (!dictionary) return fail("sigData unarchive exception");
    return dictionary;
  }
  // Mode bytes other than 0, 1 and 2 are rejected.
  if (mode != kSigFileUnderTgtgtKey && mode != kSigFileUnderBuiltInKey) return fail("sigData unarchive exception");
  // The file says which key it was written under, whatever the store holds now.
  std::optional<platform::Data> plain;
  if (mode == kSigFileUnderBuiltInKey) {
    plain = lumoDecryptData(body, platform::dataFromString(OrvoSdkSettings::builtInKey()));
  } else if (tgtgtEntry && isKeyLength(*tgtgtEntry)) {
    plain = lumoDecryptData(body, platform::ByteView(*tgtgtEntry).first(kOrvoTeaKeyLength));
  }
  if (!plain) return fail("LumoDecrypt error");
  auto dictionary = MemUserAppidSig::sigDictionaryFromArchive(*plain);
  if (!dictionary) return fail("acTempBuff unarchive exception");
  return dictionary;
}

void OrvoPlatformInfo::writeSigDataTofileIfChanged() {
  platform::Data archive = MemUserAppidSig::archivedSigDictionary(sigDictionary_);
  auto entry = tgtgtKeyFromKeyChain();
  // Writes only when the archive or the key entry differs from the pair last passed to
  // writeSigFile.
  if (lastSigFile_ && lastSigFile_->first == archive && lastSigFile_->second == entry) return;
  writeSigFile(std::move(archive), std::move(entry));
}

void OrvoPlatformInfo::writeSigDataTofile() {
  // Writes without comparing with the last file.
  writeSigFile(MemUserAppidSig::archivedSigDictionary(sigDictionary_), tgtgtKeyFromKeyChain());
}

void OrvoPlatformInfo::writeSigFile(platform::Data archive, std::optional<platform::Data> entry) {
  // The pair is remembered before encryption.
  lastSigFile_.emplace(archive, entry);
  platform::Data file(std::begin(kSigFileMagic), std::end(kSigFileMagic));
  file.push_back(kSigFileFormat);
  // Mode 0 is used only without any entry; an entry shorter than the key length gives mode 2, so
  // reading it back needs no entry.
  if (entry) {
    // Under the TGTGT key's first 16 bytes, or the built-in key when the entry is shorter.
    bool own = isKeyLength(*entry);
    platform::Data key = own ? platform::Data(entry->begin(), entry->begin() + kOrvoTeaKeyLength)
                             : platform::dataFromString(OrvoSdkSettings::builtInKey());
    auto cipher = lumoEncryptData(archive, key);
    if (!cipher) {
      ORVO_LOG(2, "LumoEncrypt error");
      // On a failed encryption nothing is queued, and the file on disk stays as it was.
      return;
    }
    file.push_back(own ? kSigFileUnderTgtgtKey : kSigFileUnderBuiltInKey);
    platform::append(file, *cipher);
  } else {
    file.push_back(kSigFilePlain);
    platform::append(file, archive);
  }
  // Off the main thread, which takes the answers that bring tickets.
  OrvoStoreWriter::shared().write(sigFilePath_, std::move(file), kFilePermissions);
  printAllMemsig();
}

void OrvoPlatformInfo::printAllMemsig() const {
  for (const auto& [uin, account] : sigDictionary_) {
    if (account) account->printUserAndSig();
  }
}

std::string OrvoPlatformInfo::dataSafeFilePathWithName(const std::string& name) {
  // Pending queued writes are finished first, so a file read through the returned path reflects
  // them.
  OrvoStoreWriter::shared().waitForWrites();
  std::string folder = platform::Sandbox::pathInHome(kConfFolder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  bool isDirectory = false;
  // A missing folder, or a non-folder at that path, leads to a creation attempt; a failure is only
  // logged and the path is still returned.
  if (!platform::FileManager::fileExists(folder, &isDirectory) || !isDirectory) {
    std::string error;
    if (!platform::FileManager::createDirectory(folder, true, &error, kFolderPermissions)) {
      ORVO_LOG(3, "dataSafeFilePathWithName create Directory Failed {}", error);
    }
  }
  std::string path = folder + "/" + name;
  ORVO_LOG(3, "FilePath {}", path);
  return path;
}

int32_t OrvoPlatformInfo::orvoNetState() {
  // Returns 2 only for Wi-Fi; any other status returns 1, including no network at all.
  auto reachability = platform::Reachability::reachabilityForLocalWiFi();
  if (reachability->currentReachabilityStatus() == platform::Reachability::Status::ReachableViaWiFi) {
    ORVO_LOG(3, "Netstat......   WIFI");
    return 2;
  }
  ORVO_LOG(3, "Netstat......   3G");
  return 1;
}

std::string OrvoPlatformInfo::orvoCrtCarrierName() {
  auto name = platform::Carrier::carrierName();
  // A missing or empty carrier name becomes "Unknown".
  if (!name || name->empty()) return "Unknown";
  return *name;
}

// ---- configuration ----

std::optional<platform::Value> OrvoPlatformInfo::configObjectForKey(const std::string& key) const {
  if (!orvoConfigDic_) return std::nullopt;
  const platform::Value* value = orvoConfigDic_->find(key);
  if (!value) return std::nullopt;
  // Returns a copy, so a caller who edits it must store it back through setConfigObject.
  return *value;
}

void OrvoPlatformInfo::writeConfiguration() const {
  if (!orvoConfigDic_) return;
  // Written as an XML property list; it is skipped when there is no dictionary or the encoding
  // fails.
  auto bytes = platform::PropertyList::write(*orvoConfigDic_, platform::PropertyList::Format::XML);
  if (!bytes) return;
  OrvoStoreWriter::shared().write(filePath_, std::move(*bytes), kFilePermissions);
}

void OrvoPlatformInfo::setConfigObject(const platform::Value& object, const std::string& key) {
  if (!orvoConfigDic_) return;
  // Every set rewrites the whole configuration file.
  orvoConfigDic_->set(key, object);
  writeConfiguration();
}

platform::Value OrvoPlatformInfo::innerDictionary(const char* key) const {
  auto value = configObjectForKey(key);
  // A missing entry, or one that is not a dictionary, becomes empty, so the setters below replace
  // a wrong-typed entry.
  if (value && value->isDictionary()) return *value;
  return platform::Value::emptyDictionary();
}

bool OrvoPlatformInfo::setKsidToConfig(const platform::Data& ksid, const std::string& account) {
  platform::Value inner = innerDictionary(kKeyKsid);
  inner.set(account, ksid);
  setConfigObject(inner, kKeyKsid);
  return true;
}

std::optional<platform::Data> OrvoPlatformInfo::ksidForUser(const std::string& account) const {
  // The per-account ksid in the configuration comes first; otherwise the single ksid in the secure
  // store answers, whatever the account.
  auto inner = configObjectForKey(kKeyKsid);
  if (inner && inner->isDictionary()) {
    const platform::Value* ksid = inner->find(account);
    if (ksid && ksid->isData()) return ksid->data();
  }
  return ksidFromKeyChain();
}

bool OrvoPlatformInfo::setSavePwdSigToConfig(const platform::Data& pwdSig, uint32_t uin) {
  ORVO_LOG(4, "set save pwdSig to config {}  <{} bytes>", uin, pwdSig.size());
  platform::Value inner = innerDictionary(kKeyPwdSig);
  // Keyed by the uin's decimal text.
  inner.set(uinKey(uin), pwdSig);
  setConfigObject(inner, kKeyPwdSig);
  return true;
}

std::optional<platform::Data> OrvoPlatformInfo::pwdSigUser(uint32_t uin) const {
  auto inner = configObjectForKey(kKeyPwdSig);
  if (!inner || !inner->isDictionary()) return std::nullopt;
  const platform::Value* blob = inner->find(uinKey(uin));
  if (!blob || !blob->isData()) return std::nullopt;
  ORVO_LOG(4, "get save pwdSig from config {}  <{} bytes>", uin, blob->data().size());
  return blob->data();
}

void OrvoPlatformInfo::clearPwdSigUser(uint32_t uin) {
  auto inner = configObjectForKey(kKeyPwdSig);
  if (!inner || !inner->isDictionary()) return;
  // Erasing a key that is absent still rewrites the file.
  inner->erase(uinKey(uin));
  setConfigObject(*inner, kKeyPwdSig);
}

platform::Value OrvoPlatformInfo::nameDictionary() {
  auto inner = configObjectForKey(kKeyName);
  if (inner && inner->isDictionary()) return *inner;
  // Stores the empty dictionary so that the key exists afterwards.
  platform::Value created = platform::Value::emptyDictionary();
  setConfigObject(created, kKeyName);
  return created;
}

bool OrvoPlatformInfo::setNameToConfig(const std::string& name, uint32_t uin) {
  platform::Value inner = innerDictionary(kKeyName);
  // Maps the name to the uin as text, not as a number.
  inner.set(name, uinKey(uin));
  setConfigObject(inner, kKeyName);
  return true;
}

void OrvoPlatformInfo::clearNameToUin(const std::string& name) {
  auto inner = configObjectForKey(kKeyName);
  if (!inner || !inner->isDictionary()) return;
  inner->erase(name);
  setConfigObject(*inner, kKeyName);
}

bool OrvoPlatformInfo::setSigVailidateTime(uint32_t seconds, uint32_t sigType) {
  ORVO_LOG(3, "set sigType={}, time={}", sigType, seconds);
  platform::Value inner = innerDictionary(kKeySigTime);
  // Keyed by the sig type's decimal text.
  inner.set(uinKey(sigType), seconds);
  setConfigObject(inner, kKeySigTime);
  return true;
}

uint32_t OrvoPlatformInfo::sigVailidateBySigType(uint32_t sigType) const {
  auto inner = configObjectForKey(kKeySigTime);
  if (!inner || !inner->isDictionary()) return 0;
  const platform::Value* seconds = inner->find(uinKey(sigType));
  // Unknown sig types, or a missing table, give 0.
  return seconds ? seconds->unsignedIntValue() : 0;
}

bool OrvoPlatformInfo::resetLastLoginInfo() {
  // Replaces the whole record; the wall time is truncated to 32-bit seconds.
  platform::Value inner = platform::Value::emptyDictionary();
  inner.set("LoginTime", static_cast<uint32_t>(platform::Clock::wallTime()));
  inner.set("LoginSdkVer", orvoIosSdkVer_);
  inner.set("LoginAppVer", appBundleShortVersionString());
  setConfigObject(inner, kKeyLastInfo);
  return true;
}

uint32_t OrvoPlatformInfo::lastLoginTime() const {
  auto inner = configObjectForKey(kKeyLastInfo);
  if (!inner) return 0;
  const platform::Value* time = inner->find("LoginTime");
  return time ? time->unsignedIntValue() : 0;
}

std::optional<std::string> OrvoPlatformInfo::lastLoginSdkVer() const {
  auto inner = configObjectForKey(kKeyLastInfo);
  // With no record this gives an empty string; with a record that lacks a text value it gives
  // nothing.
  if (!inner) return std::string();
  const platform::Value* text = inner->find("LoginSdkVer");
  if (!text || !text->isString()) return std::nullopt;
  return text->string();
}

std::optional<std::string> OrvoPlatformInfo::lastLoginAppVer() const {
  auto inner = configObjectForKey(kKeyLastInfo);
  if (!inner) return std::string();
  const platform::Value* text = inner->find("LoginAppVer");
  if (!text || !text->isString()) return std::nullopt;
  return text->string();
}

// ---- secure item store ----

std::optional<platform::Data> OrvoPlatformInfo::tgtgtKeyFromKeyChain() {
  // Before orvoPlatformDataInit creates the wrapper, lookups answer nothing and stores return
  // false.
  if (!ksidWrapper_) return std::nullopt;
  // The TGTGT key and the ksid live in one secure item: the key under the account attribute, the
  // ksid under the value data attribute.
  return ksidWrapper_->safeObjectForKey(SafeSingleItemWrapper::kSecAttrAccount);
}

bool OrvoPlatformInfo::setTgtgtKeyToKeyChain(const platform::Data& key) {
  return ksidWrapper_ && ksidWrapper_->setSafeObject(key, SafeSingleItemWrapper::kSecAttrAccount);
}

std::optional<platform::Data> OrvoPlatformInfo::ksidFromKeyChain() const {
  if (!ksidWrapper_) return std::nullopt;
  return ksidWrapper_->safeObjectForKey(SafeSingleItemWrapper::kSecValueData);
}

bool OrvoPlatformInfo::setKsidToKeyChain(const platform::Data& ksid) {
  return ksidWrapper_ && ksidWrapper_->setSafeObject(ksid, SafeSingleItemWrapper::kSecValueData);
}

void OrvoPlatformInfo::resetKeyChain() {
  if (ksidWrapper_) ksidWrapper_->resetSafeKeychainItem();
}

// ---- bundle ----

std::optional<platform::Value> OrvoPlatformInfo::bundleInfo(const char* key) const {
  // Reads Info.plist again on every call; only string values count.
  auto path = platform::Sandbox::pathForResource("Info", "plist");
  if (!path) return std::nullopt;
  auto info = platform::PropertyList::readFromFile(*path);
  if (!info || !info->isDictionary()) return std::nullopt;
  const platform::Value* value = info->find(key);
  if (!value || !value->isString()) return std::nullopt;
  return *value;
}

std::optional<std::string> OrvoPlatformInfo::appBundleVersion() const {
  auto value = bundleInfo("CFBundleVersion");
  if (!value) return std::nullopt;
  return orvoUtf16Suffix(value->string(), kMaxBundleTextLength);
}

std::string OrvoPlatformInfo::appBundleShortVersionString() const {
  if (auto value = bundleInfo("CFBundleShortVersionString")) {
    return orvoUtf16Suffix(value->string(), kMaxBundleTextLength);
  }
  // Falls back from the short version to the bundle version, then to "default_1.0".
  return appBundleVersion().value_or("default_1.0");
}

std::optional<std::string> OrvoPlatformInfo::appMainBundleIndentify() const {
  auto value = bundleInfo("CFBundleIdentifier");
  if (!value) return std::nullopt;
  return orvoUtf16Suffix(value->string(), kMaxBundleTextLength);
}

// ---- device ----

std::string OrvoPlatformInfo::getDeviceVersion() const {
  static const std::pair<const char*, const char*> kModels[] = {
      {"iPad1,1", "iPad"},          {"iPad2,1", "iPad2"},           {"iPhone1,1", "iPhone 1G"},
      {"iPhone1,2", "iPhone 3G"},   {"iPhone2,1", "iPhone 3GS"},    {"iPhone3,1", "iPhone 4"},
      {"iPhone3,3", "iPhone 4"},    {"iPhone4,1", "iPhone 4S"},     {"iPod1,1", "iPod Touch 1G"},
      {"iPod2,1", "iPod Touch 2G"}, {"iPod3,1", "iPod Touch 3G"},   {"iPod4,1", "iPod Touch 4G"},
      {"i386", "iPhone Simulator"}, {"x86_64", "iPhone Simulator"},
  };
  std::string machine = platform::Device::machine();
  for (const auto& [identifier, model] : kModels) {
    // Known identifiers map to names; others return as they are, e.g. "iPhone5,1".
    if (machine == identifier) return model;
  }
  return machine;
}

std::optional<std::string> OrvoPlatformInfo::macaddress() const {
  // The phone's "en0"; a host without one offers its first interface with a hardware address.
  auto interfaces = platform::Device::interfaces();
  const platform::NetworkInterface* chosen = nullptr;
  for (const auto& interface : interfaces) {
    // If several en0 entries have 6-byte addresses, the last one wins.
    if (interface.name == "en0" && interface.linkAddress.size() == 6) chosen = &interface;
  }
  for (const auto& interface : interfaces) {
    if (chosen) break;
    // This fallback runs only when no en0 was chosen, and takes the first non-loopback interface
    // with 6 bytes.
    if (!interface.isLoopback() && interface.linkAddress.size() == 6) chosen = &interface;
  }
  if (!chosen) {
    std::printf("Error: if_nametoindex error/n");
    return std::nullopt;
  }
  const platform::Data& bytes = chosen->linkAddress;
  char text[13];
  // Uppercase hex without separators: 00:1a:2b:3c:4d:5e becomes "001A2B3C4D5E".
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return std::string(text);
}

void OrvoPlatformInfo::InitAddresses() {
  if_names_.fill(std::nullopt);
  ip_names_.fill(std::nullopt);
  hw_addrs_.fill(std::nullopt);
  ip_addrs_.fill(0);
}

void OrvoPlatformInfo::GetIPAddresses() {
  if_names_.fill(std::nullopt);
  ip_names_.fill(std::nullopt);
  ip_addrs_.fill(0);
  // One record per IPv4 address in the kernel's order; an interface counts once, by its first
  // address (aliases "name:n" count as their interface), and only while it is up.
  std::string lastName;
  for (const auto& interface : platform::Device::interfaces()) {
    for (const auto& address : interface.addresses) {
      // Only IPv4 entries with exactly 4 address bytes are counted.
      if (address.family != AF_INET || address.bytes.size() != 4) continue;
      std::string name = interface.name.substr(0, interface.name.find(':'));
      if (name == lastName) continue;
      // The name is recorded before the up check, so further consecutive addresses of a down
      // interface are skipped as well. Consecutive "en0" and "en0:1" give one record.
      lastName = name;
      if (!interface.isUp()) continue;
      // Records beyond kMaxAddresses are dropped without a log.
      if (nextAddr_ >= static_cast<int32_t>(kMaxAddresses)) continue;
      if_names_[nextAddr_] = name;
      ip_names_[nextAddr_] = address.text;
      uint32_t raw = 0;
      std::memcpy(&raw, address.bytes.data(), 4);  // network order in memory
      ip_addrs_[nextAddr_] = raw;
      ORVO_LOG(3, "if_names {}", name);
      ORVO_LOG(3, "ip_names {}", address.text);
      ++nextAddr_;
    }
  }
}

void OrvoPlatformInfo::GetHWAddresses() {
  hw_addrs_.fill(std::nullopt);
  for (const auto& interface : platform::Device::interfaces()) {
    if (interface.linkAddress.empty()) continue;
    std::string text = interface.linkAddressText();
    // Each interface with a link address takes the next empty slot among the first nextAddr_. With
    // two IPv4 records, the first two such interfaces fill slots 0 and 1.
    for (int32_t i = 0; i < nextAddr_ && i < static_cast<int32_t>(kMaxAddresses); ++i) {
      if (hw_addrs_[i]) continue;
      hw_addrs_[i] = text;
      ORVO_LOG(4, "Mac list info {}", text);
      break;
    }
  }
}

void OrvoPlatformInfo::FreeAddresses() {
  InitAddresses();
}

std::string OrvoPlatformInfo::guidForReport() const {
  char text[256];
  int32_t capacity = sizeof text;
  // capacity goes in as the buffer size and is used afterwards as the length of the encoded text.
  orvo_base64_encode(guid_.data(), static_cast<int32_t>(guid_.size()), text, &capacity);
  return std::string(text, static_cast<size_t>(capacity));
}

std::shared_ptr<MemSig> OrvoPlatformInfo::deviceSig() const {
  // Has its own mutex, separate from gLock.
  std::lock_guard lock(deviceSigMutex_);
  return deviceSig_;
}

void OrvoPlatformInfo::setDeviceSig(std::shared_ptr<MemSig> sig) {
  std::lock_guard lock(deviceSigMutex_);
  deviceSig_ = std::move(sig);
}

// ---- the shared object ----

void OrvoPlatformInfo::resetForTesting() {
  std::lock_guard lock(gLock);
  // Uninstalls the facts only if they are still this object. Zeroing the count makes releases of
  // earlier acquisitions no-ops.
  if (gShared && OrvoPlatformFacts::current() == gShared) OrvoPlatformFacts::setCurrent(nullptr);
  gShared.reset();
  gReferences = 0;
}

std::shared_ptr<OrvoPlatformInfo> orvo_platform_info_acquire() {
  std::lock_guard lock(gLock);
  if (gShared) {
    ++gReferences;
    return gShared;
  }
  // An error log sink is installed only if none is set.
  if (!OrvoLog::errorLogSink()) OrvoLog::setErrorLogSink(ErrorLogReport::singleton());
  auto info = std::make_shared<OrvoPlatformInfo>();
  gShared = info;
  gReferences = 1;
  // Installed before init, and init runs under gLock, so a concurrent acquire waits until the
  // object is ready.
  OrvoPlatformFacts::setCurrent(info);
  info->orvoPlatformDataInit();
  return info;
}

void orvo_platform_info_release(const std::shared_ptr<OrvoPlatformInfo>& acquired) {
  std::lock_guard lock(gLock);
  // The references counted are those of the shared object alone: one taken on an object that a
  // reset has forgotten since is not among them.
  if (!acquired || acquired != gShared || gReferences <= 0) return;
  // Two acquisitions need two releases: the count goes 2, 1, then 0, and only the last release
  // drops the object.
  if (--gReferences > 0) return;
  if (OrvoPlatformFacts::current() == gShared) OrvoPlatformFacts::setCurrent(nullptr);
  gShared.reset();
}

// Returns the object without counting a reference, and returns nothing before the first
// acquisition.
std::shared_ptr<OrvoPlatformInfo> orvo_platform_info_shared() {
  std::lock_guard lock(gLock);
  return gShared;
}
