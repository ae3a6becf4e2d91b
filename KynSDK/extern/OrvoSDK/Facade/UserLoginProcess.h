#pragma once
// One login run of the account SDK. The facade (OrvoSdk) owns exactly one and resets it between
// runs. The process owns the protocol engine and forwards the facade's requests to it, keeps the
// run's state and temporary values, forwards the engine's reports to the facade, and keeps the
// run's step records ("ping", "login", "exchg", "exchgD2"), which its ProcessLogReport stores
// and sends.
//
// Records: the current record (curLoginDic) and, while the current one belongs to the initial
// ping, a next record; each with its start time. A record's keys: "type", "oper", "ltype",
// "email", "start", "log" (its network steps), "uin", "app", "subapp", "applst", "tslen",
// "trlen", "used", "rst1", "rst2"; every value is a text except "log".
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Facade/OrvoCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Facade/ProcessLogReport.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoSelfCallBackProcotol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/ProcessCallback.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

class UserLoginProcess : public OrvoSelfCallBackProcotol,
                         public ProcessCallback,
                         public std::enable_shared_from_this<UserLoginProcess> {
 public:
  // initWithClientVer:andAppVer:andPubNo:andClientType:andDelegate: (the app version is not kept).
  static std::shared_ptr<UserLoginProcess> initWithClientVer(uint16_t clientVer, const std::string& appVer,
                                                             uint32_t pubNo, uint32_t clientType,
                                                             std::weak_ptr<OrvoSelfCallBackProcotol> delegate);
  UserLoginProcess();
  ~UserLoginProcess() override;
  UserLoginProcess(const UserLoginProcess&) = delete;
  UserLoginProcess& operator=(const UserLoginProcess&) = delete;

  // Resets the engine and drops the run's account, password and tickets; state 0, nothing in
  // flight. Appids, bitmap, flag and the records stay.
  void resetLoginProcess();

  // Step records.
  bool setProcessBegin(const std::string& name);
  bool setProcessBegin(const std::string& name, int32_t type, const std::optional<std::string>& account);
  bool setProcessEnd(const std::optional<std::string>& name, int16_t result);
  bool setProcessStep(const std::optional<std::string>& name, int16_t result);
  void reportLoginInfoWithSdk(const std::shared_ptr<OrvoSdkFacade>& sdk);
  int32_t uploadLog(const std::shared_ptr<OrvoSdkFacade>& sdk);

  // Engine calls that also write into the current record.
  void setPkgHeadUin(uint32_t uin);
  void setLoginAppid(uint32_t appid, uint32_t subAppid);
  void setOtherAppidList(const std::vector<uint32_t>& appids, uint32_t count, uint32_t bitmap);

  // Plain forwarders to the engine.
  int32_t loginWithPasswd(const std::shared_ptr<MemSig>& tgtgt) { return orvoProtocol_->loginWithPasswd(tgtgt); }
  int32_t checkPic() { return orvoProtocol_->checkPic(); }
  int32_t checkSmsCode() { return orvoProtocol_->checkSmsCode(); }
  int32_t refreshSmsCode() { return orvoProtocol_->refreshSmsCode(); }
  int32_t checkChallenge(uint32_t calUsedMs) { return orvoProtocol_->checkChallenge(calUsedMs); }
  int32_t refreshPic() { return orvoProtocol_->refreshPic(); }
  int32_t nameToUin() { return orvoProtocol_->nameToUin(); }
  int32_t exchangeSig(const std::shared_ptr<MemSig>& tgt) { return orvoProtocol_->exchangeSig(tgt); }
  int32_t exchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2) {
    return orvoProtocol_->exchangeSigByD2(tgt, d2);
  }
  int32_t pingServer() { return orvoProtocol_->pingServer(); }
  bool setServerIp(const std::optional<std::string>& host, uint16_t port) {
    return orvoProtocol_->setServerIp(host, port);
  }
  uint32_t pkgHeadUin() const { return orvoProtocol_->pkgHeadUin(); }
  int32_t connectToRemortServer() { return orvoProtocol_->connectToRemortServer(); }
  void disconnect() { orvoProtocol_->disconnect(); }
  bool genTGTGTbyPasswd(platform::ByteView passwdMd5, uint32_t uin, int32_t flag, MemSig* tgtgt) {
    return orvoProtocol_->genTGTGTbyPasswd(passwdMd5, uin, flag, tgtgt);
  }
  bool addBasicTlv(const std::shared_ptr<OrvoTlv>& tlv) { return orvoProtocol_->addBasicTlv(tlv); }
  std::shared_ptr<OrvoTlv> basicTlvByTag(uint16_t tag) const { return orvoProtocol_->basicTlvByTag(tag); }
  std::optional<OrvoProtocol::TlvList> sigTlvDictByTag(uint16_t tag) const {
    return orvoProtocol_->sigTlvDictByTag(tag);
  }
  bool hasPingServer() const { return orvoProtocol_->hasPingServer(); }
  const OrvoProtocol::SigTlvList& reslutSigTlvList() const { return orvoProtocol_->reslutSigTlvList(); }
  uint32_t serverTime() const { return orvoProtocol_->serverTime(); }

  // OrvoSelfCallBackProcotol: forwarded unchanged to the facade.
  void caculateChallenge() override;
  void protocolLoginSuccessSig(const platform::Value& sig, const platform::Value& baseInfo,
                               const platform::Value& passwdSig) override;
  void protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  void protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) override;
  void protocolShowPicture(const platform::Value& picture) override;
  void protocolInputSmsCode(uint32_t holdTime, uint32_t timeout, const std::optional<std::string>& phoneNo) override;
  // Sent by no part of the SDK; not answered by the facade.
  void protocolSmsCodeError(const std::string& msg);

  // ProcessCallback
  void networkInfo(const OrvoNetStepInfo& info) override;

  // The run.
  const std::string& tmpUserAccount() const { return tmpUserAccount_; }
  void setTmpUserAccount(std::string account) { tmpUserAccount_ = std::move(account); }
  const platform::Value& tmpUserPasswd() const { return tmpUserPasswd_; }
  void setTmpUserPasswd(platform::Value passwd) { tmpUserPasswd_ = std::move(passwd); }
  const std::shared_ptr<MemSig>& tmpTGTGT() const { return tmpTGTGT_; }
  void setTmpTGTGT(std::shared_ptr<MemSig> sig) { tmpTGTGT_ = std::move(sig); }
  bool hasNewTGTGT() const { return hasNewTGTGT_; }
  void setHasNewTGTGT(bool value) { hasNewTGTGT_ = value; }
  const std::shared_ptr<MemSig>& tmpTGT() const { return tmpTGT_; }
  void setTmpTGT(std::shared_ptr<MemSig> sig) { tmpTGT_ = std::move(sig); }
  const std::shared_ptr<MemSig>& tmpD2() const { return tmpD2_; }
  void setTmpD2(std::shared_ptr<MemSig> sig) { tmpD2_ = std::move(sig); }
  uint32_t dwTmpBitmap() const { return dwTmpBitmap_; }
  void setDwTmpBitmap(uint32_t value) { dwTmpBitmap_ = value; }
  uint32_t tmpflag() const { return tmpflag_; }
  void setTmpflag(uint32_t value) { tmpflag_ = value; }
  uint32_t dwTmpAppid() const { return dwTmpAppid_; }
  void setDwTmpAppid(uint32_t value) { dwTmpAppid_ = value; }
  uint32_t dwTmpSubAppid() const { return dwTmpSubAppid_; }
  void setDwTmpSubAppid(uint32_t value) { dwTmpSubAppid_ = value; }
  uint32_t dwTmpByAppid() const { return dwTmpByAppid_; }
  void setDwTmpByAppid(uint32_t value) { dwTmpByAppid_ = value; }
  int32_t iLoginState() const { return iLoginState_; }
  void setILoginState(int32_t state) { iLoginState_ = state; }
  int32_t iInProcess() const { return iInProcess_; }
  void setIInProcess(int32_t value) { iInProcess_ = value; }
  std::shared_ptr<OrvoCallbackProtocol> sdkDelegate() const { return sdkDelegate_.lock(); }
  void setSdkDelegate(std::weak_ptr<OrvoCallbackProtocol> delegate) { sdkDelegate_ = std::move(delegate); }
  std::shared_ptr<OrvoSelfCallBackProcotol> theDelegate() const { return theDelegate_.lock(); }
  void setTheDelegate(std::weak_ptr<OrvoSelfCallBackProcotol> delegate) { theDelegate_ = std::move(delegate); }
  const std::shared_ptr<OrvoProtocol>& orvoProtocol() const { return orvoProtocol_; }
  const std::shared_ptr<ProcessLogReport>& processLog() const { return processLog_; }

  // Copies of the two record slots (null when empty), for tests.
  platform::Value curLoginDic() const;
  platform::Value nextLoginDic() const;

 private:
  struct Slot {
    ProcessLogReport::Record record;
    platform::MonoTime start{};
  };
  // The record a name picks: 0 none, 1 the current one, 2 the next one.
  int pickRecord(const std::optional<std::string>& name) const;
  std::string recordType(const Slot& slot) const;
  void writeResult(const Slot& slot, int16_t result);
  // Changes the current record when there is one.
  void modifyCurrent(const std::function<void(platform::Value&)>& change);

  std::string tmpUserAccount_;
  platform::Value tmpUserPasswd_;
  std::shared_ptr<MemSig> tmpTGTGT_ = std::make_shared<MemSig>();
  bool hasNewTGTGT_ = false;
  std::shared_ptr<MemSig> tmpTGT_;
  std::shared_ptr<MemSig> tmpD2_;
  uint32_t dwTmpBitmap_ = 0;
  uint32_t tmpflag_ = 0;
  uint32_t dwTmpAppid_ = 0;
  uint32_t dwTmpSubAppid_ = 1;
  uint32_t dwTmpByAppid_ = 0;
  int32_t iLoginState_ = 0;
  int32_t iInProcess_ = 0;
  std::weak_ptr<OrvoCallbackProtocol> sdkDelegate_;
  std::weak_ptr<OrvoSelfCallBackProcotol> theDelegate_;
  std::shared_ptr<OrvoProtocol> orvoProtocol_;
  std::shared_ptr<ProcessLogReport> processLog_;
  Slot current_;
  Slot next_;
  int16_t nowRst_ = 0;
};
