/*
 * Runs the base login facade on top of a UserLoginProcess engine and the shared platform info.
 * Public calls trim the account, refuse when the process is busy, keep the request in the
 * process's temporary fields and start it, or wait for the ping begun at creation. The engine
 * answers through the protocol* methods, which switch on the login state: they rerun a waiting
 * request, fail it, or gather the reply's tickets into the account's MemUserAppidSig. The delegate
 * hears of a success only once the store writer has put what was stored on disk; processRun_ and
 * untoldAccount_ let a reset or a clearing drop that report.
 */
#include "KynSDK/extern/OrvoSDK/Facade/OrvoSdk.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>
#include <tuple>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x105.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x107.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x113.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x118.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11a.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11f.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x122.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x123.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x125.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x126.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x127.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x129.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x132.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x142.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"

namespace {

// Title and message of every failure built by loginFailedInfo; only the code changes from one
// failure to the next.
constexpr char kLoginFailedTitle[] = "登录失败";
constexpr char kLoginFailedMessage[] = "登录失败请稍后重试";

// One row per ticket kind: its request bitmap bit, the name its tickets are stored under in
// MemUserAppidSig, and the reply tag sigTypeToTlvT answers (0 when none is listed). Lookups stop
// at the first row with a matching bit, so a bit listed twice would answer its first row.
struct SigKind {
  uint32_t bit;
  const char* name;
  uint16_t tag;  // sigTypeToTlvT
};

// The ticket kinds by bitmap bit.
constexpr SigKind kSigKinds[] = {
    {0x1, "A4", 0x101},
    {0x2, "A5", 0x10b},
    {0x4, "MINIA2", 0x115},
    {0x10, "A8", 0x102},
    {0x20, "ST_WEB", 0x103},
    {0x40, "TGT", 0x10a},
    {0x80, "ST", 0x114},
    {0x200, "LSKEY", 0x11c},
    {0x400, "ST", 0x114},
    {0x1000, "SKEY", 0x120},
    {0x2000, "SIG64", 0x121},
    {0x4000, "OPENKEY", 0x121},
    {0x8000, "ACCESSTOKEN", 0x132},
    {0x10000, "ST_NEW", 0x133},
    {0x20000, "VKEY", 0x136},
    {0x40000, "D2", 0},
    {0x80000, "SID", 0},
};

// Reply tags that carry a ticket, with the ticket's name and the bit of its kind.
struct TicketTag {
  // Tag of the reply TLV whose buffer is the ticket itself.
  uint16_t tag;
  const char* name;
  // Bit of the ticket's kind; handleLoginSuccess puts at most one ticket per bit into the array it
  // reports.
  uint32_t bit;
};
// Tags missing from this table (0x106, 0x10c, 0x11d, 0x125, 0x132, 0x135) have their own branches
// in handleLoginSuccess; any other tag is ignored there.
constexpr TicketTag kTicketTags[] = {
    {0x101, "A4", 0x1},      {0x10b, "A5", 0x2},       {0x115, "MINIA2", 0x4},     {0x102, "A8", 0x10},
    {0x103, "ST_WEB", 0x20}, {0x10a, "TGT", 0x40},     {0x114, "ST", 0x80},        {0x11c, "LSKEY", 0x200},
    {0x120, "SKEY", 0x1000}, {0x121, "SIG64", 0x2000}, {0x133, "ST_NEW", 0x10000}, {0x136, "VKEY", 0x20000},
    {0x143, "D2", 0x40000},  {0x164, "SID", 0x80000},
};

// Reply tags that carry a ticket's session key.
struct KeyTag {
  uint16_t tag;
  const char* name;
};
// A key goes onto the ticket of the same name and app, and the ticket is made with empty bytes
// when it is not there yet. With an app's tags sorted, ST's key 0x10e comes before ST 0x114, so
// the key creates the MemSig and the ticket fills it in; TGT 0x10a comes before its key 0x10d, so
// the opposite happens.
constexpr KeyTag kKeyTags[] = {{0x10d, "TGT"}, {0x10e, "ST"}, {0x134, "ST_NEW"}, {0x305, "D2"}};

// The order in which the local ticket array gathers the bitmap's tickets.
constexpr uint32_t kSigArrayOrder[] = {0x1,    0x2,    0x4,    0x10,   0x20,    0x80,    0x200,
                                       0x1000, 0x2000, 0x8000, 0x4000, 0x20000, 0x10000, 0x40};

// dynamic_pointer_cast answers null both for a null TLV and for one of another class, so each
// caller tests a single pointer for both cases.
template <typename Kind>
std::shared_ptr<Kind> as(const std::shared_ptr<OrvoTlv>& tlv) {
  return std::dynamic_pointer_cast<Kind>(tlv);
}

// The leading decimal digits of a text as a u32 (0 when there are none).
uint32_t uinFromText(const std::string& text) {
  uint32_t uin = 0;
  // from_chars stops at the first non-digit and leaves uin unchanged when it finds no digits or
  // the value overflows. So "123abc" gives 123, "abc" gives 0, and "4294967296" gives 0.
  std::from_chars(text.data(), text.data() + text.size(), uin);
  return uin;
}

// Decodes one code point at `i` (UTF-8), or -1 for a malformed byte.
int32_t codePointAt(const std::string& text, size_t i, size_t* length) {
  // Reads a byte as unsigned, so the shifts and masks below do not see a sign-extended char.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
  // continuation byte (10xxxxxx) or a lead byte from 0xF8 up gives 0, and so -1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text is malformed too; *length is left untouched on every
  // -1.
  if (n == 0 || i + n > text.size()) return -1;
  // Keeps only the payload bits of the lead byte: 7, 5, 4 or 3 of them.
  int32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits. E3 80 80 gives 3, then 0xC0, then 0x3000 (the
    // ideographic space), with length 3.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  *length = n;
  return cp;
}

// White space as the phone's whitespace set has it: tab and the space separators.
bool isWhiteSpace(int32_t cp) {
  // Tab, space, no-break space, U+1680, U+2000 to U+200A, U+202F, U+205F and U+3000. Line breaks
  // are absent from the list, so trimAccount keeps them.
  return cp == 0x09 || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string describeData(const platform::Data& data) {
  std::string text = "<";
  for (size_t i = 0; i < data.size(); ++i) {
    // A space before every fourth byte except the first: bytes 01 02 03 04 05 give "<01020304
    // 05>", and no bytes give "<>".
    if (i != 0 && i % 4 == 0) text += ' ';
    text += fmt::format("{:02x}", data[i]);
  }
  return text + ">";
}

}  // namespace

// ---- creation ----

OrvoSdk::OrvoSdk() = default;

// Raises the stop flag first, so a search still running on the worker ends at its next try; its
// report cannot reach this object, since it holds only a weak pointer. The platform info is
// released only when setUpWithBasicInfo acquired it.
OrvoSdk::~OrvoSdk() {
  if (challengeStop_) challengeStop_->store(true);
  userLoginProcess_.reset();
  if (acquired_) orvo_platform_info_release(platformInfo_);
  platformInfo_.reset();
}

// The object must already belong to a shared_ptr before setup, because setup hands
// weak_from_this() to the process and later calls use shared_from_this().
std::shared_ptr<OrvoSdk> OrvoSdk::initWithBasicInfo(const std::string& version, uint32_t clientType,
                                                    std::weak_ptr<OrvoCallbackProtocol> delegate) {
  auto sdk = std::make_shared<OrvoSdk>();
  sdk->setUpWithBasicInfo(version, clientType, std::move(delegate));
  return sdk;
}

// Turns a dotted version into one number, or 0xFFFFFFFF when the text is empty, holds white space,
// or inet_aton rejects it.
uint32_t OrvoSdk::versionNumber(const std::string& version) {
  // inet_aton reads one to four dotted parts (8/8/8/8, 8/8/16, 8/24 or 32 bits), each decimal,
  // octal or hex; it stops at white space, which a version text must not hold.
  const bool blank =
      std::any_of(version.begin(), version.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  in_addr address{};
  if (version.empty() || blank || inet_aton(version.c_str(), &address) == 0) return 0xFFFFFFFF;
  return ntohl(address.s_addr);
}

void OrvoSdk::setUpWithBasicInfo(const std::string& version, uint32_t clientType,
                                 std::weak_ptr<OrvoCallbackProtocol> delegate) {
  platformInfo_ = orvo_platform_info_acquire();
  acquired_ = true;

  // One number is used for the public number, the version, the TLV 0x100 client version and the
  // process's version.
  const uint32_t ver = versionNumber(version);
  platformInfo_->setDwMyClientType(clientType);
  platformInfo_->setDwMyPubNo(ver);
  platformInfo_->setDwMyVer(ver);

  // The process keeps only a weak pointer to the facade, which reaches it back through the
  // protocol* reports.
  userLoginProcess_ = UserLoginProcess::initWithClientVer(kProcessClientVer, version, ver, 1, weak_from_this());
  userLoginProcess_->setSdkDelegate(std::move(delegate));

  userLoginProcess_->setProcessBegin("ping");
  const int32_t ping = userLoginProcess_->pingServer();
  // A non-zero ping result is recorded as the ping's end at once; otherwise the end is recorded
  // when protocolLoginSuccessSig or protocolLoginFailed reports the ping in the None state.
  if (ping != 0) userLoginProcess_->setProcessEnd("ping", static_cast<int16_t>(ping));

  auto tlv100 = std::make_shared<OrvoTlv_0x100>();
  tlv100->setWDBBufVer(0);
  tlv100->setDwAppClientVer(ver);
  tlv100->setDwSSOVer(platformInfo_->orvoBigVer());
  // kAlwaysAskedSigs is asked for even before any login; setGetSigBitmap later ORs each request's
  // bitmap into it.
  tlv100->setDwGetSig(kAlwaysAskedSigs);
  tlv100->setDwSubAppID(1);
  userLoginProcess_->addBasicTlv(tlv100);

  // An empty bundle id when the platform has none; TLV 0x142 and the app signature of 0x147 both
  // carry it.
  const std::string bundleId = platformInfo_->appMainBundleIndentify().value_or("");
  auto tlv142 = std::make_shared<OrvoTlv_0x142>();
  tlv142->setWIDVer(0);
  tlv142->setSIdentifier(bundleId);
  userLoginProcess_->addBasicTlv(tlv142);

  auto tlv147 = std::make_shared<OrvoTlv_0x147>();
  // 0x147 takes its app version ID from the 0x100 just built, so 0x100 must be filled first.
  tlv147->setDwAppVerID(tlv100->dwAppID());
  tlv147->setSAppVer(platformInfo_->appBundleShortVersionString());
  tlv147->setSAppSig(bundleId);
  userLoginProcess_->addBasicTlv(tlv147);

  // Default picture settings (type 1, capture type 1, return type 1) sent as a basic TLV 0x107.
  setClientPicInfo(1, 1, 1);
}

// ---- configuration ----

void OrvoSdk::setDelegate(std::weak_ptr<OrvoCallbackProtocol> delegate) {
  // Weak: the facade never keeps the delegate alive, and each report first checks that it still
  // exists.
  userLoginProcess_->setSdkDelegate(std::move(delegate));
}

void OrvoSdk::setLogLevel(int32_t level) {
  OrvoLog::setLogLevel(level);
}

void OrvoSdk::setLoginSubAppid(uint32_t subAppid) {
  // Kept in the process's temporary sub appid; each request passes it to setLoginAppid with its
  // appid.
  userLoginProcess_->setDwTmpSubAppid(subAppid);
}

void OrvoSdk::setClientPicInfo(uint16_t picType, uint8_t capType, uint8_t picRetType) {
  auto tlv107 = std::make_shared<OrvoTlv_0x107>();
  tlv107->setWPicType(picType);
  tlv107->setCCapType(capType);
  tlv107->setCPicRetType(picRetType);
  userLoginProcess_->addBasicTlv(tlv107);
}

void OrvoSdk::setRemortServer(const std::string& ip, uint16_t port) {
  // The server changes at once; the alert below is only queued on the main queue.
  ORVO_LOG(3, "Set SDK Remote Server ip:{}  port {}", ip, port);
  userLoginProcess_->setServerIp(ip, port);
  platform::DispatchQueue::main()->async([] {
    auto alert = std::make_shared<platform::AlertView>("来自OrvoSDK的提醒",
                                                       "您正在使用Orvo的测试环境，请务必于提交AppStore前切换到正式环境!"
                                                       "!!（不调用setRemortServer:andPort即切换到了正式环境）",
                                                       std::weak_ptr<platform::AlertViewDelegate>(), "确定");
    alert->show();
  });
}

void OrvoSdk::setOrvoTimeout(uint16_t seconds) {
  // Does nothing while the platform info has no server list.
  if (auto list = platformInfo_->stServerinfo()) list->setHostTimeout(seconds);
}

void OrvoSdk::setDeviceIMEI(const std::string& imei) {
  (void)imei;
}

std::string OrvoSdk::ksidString() const {
  // The ksid as grouped hex bytes (see describeData), or an empty text when the keychain holds
  // none or an empty one.
  auto ksid = platformInfo_->ksidFromKeyChain();
  return ksid && !ksid->empty() ? describeData(*ksid) : std::string();
}

void OrvoSdk::giveUpUntoldSuccess(const std::optional<std::string>& uinText) {
  // No argument matches any pending account; a uin text matches only the same one. Nothing happens
  // when no success is waiting to be told.
  if (!untoldAccount_ || (uinText && *uinText != *untoldAccount_)) return;
  ORVO_LOG(2, "a clearing gives up the success of {} still to be told", *untoldAccount_);
  // innerResetLoginProcess bumps processRun_, so the pending tellLoginSuccess returns without
  // calling the delegate.
  innerResetLoginProcess();
  untoldSuccessGivenUp();
}

void OrvoSdk::clearKsid() {
  // The pending success goes first, so the delegate is never told of a login whose ksid this call
  // removes; then the keychain is reset, then the writer is waited for.
  giveUpUntoldSuccess(std::nullopt);
  platformInfo_->resetKeyChain();
  waitForClearing("clearKsid");
}

void OrvoSdk::waitForClearing(const char* what) {
  // Waits at most kClearWait; writes not done by then still go on afterwards, and only a log line
  // marks the delay.
  if (OrvoStoreWriter::shared().waitForWrites(kClearWait)) return;
  ORVO_LOG(2, "{}: not on disk after {} ms, written later", what, kClearWait.count());
}

bool OrvoSdk::resetLoginProcess() {
  // An idle process has nothing to end, and no end is recorded for it.
  if (userLoginProcess_->iLoginState() == kStateNone && userLoginProcess_->iInProcess() == 0) return true;
  userLoginProcess_->setProcessEnd(std::nullopt, 18);
  userLoginProcess_->setProcessEnd(std::nullopt, 18);
  return innerResetLoginProcess();
}

bool OrvoSdk::innerResetLoginProcess() {
  // Each reset starts a new run number, so any report captured under the old number is dropped.
  ++processRun_;
  untoldAccount_.reset();
  abandonChallenge();
  userLoginProcess_->resetLoginProcess();
  return true;
}

// ---- accounts ----

std::string OrvoSdk::trimAccount(const std::string& account) {
  // Skips leading white space one code point at a time and stops at the first other code point or
  // malformed byte.
  size_t begin = 0;
  while (begin < account.size()) {
    size_t length = 0;
    int32_t cp = codePointAt(account, begin, &length);
    if (cp < 0 || !isWhiteSpace(cp)) break;
    begin += length;
  }
  // Walk forward, remembering where the last non-space code point ended.
  size_t end = begin;
  for (size_t i = begin; i < account.size();) {
    size_t length = 0;
    int32_t cp = codePointAt(account, i, &length);
    if (cp < 0) {
      // A malformed byte counts as one non-space byte: it is kept, and the scan goes on after it.
      length = 1;
      end = i + 1;
    } else if (!isWhiteSpace(cp)) {
      end = i + length;
    }
    i += length;
  }
  // " 12345" followed by U+3000 gives "12345"; a text made only of white space leaves begin at its
  // size, so end equals begin and the result is empty.
  return account.substr(begin, end - begin);
}

bool OrvoSdk::isNameAccount(const std::string& account) const {
  const std::string text = trimAccount(account);
  // Counted in UTF-16 units; on the all-digit texts the test below accepts, this equals the byte
  // count.
  const size_t length = orvoUtf16Length(text);
  const bool digits =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // A uin is 5 to 10 ASCII digits, and a 10-digit one must start with 0, 1 or 2. So "12345" is a
  // uin, "1234" is a name, and "3000000000" is a name.
  if (length <= 10 && !(length == 10 && text[0] > '2') && digits && length >= 5) {
    ORVO_LOG(4, "{} is uin account", text);
    return false;
  }
  ORVO_LOG(4, "{} is Name account", text);
  return true;
}

std::optional<std::string> OrvoSdk::uinTextForAccount(const std::string& trimmed) const {
  // A uin account is its own uin text; a name is looked up in the name dictionary, and an unknown
  // name gives none.
  if (!isNameAccount(trimmed)) return trimmed;
  platform::Value names = platformInfo_->nameDictionary();
  const platform::Value* uin = names.find(platform::Value(trimmed));
  if (!uin || !uin->isString()) return std::nullopt;
  return uin->string();
}

std::shared_ptr<MemUserAppidSig> OrvoSdk::sigSetForAccount(const std::string& trimmed) const {
  auto uinText = uinTextForAccount(trimmed);
  // Null when the name has no known uin, and also when that uin has no ticket set.
  if (!uinText) return nullptr;
  auto& sigs = platformInfo_->sigDictionary();
  auto it = sigs.find(*uinText);
  return it == sigs.end() ? nullptr : it->second;
}

std::shared_ptr<MemUserAppidSig> OrvoSdk::initMemUserAppidSig() const {
  // A new set is stamped with this facade's version, public number and client type.
  return MemUserAppidSig::initWithBasicInfo(platformInfo_->dwMyVer(), platformInfo_->dwMyPubNo(),
                                            platformInfo_->dwMyClientType());
}

void OrvoSdk::setGetSigBitmap(uint32_t sigBitmap) {
  // Does nothing when the 0x100 basic TLV is missing.
  if (auto tlv100 = as<OrvoTlv_0x100>(userLoginProcess_->basicTlvByTag(0x100))) {
    // The always-asked bits stay set whatever the caller asks for.
    tlv100->setDwGetSig(sigBitmap | kAlwaysAskedSigs);
  }
}

int32_t OrvoSdk::returnValue(int32_t engineResult) {
  switch (engineResult) {
    case 0:
      // Marks a request in flight, so isBusy and stepAllowed see it until a report clears
      // iInProcess.
      userLoginProcess_->setIInProcess(1);
      // Engine result 0 becomes kResultSent; 1 and 2 pass through as they are; 5 becomes
      // kResultUnreachable; any other value becomes kResultRefused.
      return kResultSent;
    case 1:
    case 2:
      return engineResult;
    case 5:
      return kResultUnreachable;
    default:
      return kResultRefused;
  }
}

// ---- password login ----

int32_t OrvoSdk::loginWithPasswd(const std::string& account, uint32_t appid, const platform::Value& passwd,
                                 uint32_t sigBitmap, int32_t loginFlag) {
  // from 0 lets innerLoginWithPasswd record the process begin itself, with no list of other
  // appids.
  return innerLoginWithPasswd(trimAccount(account), appid, passwd, sigBitmap, loginFlag, 0);
}

int32_t OrvoSdk::loginWithPasswd(const std::string& account, uint32_t appid, const platform::Value& passwd,
                                 uint32_t sigBitmap, const std::vector<uint32_t>& otherAppids, int32_t loginFlag) {
  const std::string trimmed = trimAccount(account);
  // A call refused as busy leaves the running run's record and requests alone.
  if (!isBusy()) {
    // The record kind is 2 for a login with a stored password ticket and 1 for every other flag.
    userLoginProcess_->setProcessBegin("login", loginFlag == kFlagPwdSig ? 2 : 1, trimmed);
    userLoginProcess_->setOtherAppidList(otherAppids, static_cast<uint32_t>(otherAppids.size()), kOtherAppidBitmap);
  }
  return innerLoginWithPasswd(trimmed, appid, passwd, sigBitmap, loginFlag, 1);
}

int32_t OrvoSdk::innerLoginWithPasswd(const std::string& accountArg, uint32_t appid, const platform::Value& passwdArg,
                                      uint32_t sigBitmap, int32_t loginFlag, int32_t from) {
  auto self = shared_from_this();
  const std::string account = trimAccount(accountArg);
  // Flags 0 and 1 take a text password; every other flag takes bytes.
  const bool textFlag = loginFlag == 0 || loginFlag == 1;
  if (from == 0 && !isBusy()) userLoginProcess_->setProcessBegin("login", loginFlag == kFlagPwdSig ? 2 : 1, account);

  // A null password is accepted for either kind; a value of the wrong type is refused before the
  // busy check.
  if (textFlag && !passwdArg.isNull() && !passwdArg.isString()) {
    ORVO_LOG(1, "Argc andPasswd:(id)userPasswd should be the type of NSString !!!!!");
    return kResultRefused;
  }
  if (!textFlag && !passwdArg.isNull() && !passwdArg.isData()) {
    ORVO_LOG(1, "Argc andPasswd:(id)userPasswd should be the type of NSData !!!!!");
    return kResultRefused;
  }
  // Also covers a request waiting for its ping: that state is not None.
  if (userLoginProcess_->iLoginState() != kStateNone || userLoginProcess_->iInProcess() != 0) {
    ORVO_LOG(2, "Has in Login Process, return error");
    return kResultBusy;
  }

  auto& process = *userLoginProcess_;
  // The request is stored in the process and the state becomes LoginWaitPing, so a ping report can
  // rerun it from these fields with from 1.
  process.setILoginState(kStateLogin);
  platform::Value passwd = passwdArg;
  // Text beyond 16 UTF-16 units is cut: a 20-character password keeps its first 16 characters.
  if (textFlag && passwd.isString() && orvoUtf16Length(passwd.string()) > 16) {
    passwd = platform::Value(orvoUtf16Prefix(passwd.string(), 16));
  }
  process.setTmpUserAccount(account);
  process.setTmpUserPasswd(passwd);
  process.setDwTmpAppid(appid);
  process.setTmpflag(static_cast<uint32_t>(loginFlag));
  process.setDwTmpBitmap(sigBitmap);
  ErrorLogReport::singleton()->setUserAccount(account);
  process.setILoginState(kStateLoginWaitPing);

  // When the creation ping has not finished, the call answers Sent at once;
  // protocolLoginSuccessSig or protocolLoginFailed in LoginWaitPing starts it later.
  if (!process.hasPingServer()) {
    ORVO_LOG(3, "login do not ping, waiting....");
    return kResultSent;
  }

  // Back to None: each branch below sets the state its own request needs, and a refusal resets
  // anyway.
  process.setILoginState(kStateNone);
  int32_t result = kResultSent;
  std::shared_ptr<MemUserAppidSig> userSig;
  auto& sigs = platformInfo_->sigDictionary();
  bool nameQuery = false;
  if (isNameAccount(account)) {
    // TLV 0x112 carries the name; after a name query it also gives the name that
    // protocolLoginSuccessSig stores with the uin it learns.
    auto nameTlv = std::make_shared<OrvoTlv_String>(0x112);
    nameTlv->setSString(account);
    process.addBasicTlv(nameTlv);
    platform::Value names = platformInfo_->nameDictionary();
    const platform::Value* uin = names.find(platform::Value(account));
    if (!uin || !uin->isString()) {
      // An unknown name first asks for its uin, with head uin 0. Its success stores the mapping
      // and reruns this login from the temporary fields, so no password request is sent now.
      process.setILoginState(kStateNameToUin);
      process.setPkgHeadUin(0);
      process.setLoginAppid(appid, process.dwTmpSubAppid());
      setGetSigBitmap(sigBitmap);
      result = returnValue(process.nameToUin());
      nameQuery = true;
    } else {
      const std::string uinText = uin->string();
      auto it = sigs.find(uinText);
      // A known name uses its uin's ticket set, creating and storing one with that uin when the
      // set is missing.
      if (it != sigs.end() && it->second) {
        userSig = it->second;
      } else {
        userSig = initMemUserAppidSig();
        sigs[uinText] = userSig;
        userSig->setUserUin(uinFromText(uinText));
      }
    }
  } else {
    auto it = sigs.find(account);
    if (it != sigs.end() && it->second) {
      userSig = it->second;
    } else {
      ORVO_LOG(3, "Allac new UserSigBuff for {}", account);
      userSig = initMemUserAppidSig();
      sigs[account] = userSig;
    }
    // A uin account's set takes its uin from the account text each time, whether the set is new or
    // not.
    userSig->setUserUin(uinFromText(account));
  }

  if (!nameQuery) {
    const uint32_t uin = userSig->userUin();
    process.setPkgHeadUin(uin);
    process.setLoginAppid(appid, process.dwTmpSubAppid());
    setGetSigBitmap(sigBitmap);
    process.setILoginState(kStateLogin);

    // The password digest: MD5 of the whole UTF-8 text, or the caller's 16 bytes (zero-filled).
    platform::Data digest(16, 0);
    if (textFlag) {
      const std::string& text = passwd.string();
      orvo_md5(digest.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    } else {
      const platform::Data& bytes = passwd.data();
      // At most 16 bytes are copied: a 10-byte value leaves bytes 10 to 15 zero, and a longer one
      // is cut.
      std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 16), digest.begin());
    }

    // The TGTGT is filled in place in the process's own ticket, which the request then sends.
    auto tgtgt = process.tmpTGTGT();
    bool ready = true;
    // Flags 0 and 2 make a TGTGT without remembering the password; flags 1 and 3 pass 1, asking
    // for a remembered-password ticket.
    if (loginFlag == 0 || loginFlag == 2) {
      ORVO_LOG(3, "Normal Login not Remember Pwd");
      ready = process.genTGTGTbyPasswd(digest, uin, 0, tgtgt.get());
    } else if (loginFlag == 1 || loginFlag == 3) {
      ORVO_LOG(3, "Gen SIG Login Remember Pwd");
      ready = process.genTGTGTbyPasswd(digest, uin, 1, tgtgt.get());
    } else {
      ORVO_LOG(3, "Login with pwd SIG");
      platform::Data blob;
      // A password ticket stored in the configuration for this uin wins over the bytes the caller
      // passed.
      auto stored = platformInfo_->pwdSigUser(uin);
      if (stored && !stored->empty()) {
        ORVO_LOG(3, "USE config pwdsig to login ******************");
        blob = *stored;
      } else {
        blob = passwd.data();
      }
      // The ticket is opened with the TGTGT key from the keychain; a non-zero answer gives
      // kResultBadPwdSig, and no request is sent.
      if (userSig->decodeUserPwdSigData(blob, appid, platformInfo_->tgtgtKeyFromKeyChain(), *tgtgt) != 0) {
        ORVO_LOG(1, "decode ERROR");
        result = kResultBadPwdSig;
        ready = false;
      }
    }
    // Still Sent means no earlier step failed; the name-query path never gets here, since its
    // request is already out.
    if (result == kResultSent) {
      result = ready ? returnValue(process.loginWithPasswd(tgtgt)) : kResultRefused;
    }
  }

  // Every answer other than Sent ends the run and records its end; Sent leaves the state in place
  // for the engine's reports.
  if (result != kResultSent) {
    innerResetLoginProcess();
    userLoginProcess_->setProcessEnd("login", static_cast<int16_t>(result));
  }
  ORVO_LOG(3, "__loginWithPasswd return {}", result);
  return result;
}

// ---- engine reports: success and failure ----

std::shared_ptr<OrvoErrInfo> OrvoSdk::loginFailedInfo(int32_t code) const {
  auto info = std::make_shared<OrvoErrInfo>();
  // The code is cut to 16 bits in the error info; the delegate still gets the full 32-bit code
  // beside it.
  info->setWErrorCode(static_cast<uint16_t>(code));
  info->setSErrorTitle(kLoginFailedTitle);
  info->setSErrorMsg(kLoginFailedMessage);
  return info;
}

void OrvoSdk::innerLoginFailed(int32_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto delegate = userLoginProcess_->sdkDelegate();
  if (!delegate) return;
  // The error-info call wins; only a delegate that answers false from it gets the message form,
  // with an empty message when there is no error info.
  if (delegate->loginFailedWithErrInfo(code, errInfo)) return;
  delegate->loginFailedWithMsg(code, errInfo ? errInfo->sErrorMsg() : std::string());
}

void OrvoSdk::failRestart(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo, const char* recordName) {
  // Order: tell the delegate, reset, then record the end under the name of the request that was
  // rerun.
  innerLoginFailed(result, errInfo);
  ORVO_LOG(1, "登录失败请稍后重试：0x9");
  innerResetLoginProcess();
  userLoginProcess_->setProcessEnd(std::string(recordName), static_cast<int16_t>(result));
}

void OrvoSdk::protocolLoginSuccessSig(const platform::Value&, const platform::Value&, const platform::Value&) {
  // A strong reference held for the whole report, so a delegate that drops the last owner during a
  // call does not destroy the facade midway.
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  switch (process.iLoginState()) {
    case kStateNone:
      // The ping started at creation finished with no request waiting: it only closes its
      // connection and records the ping.
      ORVO_LOG(3, "Ping finish, PROCESS_NONE");
      process.disconnect();
      process.setProcessEnd("ping", 0);
      break;
    case kStateLoginWaitPing:
    case kStateNameToUin: {
      if (process.iLoginState() == kStateNameToUin) {
        auto name = as<OrvoTlv_String>(process.basicTlvByTag(0x112));
        auto uin = as<OrvoTlv_0x113>(process.basicTlvByTag(0x113));
        // A finished name query stores the name and the uin it found, so the rerun below takes the
        // known-name branch.
        if (name && uin) platformInfo_->setNameToConfig(name->sString(), uin->dwUin());
      }
      // Read before the state is cleared, so only a waiting login records the ping's end.
      const bool afterPing = process.iLoginState() == kStateLoginWaitPing;
      process.setILoginState(kStateNone);
      process.setIInProcess(0);
      if (afterPing) process.setProcessEnd("ping", 0);
      const std::string account = process.tmpUserAccount();
      const platform::Value passwd = process.tmpUserPasswd();
      // from 1 skips another process-begin record, since the first call already made one.
      int32_t result = innerLoginWithPasswd(account, process.dwTmpAppid(), passwd, process.dwTmpBitmap(),
                                            static_cast<int32_t>(process.tmpflag()), 1);
      if (result != kResultSent) failRestart(result, loginFailedInfo(result), "login");
      break;
    }
    case kStateExchangeWaitPing: {
      process.setILoginState(kStateNone);
      process.setIInProcess(0);
      ORVO_LOG(3, "ping finish, exchge auto start");
      process.setProcessEnd("ping", 0);
      const std::string account = process.tmpUserAccount();
      // An exchange that was waiting for the ping starts now from its stored account, appids and
      // bitmap.
      int32_t result =
          innerLoginByExchangeSig(account, process.dwTmpByAppid(), process.dwTmpAppid(), process.dwTmpBitmap(), 1);
      if (result != kResultSent) failRestart(result, loginFailedInfo(result), "exchg");
      break;
    }
    case kStateExchangeD2WaitPing: {
      process.setILoginState(kStateNone);
      process.setIInProcess(0);
      ORVO_LOG(3, "ping finish, exchge d2 auto start");
      process.setProcessEnd("ping", 0);
      const std::string account = process.tmpUserAccount();
      auto tgt = process.tmpTGT();
      auto d2 = process.tmpD2();
      // The D2 exchange reruns with the TGT and D2 tickets kept in the process.
      int32_t result = innerLoginByExchangeSigByD2(tgt, d2, account, process.dwTmpAppid(), process.dwTmpBitmap(), 1);
      if (result != kResultSent) failRestart(result, loginFailedInfo(result), "exchgD2");
      break;
    }
    case kStateLogin:
    case kStateExchange:
    case kStateExchangeD2:
      // The request itself succeeded: the reply's tickets are stored and the delegate is told
      // later.
      handleLoginSuccess();
      break;
    default:
      ORVO_LOG(2, "login success in state {}", process.iLoginState());
      break;
  }
}

void OrvoSdk::protocolLoginFailed(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  const int32_t state = process.iLoginState();
  // The creation ping failed with no request waiting; the failure is only recorded.
  if (state == kStateNone) {
    ORVO_LOG(2, "PROCESS_NONE loginFailed");
    process.setIInProcess(0);
    process.setProcessEnd(std::nullopt, 1);
    return;
  }
  // A login waiting for the ping is still tried after a failed ping; only when it is refused does
  // the delegate hear of it, with this error info. Exchanges waiting for the ping have no such
  // branch and fail below.
  if (state == kStateLoginWaitPing) {
    process.setILoginState(kStateNone);
    process.setIInProcess(0);
    process.setProcessEnd("ping", 1);
    const std::string account = process.tmpUserAccount();
    const platform::Value passwd = process.tmpUserPasswd();
    int32_t rerun = innerLoginWithPasswd(account, process.dwTmpAppid(), passwd, process.dwTmpBitmap(),
                                         static_cast<int32_t>(process.tmpflag()), 1);
    if (rerun != kResultSent) failRestart(rerun, errInfo, "login");
    return;
  }

  // Record result and delegate code: 1 stays 1; 5 gives 19; 16, 18 and 19 give 16; any other
  // result records 17 and reports code 1.
  int16_t recordResult = 17;
  int32_t code = 1;
  const bool hasServerText = process.basicTlvByTag(0x146) != nullptr;
  switch (result) {
    case 1:
      recordResult = 1;
      break;
    case 4:
      ORVO_LOG(1, "登录失败请稍后重试：0x4");
      break;
    case 5:
      recordResult = 19;
      code = 19;
      break;
    case 6:
      ORVO_LOG(1, "登录失败请稍后重试：0x6");
      break;
    case 16:
    case 18:
    case 19:
      recordResult = 16;
      code = 16;
      // The name's stored uin is forgotten, so the next login with the name asks for its uin
      // again.
      platformInfo_->clearNameToUin(process.tmpUserAccount());
      // The local log line is written only when the reply has no server text in TLV 0x146.
      if (!hasServerText) ORVO_LOG(1, "{}", result == 19 ? "登录失败请稍后重试：0x10" : "登录失败请稍后重试：0x11");
      break;
    default:
      ORVO_LOG(1, "登录失败请稍后重试：0xff");
      break;
  }
  // Order: record the end, tell the delegate, upload the log, then reset, so the upload still sees
  // the run's state.
  process.setProcessEnd(std::nullopt, recordResult);
  innerLoginFailed(code, errInfo);
  process.uploadLog(self);
  innerResetLoginProcess();
}

// ---- login success ----

void OrvoSdk::handleLoginSuccess() {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  const uint32_t headUin = process.pkgHeadUin();
  // The ticket set is keyed by the head uin as decimal text, the same key the login used for a uin
  // account.
  const std::string key = fmt::format("{}", headUin);
  auto& sigs = platformInfo_->sigDictionary();
  std::shared_ptr<MemUserAppidSig> userSig;
  if (auto it = sigs.find(key); it != sigs.end() && it->second) {
    userSig = it->second;
  } else {
    userSig = initMemUserAppidSig();
    sigs[key] = userSig;
    userSig->setUserUin(uinFromText(key));
  }

  auto userInfo = userSig->userInfo();
  auto tlv118 = as<OrvoTlv_0x118>(process.basicTlvByTag(0x118));
  auto tlv11a = as<OrvoTlv_0x11a>(process.basicTlvByTag(0x11a));
  auto tlv108 = as<OrvoTlv_Buff>(process.basicTlvByTag(0x108));
  auto tlv11f = as<OrvoTlv_0x11f>(process.basicTlvByTag(0x11f));

  // A name from 0x118 becomes the main account and is stored with the uin; without one, the main
  // account is the uin text.
  if (tlv118 && !tlv118->sName().empty()) {
    userInfo->setSUserMainAccount(tlv118->sName());
    ORVO_LOG(3, "tlv_118.sName  {}", tlv118->sName());
    platformInfo_->setNameToConfig(tlv118->sName(), headUin);
  } else {
    userInfo->setSUserMainAccount(key);
  }
  if (tlv11a) {
    userInfo->setCAge(tlv11a->cAge());
    userInfo->setWFaceId(tlv11a->wFaceId());
    userInfo->setSNickName(tlv11a->sNickName());
    userInfo->setCGender(tlv11a->cGender());
    ORVO_LOG(3, "UserInfo age={}, face={}, nick={}, gender={}", tlv11a->cAge(), tlv11a->wFaceId(), tlv11a->sNickName(),
             tlv11a->cGender());
  }
  if (tlv108) {
    ORVO_LOG(3, "Add Ksid to keychain,  {}", tlv108->acSigBuff().size());
    // The TGTGT key is written only once the ksid was stored, and only when the keychain has no
    // key or one that is not 16 bytes, so a valid stored key is kept.
    if (platformInfo_->setKsidToKeyChain(tlv108->acSigBuff())) {
      auto stored = platformInfo_->tgtgtKeyFromKeyChain();
      if (!stored || stored->size() != 16) {
        const platform::Data& tgtgtKey = process.tmpTGTGT()->sigKey();
        platformInfo_->setTgtgtKeyToKeyChain(tgtgtKey);
        ORVO_LOG(3, "============KEY gen +++++++  keylen={}", tgtgtKey.size());
      }
    }
  }
  userInfo->setDwUserUin(headUin);

  SigArray array;
  array.reserve(10);
  uint32_t appended = 0;

  // The reply's TLVs by app: the login's app first, then the others by number; within an app by tag.
  const uint32_t loginAppid = process.orvoProtocol()->dwSigAppid();
  std::vector<std::tuple<uint32_t, uint16_t, std::shared_ptr<OrvoTlv>>> replies;
  for (const auto& [tagText, byApp] : process.reslutSigTlvList()) {
    for (const auto& [appText, tlv] : byApp) {
      if (tlv) replies.emplace_back(uinFromText(appText), tlv->wTlvT(), tlv);
    }
  }
  // Sorted with the login's app first, then other apps in ascending number, then by tag. For login
  // app 300 and apps 100 and 200, the order is 300, 100, 200.
  std::stable_sort(replies.begin(), replies.end(), [loginAppid](const auto& a, const auto& b) {
    const bool aFirst = std::get<0>(a) == loginAppid;
    const bool bFirst = std::get<0>(b) == loginAppid;
    if (aFirst != bFirst) return aFirst;
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return std::get<1>(a) < std::get<1>(b);
  });

  for (const auto& [appid, tag, tlv] : replies) {
    auto bytes = as<OrvoTlv_Buff>(tlv);
    const TicketTag* ticket = nullptr;
    for (const auto& row : kTicketTags) {
      // The tables hold each tag once, so at most one row matches.
      if (row.tag == tag) ticket = &row;
    }
    const KeyTag* keyTag = nullptr;
    for (const auto& row : kKeyTags) {
      if (row.tag == tag) keyTag = &row;
    }
    if (ticket) {
      // A ticket or key tag whose TLV is not a plain buffer is skipped.
      if (!bytes) continue;
      auto sig = userSig->sigByAppid(appid, ticket->name);
      // A ticket already held for this app and name gets its new bytes; its key stays as it was.
      if (sig) {
        sig->setSig(bytes->acSigBuff());
      } else {
        sig = std::make_shared<MemSig>(ticket->name, appid, bytes->acSigBuff(), platform::Data());
        userSig->setSig(sig);
      }
      // Only the first ticket of each kind is reported: with a TGT for the login app and another
      // app, the array holds the login app's one, and both stay in the set.
      if (!(appended & ticket->bit)) {
        array.push_back(sig);
        appended |= ticket->bit;
      }
      // The priority and exchange time from 0x11f go with the app whose TGT this is;
      // topPriorityAppid reads them later.
      if (tag == 0x10a && tlv11f) userSig->setPriority(tlv11f->dwPriority(), tlv11f->dwExchangeTime(), appid);
    } else if (keyTag) {
      if (!bytes) continue;
      auto sig = userSig->sigByAppid(appid, keyTag->name);
      if (sig) {
        sig->setSigKey(bytes->acSigBuff());
      } else {
        userSig->setSig(std::make_shared<MemSig>(keyTag->name, appid, platform::Data(), bytes->acSigBuff()));
      }
    } else if (tag == 0x106) {
      if (!bytes) continue;
      // A new TGTGT from 0x106 replaces the process's ticket and marks it as new.
      process.tmpTGTGT()->setSig(bytes->acSigBuff());
      process.setHasNewTGTGT(true);
    } else if (tag == 0x10c) {
      if (bytes) process.tmpTGTGT()->setSigKey(bytes->acSigBuff());
    } else if (tag == 0x11d) {
      if (auto other = as<OrvoTlv_0x11d>(tlv)) {
        // 0x11d carries an ST of another app together with its key; it is always appended,
        // whatever kinds were appended before.
        auto sig = std::make_shared<MemSig>("ST", other->dwAppid(), other->acSig(), other->acSigKey());
        userSig->setSig(sig);
        array.push_back(sig);
      }
    } else if (tag == 0x125) {
      if (auto open = as<OrvoTlv_0x125>(tlv)) {
        auto sig = std::make_shared<MemSig>("OPENKEY", appid, open->acSigBuff(), open->openId());
        userSig->setSig(sig);
        array.push_back(sig);
      }
    } else if (tag == 0x132) {
      if (auto token = as<OrvoTlv_0x132>(tlv)) {
        auto sig = std::make_shared<MemSig>("ACCESSTOKEN", appid, token->accessToken(), token->openId());
        userSig->setSig(sig);
        array.push_back(sig);
      }
    } else if (tag == 0x135) {
      if (bytes)
        platformInfo_->setDeviceSig(std::make_shared<MemSig>("DEV", appid, bytes->acSigBuff(), platform::Data()));
    }
  }

  process.setProcessEnd(std::nullopt, 0);
  process.reportLoginInfoWithSdk(self);
  ErrorLogReport::singleton()->setOrvoSdk(self);

  const int32_t state = process.iLoginState();
  // The last-login info is reset only after a password login, not after an exchange.
  if (state == kStateLogin) platformInfo_->resetLastLoginInfo();

  std::optional<platform::Data> passwdSig;
  const uint32_t flag = process.tmpflag();
  // A password ticket is made only for a password login with flag 1, 3 or kFlagPwdSig; the other
  // flags leave passwdSig empty for the delegate.
  if (state == kStateLogin && (flag == 1 || flag == 3 || flag == static_cast<uint32_t>(kFlagPwdSig))) {
    platform::Data buffer;
    buffer.reserve(1000);
    auto sealKey = platformInfo_->tgtgtKeyFromKeyChain();
    ORVO_LOG(3, "============KEY encrypt +++++++  keylen={}", sealKey ? sealKey->size() : 0);
    // It is sealed with the TGTGT key held in the keychain (possibly none), the key that opens it
    // on a later login.
    if (userSig->encodeUserPwdSig(*process.tmpTGTGT(), sealKey, buffer)) {
      ORVO_LOG(3, "Write SIG len={}", buffer.size());
      // Stored in the configuration under the uin, where a later kFlagPwdSig login and
      // hasRememberPwdSig find it.
      platformInfo_->setSavePwdSigToConfig(buffer, userInfo->dwUserUin());
      passwdSig = std::move(buffer);
    } else {
      ORVO_LOG(2, "Write SIG failed");
    }
  }
  storeLoginSuccess(state);
  platformInfo_->writeSigDataTofile();

  // The delegate hears of the success once what it stored is on disk (the keychain item, the
  // configuration, the ticket file, in that order): a process ended right after it loses none of
  // it, and the main thread never waits for the disk. Until then the process stays in its state
  // (the facade is busy) but its engine is done with the request.
  process.orvoProtocol()->resetProtocol();
  // The report comes back on the calling queue, or on the main queue when the caller is on none.
  auto queue = platform::DispatchQueue::current();
  if (!queue) queue = platform::DispatchQueue::main();
  std::weak_ptr<OrvoSdk> weak = self;
  // Lets a clearing of this account give up the report before it is made.
  untoldAccount_ = key;
  // whenWritten calls back with false when kTellWait passes first; the delegate is told anyway.
  OrvoStoreWriter::shared().whenWritten(
      queue,
      [weak, run = processRun_, array = std::move(array), userInfo, passwdSig = std::move(passwdSig)](bool written) {
        if (!written) ORVO_LOG(2, "login success told before its stores were written ({} ms)", kTellWait.count());
        if (auto sdk = weak.lock()) sdk->tellLoginSuccess(run, array, userInfo, passwdSig);
      },
      kTellWait);
}

void OrvoSdk::tellLoginSuccess(uint64_t run, const SigArray& array, const std::shared_ptr<OrvoUserInfo>& userInfo,
                               const std::optional<platform::Data>& passwdSig) {
  // The app gave the run up (resetLoginProcess) before it could be told: what it stored stays.
  if (run != processRun_) return;
  auto self = shared_from_this();
  // The delegate hears of the success before the reset below, so during the call the facade still
  // counts as busy.
  if (auto delegate = userLoginProcess_->sdkDelegate()) delegate->loginSuccessSig(array, userInfo, passwdSig);
  // The reset also bumps the run number, so a second report of this run would return at once.
  innerResetLoginProcess();
  // The ticket file follows what the delegate changed of the tickets, if anything.
  platformInfo_->writeSigDataTofileIfChanged();
}

// ---- verification steps ----

bool OrvoSdk::isBusy() const {
  // Busy while any state is set, which includes a request waiting for the ping or the delegate's
  // report, or while a request is in flight.
  return userLoginProcess_->iLoginState() != kStateNone || userLoginProcess_->iInProcess() != 0;
}

bool OrvoSdk::stepAllowed() const {
  // A step needs an open login that is not waiting for the engine; for example, after a picture
  // report iInProcess is 0 and a step passes, while during a challenge search it is 1 and the step
  // gets kResultBusy.
  if (userLoginProcess_->iLoginState() == kStateNone || userLoginProcess_->iInProcess() != 0) {
    ORVO_LOG(2, "Not in Login Process, return error");
    return false;
  }
  return true;
}

int32_t OrvoSdk::refreshPictureData(const std::string& account) {
  (void)account;
  // The account is not used: the step acts on the login already open.
  if (!stepAllowed()) return kResultBusy;
  int32_t result = returnValue(userLoginProcess_->refreshPic());
  // Each step is recorded with its own result, whether or not it was sent.
  userLoginProcess_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

int32_t OrvoSdk::checkPictureAndLogin(const std::string& account, const std::string& picInput) {
  (void)account;
  if (!stepAllowed()) return kResultBusy;
  auto answer = std::make_shared<OrvoTlv_0x2>();
  // Version 2 answer: the typed code, keyed with the sig of the picture's 0x105 TLV when it is
  // present.
  answer->setWPicSigVer(2);
  answer->setSCode(picInput);
  if (auto picture = as<OrvoTlv_0x105>(userLoginProcess_->basicTlvByTag(0x105))) {
    answer->setAcEncryptKey(picture->acSig());
  }
  userLoginProcess_->addBasicTlv(answer);
  int32_t result = returnValue(userLoginProcess_->checkPic());
  userLoginProcess_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

int32_t OrvoSdk::refreshSmsCode(const std::string& account) {
  (void)account;
  if (!stepAllowed()) return kResultBusy;
  int32_t result = returnValue(userLoginProcess_->refreshSmsCode());
  userLoginProcess_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

int32_t OrvoSdk::checkSmsCodeAndLogin(const std::string& account, const std::string& smsInput) {
  (void)account;
  if (!stepAllowed()) return kResultBusy;
  auto answer = std::make_shared<OrvoTlv_0x127>();
  answer->setWVer(0);
  answer->setMsgCode(smsInput);
  // The SMS answer carries the random data from 0x126 when the engine holds it.
  if (auto random = as<OrvoTlv_0x126>(userLoginProcess_->basicTlvByTag(0x126))) answer->setRandData(random->randData());
  userLoginProcess_->addBasicTlv(answer);
  int32_t result = returnValue(userLoginProcess_->checkSmsCode());
  userLoginProcess_->setProcessStep(std::nullopt, static_cast<int16_t>(result));
  return result;
}

void OrvoSdk::protocolShowPicture(const platform::Value&) {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  // Recorded as step 2; the picture is empty when no 0x105 TLV is held.
  process.setProcessStep(std::nullopt, 2);
  platform::Data picture;
  if (auto tlv = as<OrvoTlv_0x105>(process.basicTlvByTag(0x105))) picture = tlv->acPicData();
  if (auto delegate = process.sdkDelegate()) delegate->showPicture(picture);
  // Disconnects and clears iInProcess while keeping the state, so the login stays open and
  // stepAllowed accepts the answer.
  process.disconnect();
  process.setIInProcess(0);
}

void OrvoSdk::protocolInputSmsCode(uint32_t, uint32_t, const std::optional<std::string>&) {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  auto tlv = as<OrvoTlv_0x129>(process.basicTlvByTag(0x129));
  // Recorded as step 160; hold time, timeout and phone number are 0, 0 and empty when no 0x129 TLV
  // is held.
  process.setProcessStep(std::nullopt, 160);
  if (auto delegate = process.sdkDelegate()) {
    delegate->inputSmsCode(tlv ? tlv->dwHoldTime() : 0, tlv ? tlv->dwTimeout() : 0, tlv ? tlv->phoneNo() : "");
  }
  process.disconnect();
  process.setIInProcess(0);
}

void OrvoSdk::protocolLoginError(int32_t result, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  std::string message = errInfo ? errInfo->sErrorMsg() : std::string();
  // The server's text in 0x146 wins over the error info's message.
  if (auto server = as<OrvoTlv_0x146>(process.basicTlvByTag(0x146))) message = server->sErrorMsg();
  process.setProcessStep(std::nullopt, static_cast<int16_t>(result));
  if (auto delegate = process.sdkDelegate()) delegate->inputSmsCodeError(message);
  process.disconnect();
  process.setIInProcess(0);
  process.uploadLog(self);
}

// ---- challenge ----

std::optional<OrvoSdk::ChallengeAnswer> OrvoSdk::solveChallenge(platform::ByteView g, platform::ByteView n,
                                                                platform::ByteView y, platform::ByteView s,
                                                                uint32_t tries, const std::atomic<bool>* stop) {
  // Every operand is bounded before any arithmetic, so the search cannot be made to work on
  // numbers of any size.
  for (platform::ByteView operand : {g, n, y, s}) {
    if (operand.size() > kMaxChallengeOperandBytes) return std::nullopt;
  }
  BN_CTX* ctx = BN_CTX_new();
  // Operands are read as big-endian unsigned numbers; s is the first exponent tried.
  BIGNUM* G = BN_bin2bn(g.data(), static_cast<int>(g.size()), nullptr);
  BIGNUM* N = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BIGNUM* Y = BN_bin2bn(y.data(), static_cast<int>(y.size()), nullptr);
  BIGNUM* X = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
  BIGNUM* R = BN_new();
  std::optional<ChallengeAnswer> answer;
  // Any failed allocation gives no answer; the BN_free calls below accept null.
  if (ctx && G && N && Y && X && R) {
    ChallengeAnswer found;
    bool failed = false;
    // Tries X = s, s+1 and so on for G^X mod N == Y; with tries 3 and s 5 it tests 5, 6 and 7 and
    // stops at the first match.
    for (uint32_t i = 1; i <= tries; ++i) {
      // A raised stop flag ends the search with no answer, just like an arithmetic failure.
      if (stop && stop->load()) {
        failed = true;
        break;
      }
      if (i > 1 && !BN_add_word(X, 1)) {
        failed = true;
        break;
      }
      // The count of exponents tested, including the matching one.
      found.tries = i;
      if (!BN_mod_exp(R, G, X, N, ctx)) {
        failed = true;
        break;
      }
      if (BN_cmp(R, Y) == 0) {
        found.found = true;
        break;
      }
    }
    // tries 0 tests nothing and gives no answer; a finished search without a match gives an answer
    // with found false.
    if (!failed && found.tries > 0) {
      // X as minimal big-endian bytes; it is the match, or the last exponent tried.
      found.x.resize(static_cast<size_t>(BN_num_bytes(X)));
      BN_bn2bin(X, found.x.data());
      // The decimal texts exist only for the log; R is the value of the last try.
      if (char* text = BN_bn2dec(R)) {
        found.r = text;
        OPENSSL_free(text);
      }
      if (char* text = BN_bn2dec(X)) {
        found.xDecimal = text;
        OPENSSL_free(text);
      }
      answer = std::move(found);
    }
  }
  BN_free(R);
  BN_free(X);
  BN_free(Y);
  BN_free(N);
  BN_free(G);
  BN_CTX_free(ctx);
  return answer;
}

void OrvoSdk::caculateChallenge() {
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  auto challenge = as<OrvoTlv_0x122>(process.basicTlvByTag(0x122));
  // The connection is closed before the search, which can take a long time.
  process.disconnect();
  ORVO_LOG(3, "caculateChallenge enter");
  const platform::MonoTime start = platform::Clock::now();
  // Any earlier search is stopped and its report will be ignored.
  abandonChallenge();
  if (!challenge) {
    ORVO_LOG(1, "caculateChallenge without tlv 0x122");
    // Search number 0 means refused before any search; finishChallenge fails the login.
    finishChallenge(0, std::nullopt, start);
    return;
  }
  for (const auto* operand : {&challenge->G(), &challenge->N(), &challenge->Y(), &challenge->S()}) {
    if (operand->size() > kMaxChallengeOperandBytes) {
      ORVO_LOG(1, "caculateChallenge operand of {} bytes refused", operand->size());
      finishChallenge(0, std::nullopt, start);
      return;
    }
  }
  // The search runs on a worker: the main thread goes on meanwhile, and no other step may start
  // until it reports back.
  process.setIInProcess(1);
  // Each search gets a new non-zero number; finishChallenge acts only on the current one.
  const uint64_t search = ++lastChallengeSearch_;
  challengeSearch_ = search;
  challengeStop_ = std::make_shared<std::atomic<bool>>(false);
  // The worker holds a weak pointer, so it never keeps the facade alive; a report for a destroyed
  // facade is dropped.
  std::weak_ptr<OrvoSdk> weak = std::static_pointer_cast<OrvoSdk>(shared_from_this());
  platform::DispatchQueue::global()->async(
      [weak, search, start, stop = challengeStop_, g = challenge->G(), n = challenge->N(), y = challenge->Y(),
       s = challenge->S()] {
        auto answer = solveChallenge(g, n, y, s, kChallengeTries, stop.get());
        // The result is passed to the main queue, where all process state is changed.
        platform::DispatchQueue::main()->async([weak, search, start, answer] {
          if (auto self = weak.lock()) self->finishChallenge(search, answer, start);
        });
      });
}

void OrvoSdk::abandonChallenge() {
  // A worker still running stops at its next try; with the number at 0 its report no longer
  // matches.
  if (challengeStop_) challengeStop_->store(true);
  challengeStop_.reset();
  challengeSearch_ = 0;
}

void OrvoSdk::finishChallenge(uint64_t search, const std::optional<ChallengeAnswer>& answer, platform::MonoTime start) {
  // A search that was abandoned (a reset, a new challenge) answers nothing.
  if (search != challengeSearch_) return;
  auto self = shared_from_this();
  auto& process = *userLoginProcess_;
  // A real search frees the process for steps again; a refusal (search 0) had not set iInProcess.
  if (search != 0) {
    challengeSearch_ = 0;
    challengeStop_.reset();
    process.setIInProcess(0);
  }
  auto challenge = as<OrvoTlv_0x122>(process.basicTlvByTag(0x122));
  // Every path fails unless the answer is sent.
  int32_t result = kResultChallengeFailed;
  if (search == 0 || !challenge) {
    // Refused before any search.
  } else if (answer) {
    ORVO_LOG(3, "rst_Y = {}", answer->r);
    ORVO_LOG(3, "S = {}", answer->xDecimal);
    ORVO_LOG(3, "tries = {}", answer->tries);
    if (!answer->found) {
      // The search is bounded; an answer known to be wrong is not sent.
      ORVO_LOG(1, "caculateChallenge no answer in {} tries", answer->tries);
    } else {
      // The time spent counts from the challenge's arrival, including the queue hops, cut down to
      // whole milliseconds.
      const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(platform::Clock::now() - start).count();
      const uint32_t costMs = static_cast<uint32_t>(spent / 1000);
      auto reply = std::make_shared<OrvoTlv_0x123>();
      reply->setG(challenge->G());
      reply->setN(challenge->N());
      reply->setY(challenge->Y());
      reply->setX(answer->x);
      reply->setDwCalTime(costMs);
      process.addBasicTlv(reply);
      ORVO_LOG(3, "costtime = {}", costMs);
      result = returnValue(process.checkChallenge(costMs));
      // A sent answer records a step and keeps the login open; the engine's next report decides
      // the run.
      if (result == kResultSent) {
        process.setProcessStep(std::nullopt, 0);
        return;
      }
    }
  } else {
    ORVO_LOG(1, "caculateChallenge arithmetic failed");
  }

  // Failure: record, tell the delegate with kResultChallengeFailed or the engine's refusal code,
  // then reset.
  process.setProcessEnd(std::nullopt, kResultChallengeFailed);
  innerLoginFailed(result, loginFailedInfo(result));
  ORVO_LOG(1, "登录失败请稍后重试：0x12");
  innerResetLoginProcess();
}

// ---- ticket exchange ----

int32_t OrvoSdk::loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid,
                                    uint32_t sigBitmap) {
  // from 0 lets the inner call record the process begin itself, with no list of other appids.
  return innerLoginByExchangeSig(trimAccount(account), byAppid, forAppid, sigBitmap, 0);
}

int32_t OrvoSdk::loginByExchangeSig(const std::string& account, uint32_t byAppid, uint32_t forAppid, uint32_t sigBitmap,
                                    const std::vector<uint32_t>& otherAppids) {
  const std::string trimmed = trimAccount(account);
  // A call refused as busy does not touch the running run's record or its other-appid list.
  if (!isBusy()) {
    userLoginProcess_->setProcessBegin("exchg");
    userLoginProcess_->setOtherAppidList(otherAppids, static_cast<uint32_t>(otherAppids.size()), kOtherAppidBitmap);
  }
  return innerLoginByExchangeSig(trimmed, byAppid, forAppid, sigBitmap, 1);
}

int32_t OrvoSdk::innerLoginByExchangeSig(const std::string& accountArg, uint32_t byAppid, uint32_t forAppid,
                                         uint32_t sigBitmap, int32_t from) {
  auto self = shared_from_this();
  const std::string account = trimAccount(accountArg);
  auto& process = *userLoginProcess_;
  if (from == 0 && !isBusy()) process.setProcessBegin("exchg");
  // Busy includes a request waiting for the ping.
  if (process.iLoginState() != kStateNone || process.iInProcess() != 0) {
    ORVO_LOG(2, "Has in Login Process, return error");
    return kResultBusy;
  }
  // tmpflag 0 for an exchange; a password ticket is only made after a password login.
  process.setTmpflag(0);
  process.setILoginState(kStateExchange);
  process.setTmpUserAccount(account);
  process.setDwTmpAppid(forAppid);
  process.setDwTmpByAppid(byAppid);
  process.setDwTmpBitmap(sigBitmap);
  ErrorLogReport::singleton()->setUserAccount(account);
  process.setILoginState(kStateExchangeWaitPing);
  // While the creation ping is unfinished, the exchange answers Sent and starts from
  // protocolLoginSuccessSig in ExchangeWaitPing.
  if (!process.hasPingServer()) {
    ORVO_LOG(3, "exchage do not ping, waiting....");
    return kResultSent;
  }
  process.setILoginState(kStateExchange);

  int32_t result = kResultRefused;
  if (auto userSig = sigSetForAccount(account)) {
    // byAppid 0 takes the TGT of the app with the highest priority; otherwise the TGT of byAppid
    // must be held.
    const uint32_t appidOfTgt = byAppid == 0 ? userSig->topPriorityAppid() : byAppid;
    if (auto tgt = userSig->sigByAppid(appidOfTgt, "TGT")) {
      ORVO_LOG(3, "TGT is {}", tgt->description());
      process.setPkgHeadUin(userSig->userUin());
      process.setLoginAppid(forAppid, process.dwTmpSubAppid());
      setGetSigBitmap(sigBitmap);
      result = returnValue(process.exchangeSig(tgt));
      // A sent exchange keeps its state; every other path resets and records the end below.
      if (result == kResultSent) return result;
    } else {
      ORVO_LOG(2, "CAN NOT Sig in Mem for Appid {} {}", appidOfTgt, account);
    }
  } else {
    ORVO_LOG(2, "CAN NOT Sig in Mem for Appid {} {}", forAppid, account);
  }
  innerResetLoginProcess();
  process.setProcessEnd("exchg", static_cast<int16_t>(result));
  return result;
}

int32_t OrvoSdk::loginByExchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2,
                                        const std::string& account, uint32_t appid, uint32_t sigBitmap,
                                        const std::vector<uint32_t>& otherAppids) {
  const std::string trimmed = trimAccount(account);
  if (!isBusy()) {
    userLoginProcess_->setProcessBegin("exchgD2");
    userLoginProcess_->setOtherAppidList(otherAppids, static_cast<uint32_t>(otherAppids.size()), kOtherAppidBitmap);
  }
  return innerLoginByExchangeSigByD2(tgt, d2, trimmed, appid, sigBitmap, 1);
}

int32_t OrvoSdk::innerLoginByExchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2,
                                             const std::string& accountArg, uint32_t appid, uint32_t sigBitmap,
                                             int32_t from) {
  auto self = shared_from_this();
  const std::string account = trimAccount(accountArg);
  auto& process = *userLoginProcess_;
  if (from == 0 && !isBusy()) process.setProcessBegin("exchgD2");
  if (process.iLoginState() != kStateNone || process.iInProcess() != 0) {
    ORVO_LOG(2, "Has in Login Process, return error");
    return kResultBusy;
  }
  process.setTmpflag(0);
  process.setILoginState(kStateExchangeD2);
  process.setTmpUserAccount(account);
  process.setDwTmpAppid(appid);
  process.setTmpD2(d2);
  process.setTmpTGT(tgt);
  process.setDwTmpBitmap(sigBitmap);
  ErrorLogReport::singleton()->setUserAccount(account);
  process.setILoginState(kStateExchangeD2WaitPing);
  if (!process.hasPingServer()) {
    ORVO_LOG(3, "exchage d2 do not ping, waiting....");
    return kResultSent;
  }
  process.setILoginState(kStateExchangeD2);

  int32_t result = kResultRefused;
  // The D2 exchange needs a uin account, because the head uin is read from the account text, and a
  // TGT.
  if (isNameAccount(account) || !tgt) {
    ORVO_LOG(2, "exchange d2 needs a uin account and a TGT");
  } else {
    ORVO_LOG(3, "TGT is {}", tgt->description());
    if (!d2) {
      ORVO_LOG(2, "exchange d2 without D2");
    } else {
      ORVO_LOG(3, "D2 is {}", d2->description());
      process.setPkgHeadUin(uinFromText(account));
      process.setLoginAppid(appid, process.dwTmpSubAppid());
      setGetSigBitmap(sigBitmap);
      result = returnValue(process.exchangeSigByD2(tgt, d2));
      if (result == kResultSent) return result;
    }
  }
  innerResetLoginProcess();
  process.setProcessEnd("exchgD2", static_cast<int16_t>(result));
  return result;
}

// ---- local queries ----

bool OrvoSdk::isNeedLoginWithPasswd(const std::string& account, uint32_t appid) const {
  const std::string trimmed = trimAccount(account);
  // A password is needed when the account has no ticket set, or no TGT for the appid or for its
  // top-priority app.
  auto userSig = sigSetForAccount(trimmed);
  if (!userSig) {
    ORVO_LOG(3, "CAN NOT Sig in Mem for Appid {} {}", appid, trimmed);
    return true;
  }
  if (userSig->sigByAppid(appid, "TGT")) {
    ORVO_LOG(3, "Find Sig in Mem for Appid {}", appid);
    return false;
  }
  const uint32_t top = userSig->topPriorityAppid();
  ORVO_LOG(3, "TopPriorityAppid {}", top);
  // The TGT of the top-priority app also counts, since loginByExchangeSig with byAppid 0 uses that
  // one.
  if (userSig->sigByAppid(top, "TGT")) return false;
  ORVO_LOG(3, "CAN NOT Sig in Mem for Appid {} {}", appid, trimmed);
  return true;
}

bool OrvoSdk::userSigArray(SigArray& sigs, const std::string& account, uint32_t appid, uint32_t sigBitmap,
                           const std::vector<uint32_t>& otherAppids, int32_t expireTime) const {
  const std::string trimmed = trimAccount(account);
  // An unknown name fails before the set lookup; sigSetForAccount would answer null for it too.
  if (!uinTextForAccount(trimmed)) {
    ORVO_LOG(2, "cannot find name -> uin");
    return false;
  }
  auto userSig = sigSetForAccount(trimmed);
  if (!userSig) {
    ORVO_LOG(2, "userSig is nil");
    return false;
  }
  // expireTime -1 skips the expiry check.
  if (expireTime != -1 && userSig->hasExpireByAppid(appid, static_cast<uint32_t>(expireTime))) {
    ORVO_LOG(2, "sig time out...");
    return false;
  }
  // Kinds are gathered in kSigArrayOrder, which ends with TGT; bits outside that order (0x400, D2,
  // SID) are never gathered. Any missing ticket gives false, and the tickets pushed before the
  // miss stay in sigs.
  for (uint32_t bit : kSigArrayOrder) {
    if (!(sigBitmap & bit)) continue;
    const std::string name = sigTypeToName(bit).value_or("");
    auto sig = userSig->sigByAppid(appid, name);
    if (!sig) {
      ORVO_LOG(2, "Not Find Sig {} in Mem for Appid 0x{:x}", name, appid);
      return false;
    }
    sigs.push_back(sig);
  }
  // With the ST bit set, each other appid must hold an ST too; they are appended in the order
  // given.
  if (sigBitmap & 0x80) {
    for (uint32_t other : otherAppids) {
      auto sig = userSig->sigByAppid(other, "ST");
      if (!sig) {
        ORVO_LOG(2, "Not Find Sig {} in Mem for Appid 0x{:x}", "ST", other);
        return false;
      }
      sigs.push_back(sig);
    }
  }
  return true;
}

std::shared_ptr<OrvoUserInfo> OrvoSdk::getBasicUserInfo(const std::string& account) const {
  auto userSig = sigSetForAccount(trimAccount(account));
  return userSig ? userSig->userInfo() : nullptr;
}

bool OrvoSdk::hasRememberPwdSig(const std::string& account) const {
  auto uinText = uinTextForAccount(trimAccount(account));
  if (!uinText) return false;
  // True only for a non-empty password ticket stored for the uin; an unknown name gives false.
  auto stored = platformInfo_->pwdSigUser(uinFromText(*uinText));
  return stored && !stored->empty();
}

void OrvoSdk::clearRememberPwdSig(const std::string& account) {
  // Forgets, then waits at most kClearWait for the writer to put the change on disk.
  forgetRememberPwdSig(account);
  waitForClearing("clearRememberPwdSig");
}

void OrvoSdk::forgetRememberPwdSig(const std::string& account) {
  auto uinText = uinTextForAccount(trimAccount(account));
  if (!uinText) return;
  // A success still waiting to be told for this uin is given up before its password ticket is
  // removed.
  giveUpUntoldSuccess(uinText);
  platformInfo_->clearPwdSigUser(uinFromText(*uinText));
}

// Answers true in every case; an unknown name or a missing ticket set changes nothing.
bool OrvoSdk::clearUserLoginData(const std::string& account, uint32_t appid) {
  auto userSig = sigSetForAccount(trimAccount(account));
  auto uinText = uinTextForAccount(trimAccount(account));
  if (!uinText) return true;
  if (userSig) {
    giveUpUntoldSuccess(uinText);
    // Only the tickets of this appid go; the ticket file is rewritten and waited for.
    userSig->removeSigByAppid(appid);
    platformInfo_->writeSigDataTofile();
    waitForClearing("clearUserLoginData");
  }
  return true;
}

bool OrvoSdk::clearUserLoginData(const std::string& account) {
  forgetUserLoginData(trimAccount(account));
  waitForClearing("clearUserLoginData");
  return true;
}

void OrvoSdk::forgetUserLoginData(const std::string& trimmed) {
  auto& sigs = platformInfo_->sigDictionary();
  // A name loses its ticket set and its stored uin; a uin account loses only its set.
  if (isNameAccount(trimmed)) {
    if (auto uinText = uinTextForAccount(trimmed)) {
      giveUpUntoldSuccess(uinText);
      sigs.erase(*uinText);
      platformInfo_->clearNameToUin(trimmed);
    }
  } else {
    giveUpUntoldSuccess(trimmed);
    sigs.erase(trimmed);
  }
  // The ticket file is rewritten even when nothing was erased.
  platformInfo_->writeSigDataTofile();
}

// ---- ticket kinds ----

std::optional<std::string> OrvoSdk::sigTypeToName(uint32_t sigType) {
  for (const auto& kind : kSigKinds) {
    // Bits 0x80 and 0x400 both answer "ST"; an unlisted bit gives none.
    if (kind.bit == sigType) return std::string(kind.name);
  }
  return std::nullopt;
}

uint16_t OrvoSdk::sigTypeToTlvT(uint32_t sigType) {
  for (const auto& kind : kSigKinds) {
    if (kind.bit == sigType) return kind.tag;
  }
  // 0 for an unlisted bit and for the kinds with no tag, D2 and SID.
  return 0;
}

// ---- accessors ----

platform::Value OrvoSdk::sdkNameDictionary() const {
  return platformInfo_->nameDictionary();
}

MemUserAppidSig::SigDictionary OrvoSdk::sdkSigDictionary() const {
  // Returns a copy of the map; the ticket sets inside it are the same objects the facade uses.
  return platformInfo_->sigDictionary();
}

uint32_t OrvoSdk::serverTime() const {
  return userLoginProcess_->serverTime();
}

uint32_t OrvoSdk::sdkVerForApp() const {
  return platformInfo_->dwMyVer();
}

uint32_t OrvoSdk::sdkPubNoForApp() const {
  return platformInfo_->dwMyPubNo();
}

uint32_t OrvoSdk::sdkClientTypeForApp() const {
  return platformInfo_->dwMyClientType();
}

std::shared_ptr<RemortServerList> OrvoSdk::sdkServerInfo() const {
  return platformInfo_->stServerinfo();
}

uint8_t OrvoSdk::serverReplyErrorCode() const {
  // The reply code of the engine's last reply.
  return userLoginProcess_->orvoProtocol()->cReplyCode();
}

int32_t OrvoSdk::serverReplyErrorActionType() const {
  return userLoginProcess_->orvoProtocol()->replyCodeActionType();
}
