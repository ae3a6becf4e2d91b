/*
 * Keeps one login run's step records in a shared ProcessLogReport and passes calls between the
 * facade and the protocol engine. setProcessBegin opens a record in current_, or in next_ while
 * current_ holds a "ping". networkInfo appends each network step to the current record and keeps
 * the last network result in nowRst_. setProcessEnd and setProcessStep write the elapsed time and
 * results, then save the report to file. Ending a record moves next_ into current_. Engine reports
 * are passed to the weak delegate while a strong reference to this process is held.
 */
#include "KynSDK/extern/OrvoSDK/Facade/UserLoginProcess.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"

namespace {

// Gives an empty string when the key is missing or its value is not a string.
std::string textOf(const platform::Value& record, const char* key) {
  const platform::Value* value = record.find(platform::Value(key));
  return value && value->isString() ? value->string() : std::string();
}

// A missing key gives 0, so the first network step starts the "tslen" and "trlen" totals from
// zero.
uint32_t numberOf(const platform::Value& record, const char* key) {
  const platform::Value* value = record.find(platform::Value(key));
  return value ? value->unsignedIntValue() : 0;
}

}  // namespace

UserLoginProcess::UserLoginProcess() : processLog_(std::make_shared<ProcessLogReport>()) {}

UserLoginProcess::~UserLoginProcess() = default;

std::shared_ptr<UserLoginProcess> UserLoginProcess::initWithClientVer(
    uint16_t clientVer, const std::string& appVer, uint32_t pubNo, uint32_t clientType,
    std::weak_ptr<OrvoSelfCallBackProcotol> delegate) {
  (void)appVer;
  // The process must already be owned by a shared_ptr before the engine is given it as its
  // callback. orvoProtocol_ is set only here, so the engine forwarders and resetLoginProcess need
  // a process made by this function.
  auto process = std::make_shared<UserLoginProcess>();
  process->theDelegate_ = std::move(delegate);
  process->orvoProtocol_ = OrvoProtocol::initWithClientVer(clientVer, pubNo, clientType, process);
  return process;
}

void UserLoginProcess::resetLoginProcess() {
  orvoProtocol_->resetProtocol();
  tmpUserAccount_.clear();
  tmpUserPasswd_ = platform::Value();
  tmpTGT_.reset();
  tmpD2_.reset();
  // Gives a fresh empty MemSig rather than null, as at construction.
  tmpTGTGT_ = std::make_shared<MemSig>();
  hasNewTGTGT_ = false;
  iLoginState_ = 0;
  iInProcess_ = 0;
}

// ---- step records ----

std::string UserLoginProcess::recordType(const Slot& slot) const {
  // An empty slot gives an empty type, which never equals "ping" or any name compared against it.
  if (!slot.record) return {};
  std::string type;
  processLog_->modify(slot.record, [&](platform::Value& record) { type = textOf(record, "type"); });
  return type;
}

bool UserLoginProcess::setProcessBegin(const std::string& name) {
  return setProcessBegin(name, -1, std::nullopt);
}

// A type of -1 leaves out "ltype", and a missing account leaves out "email".
bool UserLoginProcess::setProcessBegin(const std::string& name, int32_t type,
                                       const std::optional<std::string>& account) {
  auto record = std::make_shared<platform::Value>(platform::Value::emptyDictionary());
  const platform::MonoTime now = platform::Clock::now();
  // While a ping is current, a new record goes to next_ so the ping can still be ended. For
  // example, begin("ping") then begin("login") leaves ping in current_ and login in next_. A
  // record already in next_ is overwritten and stays only in the report's list.
  if (!current_.record || recordType(current_) != "ping") {
    // An unfinished record other than the ping leaves the slot; it stays in the report's list.
    current_ = Slot{record, now};
    nowRst_ = 0;
  } else {
    next_ = Slot{record, now};
  }
  record->set("type", name);
  record->set("oper", OrvoPlatformInfo::orvoCrtCarrierName());
  if (type != -1) record->set("ltype", fmt::format("{}", static_cast<uint32_t>(type)));
  if (account) record->set("email", *account);
  // "start" is wall-clock time for the report, while slot.start is monotonic time used only to
  // measure "used".
  record->set("start", fmt::format("{}", static_cast<uint64_t>(platform::Clock::wallTime())));
  record->set("log", platform::Value::emptyArray());
  processLog_->addObject(record);
  return true;
}

// With no name, only current_ counts, so a lone next_ record gives 0.
int UserLoginProcess::pickRecord(const std::optional<std::string>& name) const {
  if (!name) return current_.record ? 1 : 0;
  if (current_.record && recordType(current_) == *name) return 1;
  if (next_.record && recordType(next_) == *name) return 2;
  return 0;
}

void UserLoginProcess::writeResult(const Slot& slot, int16_t result) {
  if (!slot.record) return;
  // Elapsed time is measured in microseconds and stored in milliseconds: 1,234,567 µs becomes
  // "1234".
  const auto used = std::chrono::duration_cast<std::chrono::microseconds>(platform::Clock::now() - slot.start).count();
  // "rst2" is the last network step's result, which is shared by both slots rather than kept per
  // record.
  const int16_t networkResult = nowRst_;
  processLog_->modify(slot.record, [&](platform::Value& record) {
    record.set("used", fmt::format("{}", static_cast<uint32_t>(used / 1000)));
    record.set("rst1", fmt::format("{}", result));
    record.set("rst2", fmt::format("{}", networkResult));
  });
}

bool UserLoginProcess::setProcessEnd(const std::optional<std::string>& name, int16_t result) {
  if (!current_.record && !next_.record) return false;
  if (name) {
    int picked = pickRecord(name);
    if (picked == 0) return false;
    // Swapping makes the named next record the one ended here; the old current record sits in
    // next_ and is moved back below. For example, with current ping and next login, end("login")
    // writes login, and ping becomes current again.
    if (picked == 2) std::swap(current_, next_);
  }
  if (current_.record) {
    writeResult(current_, result);
    // The log delegate gets a copy of the finished record, not the stored one.
    if (auto logDelegate = OrvoLog::logDelegate()) {
      platform::Value copy;
      processLog_->modify(current_.record, [&](platform::Value& record) { copy = record; });
      logDelegate->loginInfo(copy);
    }
  }
  // The report is saved even when no record was written, for example when current_ is empty and
  // only next_ exists.
  processLog_->writeTofile();
  nowRst_ = 0;
  current_ = Slot{};
  if (next_.record) {
    current_ = next_;
    next_ = Slot{};
  }
  return true;
}

// Writes results into a record without closing it; a later step or end overwrites "used", "rst1"
// and "rst2".
bool UserLoginProcess::setProcessStep(const std::optional<std::string>& name, int16_t result) {
  if (!current_.record && !next_.record) return false;
  int picked = pickRecord(name);
  if (name && picked == 0) return false;
  // With no name and no current record, nothing is written but the file is still saved.
  if (picked != 0) writeResult(picked == 1 ? current_ : next_, result);
  processLog_->writeTofile();
  return true;
}

void UserLoginProcess::reportLoginInfoWithSdk(const std::shared_ptr<OrvoSdkFacade>& sdk) {
  processLog_->reportLog(sdk, tmpUserAccount_, dwTmpAppid_);
}

int32_t UserLoginProcess::uploadLog(const std::shared_ptr<OrvoSdkFacade>& sdk) {
  processLog_->reportErrorLog(sdk, tmpUserAccount_, dwTmpAppid_);
  // Always returns 0, whatever the report does.
  return 0;
}

// Gives a default Value when the slot is empty.
platform::Value UserLoginProcess::curLoginDic() const {
  platform::Value copy;
  if (current_.record) processLog_->modify(current_.record, [&](platform::Value& record) { copy = record; });
  return copy;
}

platform::Value UserLoginProcess::nextLoginDic() const {
  platform::Value copy;
  if (next_.record) processLog_->modify(next_.record, [&](platform::Value& record) { copy = record; });
  return copy;
}

// Does nothing when there is no current record, so values set then are lost from the records but
// still reach the engine.
void UserLoginProcess::modifyCurrent(const std::function<void(platform::Value&)>& change) {
  if (current_.record) processLog_->modify(current_.record, change);
}

// ---- engine calls that write into the record ----

void UserLoginProcess::setPkgHeadUin(uint32_t uin) {
  // The uin is stored as decimal text before the engine gets it.
  modifyCurrent([&](platform::Value& record) { record.set("uin", fmt::format("{}", uin)); });
  orvoProtocol_->setPkgHeadUin(uin);
}

void UserLoginProcess::setLoginAppid(uint32_t appid, uint32_t subAppid) {
  modifyCurrent([&](platform::Value& record) {
    // Appids are stored as hex text: 4096 becomes "0x1000".
    record.set("app", fmt::format("0x{:x}", appid));
    record.set("subapp", fmt::format("0x{:x}", subAppid));
  });
  orvoProtocol_->setLoginAppid(appid, subAppid);
}

void UserLoginProcess::setOtherAppidList(const std::vector<uint32_t>& appids, uint32_t count, uint32_t bitmap) {
  ORVO_LOG(3, "setOtherAppidList num={}", count);
  const Slot* slot = nullptr;
  // Writes into the first slot whose record is not the ping; when both slots are empty or ping,
  // only the engine gets the list.
  if (current_.record && recordType(current_) != "ping") {
    slot = &current_;
  } else if (next_.record && recordType(next_) != "ping") {
    slot = &next_;
  }
  // The logged list is limited to the smaller of count and the vector size. For example, count 5
  // with appids {1,2,3} gives "0x1,0x2,0x3".
  const size_t n = std::min<size_t>(count, appids.size());
  if (slot && n != 0) {
    std::string list = fmt::format("0x{:x}", appids[0]);
    for (size_t i = 1; i < n; ++i) list = fmt::format("{},0x{:x}", list, appids[i]);
    processLog_->modify(slot->record, [&](platform::Value& record) { record.set("applst", list); });
    ORVO_LOG(3, "setOtherAppidList applist={}", list);
  }
  orvoProtocol_->setOtherAppidList(appids, count, bitmap);
}

// ---- network steps ----

void UserLoginProcess::networkInfo(const OrvoNetStepInfo& info) {
  platform::Value step = platform::Value::emptyDictionary();
  step.set("cmd", fmt::format("0x{:x}", info.wCmd));
  step.set("sub", fmt::format("0x{:x}", info.wSubCmd));
  step.set("rst2", fmt::format("{}", info.wRst));
  step.set("used", fmt::format("{}", info.dwUsed));
  if (info.dwCalUsed != 0) step.set("cal", fmt::format("{}", info.dwCalUsed));
  if (info.wTry != 0) step.set("try", fmt::format("{}", info.wTry));
  // Host, port and network fields are recorded only for a step that had a connection.
  const bool connected = info.cConn != 0;
  if (connected) {
    // The host name is left out when it is the same text as the IP.
    if (info.acHostName != info.acHostIp) step.set("host", info.acHostName);
    step.set("ip", info.acHostIp);
    step.set("port", fmt::format("{}", info.wPort));
    step.set("conn", fmt::format("{}", info.cConn));
    step.set("net", fmt::format("{}", info.cNetType));
    step.set("wap", fmt::format("{}", info.cNetwork));
  }
  if (!info.acErrorStr.empty()) step.set("str", info.acErrorStr);
  step.set("slen", fmt::format("{}", info.wSendDataLen));
  step.set("rlen", fmt::format("{}", info.wResvDataLen));

  // Updated before the record is changed, so the next writeResult reports this result even if
  // there is no current record now.
  nowRst_ = info.wRst;
  modifyCurrent([&](platform::Value& record) {
    record.set("tslen", fmt::format("{}", numberOf(record, "tslen") + info.wSendDataLen));
    record.set("trlen", fmt::format("{}", numberOf(record, "trlen") + info.wResvDataLen));
    // The "log" array is copied out, extended and set back, rather than appended to in place.
    platform::Value steps = record["log"];
    steps.push(std::move(step));
    record.set("log", std::move(steps));
  });
}

// ---- engine reports, forwarded ----

void UserLoginProcess::caculateChallenge() {
  // Holding this strong reference keeps the process alive through the delegate call even if the
  // delegate drops its own reference. It also requires the process to be owned by a shared_ptr.
  // The other forwarders below do the same.
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->caculateChallenge();
}

void UserLoginProcess::protocolLoginSuccessSig(const platform::Value& sig, const platform::Value& baseInfo,
                                               const platform::Value& passwdSig) {
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->protocolLoginSuccessSig(sig, baseInfo, passwdSig);
}

void UserLoginProcess::protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->protocolLoginFailed(result, errInfo);
}

void UserLoginProcess::protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->protocolLoginError(result, errInfo);
}

void UserLoginProcess::protocolShowPicture(const platform::Value& picture) {
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->protocolShowPicture(picture);
}

void UserLoginProcess::protocolInputSmsCode(uint32_t holdTime, uint32_t timeout,
                                            const std::optional<std::string>& phoneNo) {
  auto self = shared_from_this();
  if (auto d = theDelegate()) d->protocolInputSmsCode(holdTime, timeout, phoneNo);
}

// Only logs the message; no delegate is called.
void UserLoginProcess::protocolSmsCodeError(const std::string& msg) {
  ORVO_LOG(3, "protocolSmsCodeError {}", msg);
}
