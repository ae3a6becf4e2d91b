#pragma once
// The login SDK's shared platform information: device facts that login requests carry, the SDK's
// versions, the app's version numbers, and the SDK's local stores:
//   - the configuration file "Library/OrvoConf/orvo_config_file", a property list with "GUID",
//     "OrvoUserKsid", "OrvoUserPwdSig", "OrvoUserName", "OrvoSigTime" and "OrvoLastInfo";
//   - the ticket file "Library/OrvoConf/orvo_login_sig_file": a head ("OSIG", format 1, and how
//     the rest is kept: 0 plain, 1 under the TGTGT key, 2 under the built-in key) and the keyed
//     archive of the ticket dictionary, enciphered whenever the secure store holds a TGTGT key
//     entry: under its first 16 bytes, or under the built-in key when the entry is shorter;
//   - the secure item store "Ksid" with the TGTGT key and the ksid (SafeSingleItemWrapper).
// The folder is the owner's alone (0700) and the two files too (0600); every write replaces a
// file atomically. A configuration file that does not parse is set aside (".damaged") and made
// anew.
//
// Every SDK object that keeps it takes it with orvo_platform_info_acquire() when it is made and
// gives it back with orvo_platform_info_release() when it goes; the first acquire creates and
// loads the object and installs it as the current OrvoPlatformFacts, the last release forgets it
// (the next acquire loads the files again). The two run under one recursive lock. A holder keeps
// the object its acquire answered and gives back that one: a release counts only against the
// object it names, so once the shared object was forgotten (resetForTesting) and made anew, a
// late release by an earlier holder changes nothing and no holder loses the object it took. The
// first acquire also makes the SDK's error log the home of every log line, unless a sink is
// installed.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/SafeSingleItemWrapper.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemUserAppidSig.h"
#include "platform/foundation/Value.h"

class OrvoPlatformInfo : public OrvoPlatformFacts {
 public:
  static constexpr size_t kMaxAddresses = 32;
  static constexpr const char* kConfFolder = "Library/OrvoConf/";
  static constexpr const char* kConfigFileName = "orvo_config_file";
  static constexpr const char* kSigFileName = "orvo_login_sig_file";
  static constexpr const char* kKsidIdentifier = "Ksid";
  static constexpr uint32_t kBuildNumber = 1015;
  static constexpr uint32_t kBigVersion = 4;
  static constexpr size_t kMaxBundleTextLength = 32;

  // Sets the SDK's version texts (init).
  OrvoPlatformInfo();
  ~OrvoPlatformInfo() override;
  OrvoPlatformInfo(const OrvoPlatformInfo&) = delete;
  OrvoPlatformInfo& operator=(const OrvoPlatformInfo&) = delete;

  // Probes the device and loads the stores.
  void orvoPlatformDataInit();

  // Home/Library/OrvoConf/<name>, creating the folder when missing. A store takes its path when it
  // starts, to read its file: the writes asked before (OrvoStoreWriter) are made first.
  static std::string dataSafeFilePathWithName(const std::string& name);
  // 2 on Wi-Fi, else 1.
  static int32_t orvoNetState();
  // The cellular carrier's name, or "Unknown".
  static std::string orvoCrtCarrierName();

  // OrvoPlatformFacts.
  std::string osName() const override { return osName_; }
  std::string iosVer() const override { return iosVer_; }
  int32_t netState() const override { return orvoNetState(); }
  std::string crtCarrierName() const override { return orvoCrtCarrierName(); }
  std::string devType() const override { return devType_; }
  platform::Data guid() const override { return platform::Data(guid_.begin(), guid_.end()); }
  uint8_t cIsNew() const override { return cIsNew_; }
  uint8_t cIsGetGuid() const override { return cIsGetGuid_; }
  uint8_t cIsDiff() const override { return cIsDiff_; }
  std::optional<platform::Data> ksidForUser(const std::string& account) const override;
  bool setSigVailidateTime(uint32_t seconds, uint32_t sigType) override;
  uint32_t sigVailidateBySigType(uint32_t sigType) const override;

  // The configuration.
  std::optional<platform::Value> configObjectForKey(const std::string& key) const;
  void setConfigObject(const platform::Value& object, const std::string& key);
  bool setKsidToConfig(const platform::Data& ksid, const std::string& account);
  bool setSavePwdSigToConfig(const platform::Data& pwdSig, uint32_t uin);
  std::optional<platform::Data> pwdSigUser(uint32_t uin) const;
  void clearPwdSigUser(uint32_t uin);
  // Name account -> "%u" of its uin; an empty one is stored first when there is none.
  platform::Value nameDictionary();
  bool setNameToConfig(const std::string& name, uint32_t uin);
  void clearNameToUin(const std::string& name);
  bool resetLastLoginInfo();
  uint32_t lastLoginTime() const;
  std::optional<std::string> lastLoginSdkVer() const;
  std::optional<std::string> lastLoginAppVer() const;
  // Whether the object runs with a configuration (false only when a damaged file could not be
  // set aside).
  bool hasConfiguration() const { return orvoConfigDic_.has_value(); }

  // The secure item store.
  std::optional<platform::Data> tgtgtKeyFromKeyChain();
  bool setTgtgtKeyToKeyChain(const platform::Data& key);
  std::optional<platform::Data> ksidFromKeyChain() const;
  bool setKsidToKeyChain(const platform::Data& ksid);
  void resetKeyChain();

  // The app bundle's texts, cut to their last 32 characters.
  std::string appBundleShortVersionString() const;
  std::optional<std::string> appBundleVersion() const;
  std::optional<std::string> appMainBundleIndentify() const;

  // Device probes.
  std::string getDeviceVersion() const;
  std::optional<std::string> macaddress() const;
  void InitAddresses();
  void GetIPAddresses();
  void GetHWAddresses();
  void FreeAddresses();

  // The ticket file.
  void writeSigDataTofile();
  // The same, only when the tickets or the key that seals them differ from the last write asked.
  void writeSigDataTofileIfChanged();
  void printAllMemsig() const;
  // The ticket dictionary of a ticket file's content, read with the secure store's TGTGT entry;
  // none, with the log text of the failure, when it cannot be read.
  static std::optional<MemUserAppidSig::SigDictionary> sigDictionaryFromFile(
      platform::ByteView content, const std::optional<platform::Data>& tgtgtEntry, std::string* failure = nullptr);

  // The GUID in standard Base64 (24 characters).
  std::string guidForReport() const;

  // Read-only facts.
  const std::optional<std::string>& macAddr() const { return macAddr_; }
  const std::string& ipStr() const { return ipStr_; }
  uint32_t clientIp() const { return clientIp_; }
  int32_t nextAddr() const { return nextAddr_; }
  const std::array<std::optional<std::string>, kMaxAddresses>& if_names() const { return if_names_; }
  const std::array<std::optional<std::string>, kMaxAddresses>& ip_names() const { return ip_names_; }
  const std::array<std::optional<std::string>, kMaxAddresses>& hw_addrs() const { return hw_addrs_; }
  const std::array<uint32_t, kMaxAddresses>& ip_addrs() const { return ip_addrs_; }
  const std::string& filePath() const { return filePath_; }
  const std::string& sigFilePath() const { return sigFilePath_; }
  // The live ticket dictionary, changed in place by the facade.
  MemUserAppidSig::SigDictionary& sigDictionary() { return sigDictionary_; }
  const std::shared_ptr<RemortServerList>& stServerinfo() const { return stServerinfo_; }
  const std::string& orvoIosSdkVer() const { return orvoIosSdkVer_; }
  const std::string& orvoBuildTime() const { return orvoBuildTime_; }
  uint32_t orvoBigVer() const { return orvoBigVer_; }
  SafeSingleItemWrapper* ksidWrapper() const { return ksidWrapper_.get(); }

  // Read-write.
  std::shared_ptr<MemSig> deviceSig() const;
  void setDeviceSig(std::shared_ptr<MemSig> sig);
  uint32_t dwMyVer() const { return dwMyVer_; }
  void setDwMyVer(uint32_t value) { dwMyVer_ = value; }
  uint32_t dwMyPubNo() const { return dwMyPubNo_; }
  void setDwMyPubNo(uint32_t value) { dwMyPubNo_ = value; }
  uint32_t dwMyClientType() const { return dwMyClientType_; }
  void setDwMyClientType(uint32_t value) { dwMyClientType_ = value; }

  // Forgets the shared object whatever its references (tests); their holders still keep it, and
  // their releases no longer count.
  static void resetForTesting();

 private:
  void loadConfiguration();
  void settleGuid(const platform::Data& candidate);
  void readSigFile();
  // Seals the archive under the entry's key (as writeSigDataTofile says) and asks for the file.
  void writeSigFile(platform::Data archive, std::optional<platform::Data> entry);
  // The inner dictionary of a configuration key (an empty one when missing).
  platform::Value innerDictionary(const char* key) const;
  std::optional<platform::Value> bundleInfo(const char* key) const;
  void writeConfiguration() const;

  std::optional<std::string> macAddr_;
  std::string ipStr_;
  uint32_t clientIp_ = 0;
  std::string devType_;
  std::string iosVer_;
  std::string osName_;
  std::array<std::optional<std::string>, kMaxAddresses> if_names_{};
  std::array<std::optional<std::string>, kMaxAddresses> ip_names_{};
  std::array<std::optional<std::string>, kMaxAddresses> hw_addrs_{};
  std::array<uint32_t, kMaxAddresses> ip_addrs_{};
  int32_t nextAddr_ = 0;
  std::string filePath_;
  std::optional<platform::Value> orvoConfigDic_;
  std::array<uint8_t, 16> guid_{};
  uint8_t cIsNew_ = 0;
  uint8_t cIsDiff_ = 0;
  uint8_t cIsGetGuid_ = 0;
  std::unique_ptr<SafeSingleItemWrapper> ksidWrapper_;
  mutable std::mutex deviceSigMutex_;
  std::shared_ptr<MemSig> deviceSig_;
  std::atomic<uint32_t> dwMyVer_{0};
  std::atomic<uint32_t> dwMyPubNo_{0};
  std::atomic<uint32_t> dwMyClientType_{0};
  std::string sigFilePath_;
  MemUserAppidSig::SigDictionary sigDictionary_;
  // What the last ticket file asked for was made of: the tickets' archive and the key entry.
  std::optional<std::pair<platform::Data, std::optional<platform::Data>>> lastSigFile_;
  std::shared_ptr<RemortServerList> stServerinfo_;
  std::string orvoIosSdkVer_;
  std::string orvoBuildTime_;
  uint32_t orvoBigVer_ = 0;
};

// Takes a reference to the shared object, creating and loading it on the first call, and answers
// the object: the holder keeps it, and gives it back with orvo_platform_info_release().
std::shared_ptr<OrvoPlatformInfo> orvo_platform_info_acquire();
// Gives back a reference to the object acquired; the last one forgets it. An object that is no
// longer the shared one (forgotten by a reset since) has no references to give back: nothing changes.
void orvo_platform_info_release(const std::shared_ptr<OrvoPlatformInfo>& acquired);
// The shared object while it is held, else none.
std::shared_ptr<OrvoPlatformInfo> orvo_platform_info_shared();
