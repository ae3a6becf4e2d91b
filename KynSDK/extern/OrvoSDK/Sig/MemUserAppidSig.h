#pragma once
// Everything held for one account: its profile and its ticket sets. Also seals and opens the
// account's remembered-password ticket. Archived under "userInfo" and "userSigList".
//
// Remembered-password ticket, plain form (big-endian): uin u32, appid u32, then the ticket name,
// the session key and the ticket bytes, each after a u16 length. It is only ever stored sealed
// with the chained TEA mode, under the caller's key (its first 16 bytes) or, when the caller's key
// is shorter, under the SDK's built-in key.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Sig/MemAppidSigManager.h"
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"

class MemUserAppidSig : public platform::Coding {
 public:
  static constexpr const char* kClassName = "MemUserAppidSig";
  // The in-memory form of the ticket file: uin text ("%u") to the account's tickets.
  using SigDictionary = std::map<std::string, std::shared_ptr<MemUserAppidSig>>;

  MemUserAppidSig();
  explicit MemUserAppidSig(platform::KeyedUnarchiver& coder);
  // The three numbers are not kept.
  static std::shared_ptr<MemUserAppidSig> initWithBasicInfo(uint32_t clientVer, uint32_t pubNo, uint32_t clientType);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  std::shared_ptr<MemSig> sigByAppid(uint32_t appid, const std::string& sigName) const;
  void removeSigByAppid(uint32_t appid);
  void setPriority(uint32_t priority, uint32_t validitySeconds, uint32_t appid);
  uint32_t topPriorityAppid() const;
  void setSig(const std::shared_ptr<MemSig>& sig);

  // Whether the app's tickets are expired, with the app's own validity (0: the server's).
  bool hasExpireByAppid(uint32_t appid, uint32_t appExpTime) const;
  // Whether a ticket type (its TLV tag) of the app is expired by the validity table.
  bool hasExpireBySigType(uint32_t sigType, uint32_t appid) const;

  void setUserUin(uint32_t uin) { userInfo_->setDwUserUin(uin); }
  uint32_t userUin() const { return userInfo_->dwUserUin(); }
  const std::shared_ptr<OrvoUserInfo>& userInfo() const { return userInfo_; }
  const std::shared_ptr<MemAppidSigManager>& userSigList() const { return userSigList_; }
  void printUserAndSig() const;

  // Appends the sealed remembered-password ticket of `sig` to `out`. False, with nothing
  // appended, when no key is given (the ticket is never stored unsealed) or a field is too long.
  bool encodeUserPwdSig(const MemSig& sig, const std::optional<platform::Data>& key, platform::Data& out) const;
  // Opens a sealed ticket into `pwdSig`: 0, or -1 when no key is given, the data does not open
  // under the key, it belongs to another account or app, or it is cut short. After -1 `pwdSig`
  // may be partly filled and must not be used.
  int32_t decodeUserPwdSigData(platform::ByteView data, uint32_t appid, const std::optional<platform::Data>& key,
                               MemSig& pwdSig) const;

  // Archiving of the whole ticket dictionary (the content of the ticket file before sealing).
  static void registerCodingClasses();
  static platform::Data archivedSigDictionary(const SigDictionary& dictionary);
  // Absent when the archive is malformed or its root is not a dictionary of accounts.
  static std::optional<SigDictionary> sigDictionaryFromArchive(platform::ByteView archive);

 private:
  std::shared_ptr<OrvoUserInfo> userInfo_ = std::make_shared<OrvoUserInfo>();
  std::shared_ptr<MemAppidSigManager> userSigList_ = std::make_shared<MemAppidSigManager>();
};
