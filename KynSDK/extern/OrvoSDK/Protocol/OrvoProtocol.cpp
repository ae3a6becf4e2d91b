/*
 * Drives the login exchange over a SocketNetworkAdapter. Each public request hands a function code
 * and a body builder to sendRequest, which connects if needed, writes the sub-command, a TLV count
 * and the TLVs, enciphers them under a fresh 16-byte key and frames the result. The reply comes
 * back in two reads, tagged head and body. The body is deciphered and its reply code and TLV list
 * are read, with tickets accepted only from a 0x119 that opens under the A1 key. A table then maps
 * the code to one delegate call. Basic TLVs are kept by tag string and tickets by tag, then app
 * id.
 */
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/ErrorLogReport.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgFrame.h"
#include "KynSDK/extern/OrvoSDK/Protocol/ProcessCallback.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x100.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x116.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x11d.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x130.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x140.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x141.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x146.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x147.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x149.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x150.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x17.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x18.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_String.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace {

// The title and default messages for OrvoErrInfo. The three shared texts below are reused by
// several rows of the reply-code table.
constexpr char kLoginFailedTitle[] = "登录失败";
constexpr char kPwdWrong[] = "帐号或密码错误，请重新输入。";
constexpr char kAccountWrong[] = "请输入正确的帐号。";
constexpr char kLongNoLogin[] = "您长时间没有登录，为确保安全，请重新输入密码。";

// The tags filed as tickets, by the login's app id.
const std::set<uint16_t>& ticketTags() {
  // Built once: the listed tags plus the run 0x10a through 0x111 inclusive (8 tags). addBasicTlv
  // files all of them under the current sig app id.
  static const std::set<uint16_t> tags = [] {
    std::set<uint16_t> t{0x101, 0x102, 0x103, 0x106, 0x114, 0x115, 0x117, 0x11c, 0x120, 0x121,
                         0x125, 0x132, 0x133, 0x134, 0x135, 0x136, 0x143, 0x164, 0x305};
    for (uint16_t tag = 0x10a; tag <= 0x111; ++tag) t.insert(tag);
    return t;
  }();
  return tags;
}

// Filed by a login success beside the tickets, so taken only from inside 0x119: 0x11d (a ticket
// with its key), 0x108 (the ksid), 0x118 (the main account), 0x11a (the profile), 0x11f (the
// tickets' priority and exchange time).
const std::set<uint16_t>& innerOnlyTags() {
  static const std::set<uint16_t> tags{0x108, 0x118, 0x11a, 0x11d, 0x11f};
  return tags;
}

// What the basic list keeps across a reset.
const std::set<uint16_t> kKeptOnReset{0x100, 0x142, 0x107, 0x116, 0x18, 0x147, 0x149};

// The delegate call a reply code leads to; actOnReplyCode switches on it.
enum class Call { Success, Failed, Error, Picture, Challenge, Sms };

// One row per server reply code. asksAccountAgain sets replyCodeActionType_ to 1. defaultCode and
// defaultMessage fill OrvoErrInfo only when the reply has no 0x146. result is the number passed to
// protocolLoginFailed or protocolLoginError.
struct ReplyCodeRow {
  int32_t code;  // -1: every other code
  const char* logText;
  bool asksAccountAgain;
  uint16_t defaultCode;
  const char* defaultMessage;  // none: the call takes no error info defaults
  Call call;
  int32_t result;
};

// Searched in order. A code not listed, e.g. 0x04 or 0x07, falls through to kOtherReplyCode, a
// failure with result 19.
constexpr ReplyCodeRow kReplyCodes[] = {
    {0x00, "SERVER_RETURN_SECCESS", false, 0, nullptr, Call::Success, 0},
    {0x01, "SERVER_RETURN_PWD_ERROR", true, 18, kPwdWrong, Call::Failed, 16},
    {0x02, "Need pic", false, 0, nullptr, Call::Picture, 0},
    {0x03, "Need challenge", false, 0, nullptr, Call::Challenge, 0},
    {0x05, "SERVER_RETURN_ACCOUNT_ERROR", true, 18, kAccountWrong, Call::Failed, 16},
    {0x06, "SERVER_RETURN_INFO_ERROR", false, 18, "请您稍后重试。", Call::Failed, 19},
    {0x0c, "SERVER_RETURN_NEED_NAME", true, 18, kPwdWrong, Call::Failed, 16},
    {0x0f, "SERVER_RETURN_A2_TIME_OUT", true, 18, kLongNoLogin, Call::Failed, 16},
    {0x10, "SERVER_RETURN_TGTGT_TIME_OUT", true, 18, kLongNoLogin, Call::Failed, 16},
    {0x12, "SERVER_RETURN_UIN_ERROR", true, 18, kAccountWrong, Call::Failed, 16},
    {0x2b, "SERVER_RETURN_NOT_CFT", true, 18, kPwdWrong, Call::Failed, 16},
    {0x2c, "SERVER_RETURN_REJECTED_CFT", true, 18, kPwdWrong, Call::Failed, 16},
    {0x9a, "TIME OUT", false, 18, "网络超时，请稍后重试", Call::Failed, 1},
    {0xa0, "Need inputSmsCode", false, 0, nullptr, Call::Sms, 0},
    {0xa1, "SERVER_RETURN_SMS_CODE_FEQ_LMT", false, 18, "短信频率限制，请稍后重试。", Call::Error, 18},
    {0xa2, "SERVER_RETURN_SMS_CODE_GET_FLD", false, 18, "短信获取失败，请稍后重试。", Call::Error, 18},
    {0xa3, "inputSmsCode ERROR", false, 163, "短信验证码错误，请确认后重新输入。", Call::Error, 163},
    {0xb0, "SERVER_RETURN_NAME_UIN_CHGE", true, 18, kPwdWrong, Call::Failed, 16},
};
// Its -1 can never equal a uint8_t code, so this row is reached only when the loop finds nothing.
constexpr ReplyCodeRow kOtherReplyCode{-1, "OTHER ERROR", false, 18, "登录失败。", Call::Failed, 19};

const ReplyCodeRow& replyCodeRow(uint8_t code) {
  for (const auto& row : kReplyCodes) {
    if (row.code == code) return row;
  }
  return kOtherReplyCode;
}

// Null when the TLV is null or not of the asked kind, so callers test the result rather than the
// tag.
template <typename Kind>
std::shared_ptr<Kind> as(const std::shared_ptr<OrvoTlv>& tlv) {
  return std::dynamic_pointer_cast<Kind>(tlv);
}

// The wall clock in whole seconds, wrapped into 32 bits. Differences with server times are taken
// in the same unsigned arithmetic and then read as signed.
uint32_t localTime() {
  return static_cast<uint32_t>(static_cast<int64_t>(platform::Clock::wallTime()));
}

}  // namespace

// ---- creation and state ----

OrvoProtocol::OrvoProtocol(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
                           std::weak_ptr<OrvoSelfCallBackProcotol> delegate)
    : pkgHead_(clientVer, pubNo, clientType), protocolDelegate_(std::move(delegate)) {
  // Held for the engine's lifetime and released in the destructor.
  platformInfoHeld_ = orvo_platform_info_acquire();
}

std::shared_ptr<OrvoProtocol> OrvoProtocol::initWithClientVer(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
                                                              std::weak_ptr<OrvoSelfCallBackProcotol> delegate) {
  // Creation takes two steps because the adapter needs a shared pointer to the engine, which the
  // constructor cannot give. The reply cap comes from maxReplyLength.
  auto engine = std::make_shared<OrvoProtocol>(clientVer, pubNo, clientType, std::move(delegate));
  engine->socketAdapter_ = SocketNetworkAdapter::initWithDelegate(engine, maxReplyLength());
  engine->timeOut_ = kDefaultTimeout;

  // Seeds 0x116 and 0x18, the basic TLVs every engine starts with. Both are in kKeptOnReset, so a
  // reset keeps them.
  auto tlv116 = std::make_shared<OrvoTlv_0x116>();
  tlv116->setCVer(0);
  tlv116->setDwMiscBitmap(0x7C);
  tlv116->setDwGetAppSig(0);
  tlv116->setCAppidNum(0);
  engine->basicInfoTlvList_[tlv116->getTlvTagString()] = tlv116;

  auto tlv18 = std::make_shared<OrvoTlv_0x18>();
  tlv18->setWPingVer(0);
  auto info = orvo_platform_info_shared();
  // Falls back to the built-in big version when no shared platform info exists.
  tlv18->setDwSSOVer(info ? info->orvoBigVer() : OrvoPlatformInfo::kBigVersion);
  tlv18->setDwAppID(0);
  tlv18->setDwAppClientVer(clientVer);
  tlv18->setDwUin(0);
  tlv18->setWRedirectCount(0);
  tlv18->setWResvLen(0);
  engine->basicInfoTlvList_[tlv18->getTlvTagString()] = tlv18;

  engine->crtCarrierName_ = OrvoPlatformInfo::orvoCrtCarrierName();
  return engine;
}

OrvoProtocol::~OrvoProtocol() {
  // Resetting first clears the adapter's delegate and closes it before the platform info is
  // released.
  resetProtocol();
  orvo_platform_info_release(platformInfoHeld_);
}

std::shared_ptr<RemortServerList> OrvoProtocol::serverList() {
  auto info = orvo_platform_info_shared();
  return info ? info->stServerinfo() : nullptr;
}

// The adapter is moved out before it is touched, so socketAdapter_ is already null during the
// disconnect. The same-adapter checks in every callback then fail, and the cleared delegate leaves
// the close with no listener.
void OrvoProtocol::dropAdapter() {
  if (!socketAdapter_) return;
  auto adapter = std::move(socketAdapter_);
  adapter->setDelegate({});
  adapter->disconnect();
}

bool OrvoProtocol::resetProtocol() {
  pkgHead_.resetHead();
  dropAdapter();
  cReplyCode_ = 0;
  replyCodeActionType_ = 0;
  // Erase while iterating: erase returns the next iterator. Null entries are erased too.
  for (auto it = basicInfoTlvList_.begin(); it != basicInfoTlvList_.end();) {
    if (it->second && kKeptOnReset.count(it->second->wTlvT())) {
      ++it;
    } else {
      it = basicInfoTlvList_.erase(it);
    }
  }
  // The surviving 0x116 loses the other-app request set by setOtherAppidList, so the next login
  // asks only for its own app.
  if (auto tlv116 = as<OrvoTlv_0x116>(basicTlvByTag(0x116))) {
    tlv116->setDwGetAppSig(0);
    tlv116->setCAppidNum(0);
  }
  // Every filed ticket is dropped, whatever its app.
  reslutSigTlvList_.clear();
  nowHost_.reset();
  nowPort_ = 0;
  retryTimes_ = 0;
  nowFunction_ = kFunctionNone;
  retryPara_.reset();
  // A ping that never ran, or was cut short by this reset, counts as failed. An answered ping
  // stays answered, so serverTime keeps working after a reset.
  if (cPingRst_ == kPingNever || cPingRst_ == kPingInFlight) cPingRst_ = kPingFailed;
  return true;
}

// With a host, pins the list to a fixed host and answers what setHostType answers. Without one,
// returns the list to no host type. Answers false when there is no server list.
bool OrvoProtocol::setServerIp(const std::optional<std::string>& host, uint16_t port) {
  auto list = serverList();
  if (!list) return false;
  if (host) return list->setHostType(TryServerSet::kHostFixed, *host, port);
  list->setWHostType(TryServerSet::kHostNone);
  return true;
}

// Needs 0x100 in the basic list; without it nothing changes, including the app id under which
// tickets are filed.
void OrvoProtocol::setLoginAppid(uint32_t appid, uint32_t subAppid) {
  auto tlv100 = as<OrvoTlv_0x100>(basicTlvByTag(0x100));
  if (!tlv100) return;
  tlv100->setDwAppID(appid);
  tlv100->setDwSubAppID(subAppid);
  // dwSigAppid_ is the key under which addBasicTlv files ticket TLVs, so it must be set before the
  // login reply is read.
  dwSigAppid_ = appid;
  dwSigSubAppid_ = subAppid;
  if (auto tlv147 = as<OrvoTlv_0x147>(basicTlvByTag(0x147))) tlv147->setDwAppVerID(appid);
  ErrorLogReport::singleton()->setAppid(appid);
}

void OrvoProtocol::setPkgHeadUin(uint32_t uin) {
  pkgHead_.setPkgUin(uin);
  // The uin is kept in two places, the frame head and 0x18 (the ping body), and both are set here.
  if (auto tlv18 = as<OrvoTlv_0x18>(basicTlvByTag(0x18))) tlv18->setDwUin(uin);
}

void OrvoProtocol::setOtherAppidList(const std::vector<uint32_t>& list, uint32_t count, uint32_t bitmap) {
  // Empty input of any kind leaves 0x116 as it was.
  if (list.empty() || count == 0 || bitmap == 0) return;
  auto tlv116 = as<OrvoTlv_0x116>(basicTlvByTag(0x116));
  if (!tlv116) return;
  // Clamped to the smallest of count, the list's size and the TLV's slot count; e.g. count 5 with
  // a 3-entry list sends 3 app ids.
  const uint32_t n = std::min<uint32_t>({count, static_cast<uint32_t>(list.size()), OrvoTlv_0x116::kMaxAppids});
  tlv116->setDwGetAppSig(bitmap);
  tlv116->setCAppidNum(static_cast<uint8_t>(n));
  for (uint32_t i = 0; i < n; ++i) tlv116->setAdwAppidList(list[i], static_cast<uint8_t>(i));
}

std::shared_ptr<OrvoTlv> OrvoProtocol::basicTlvByTag(uint16_t tag) const {
  auto it = basicInfoTlvList_.find(OrvoTlv::tagString(tag));
  return it == basicInfoTlvList_.end() ? nullptr : it->second;
}

// A copy of that tag's app-id map, or none when no ticket of the tag has been filed.
std::optional<OrvoProtocol::TlvList> OrvoProtocol::sigTlvDictByTag(uint16_t tag) const {
  auto it = reslutSigTlvList_.find(OrvoTlv::tagString(tag));
  if (it == reslutSigTlvList_.end()) return std::nullopt;
  return it->second;
}

uint32_t OrvoProtocol::serverTime() const {
  // 0 until a ping has been answered; after that, the local clock plus the difference last
  // recorded from 0x17 or 0x130.
  if (cPingRst_ != kPingAnswered) return 0;
  return localTime() + static_cast<uint32_t>(dwDiffTime_);
}

// Routes one decoded TLV. Tickets go to reslutSigTlvList_, keyed by app id. 0x17 and 0x130 update
// the clock state. Everything else goes to basicInfoTlvList_, replacing an earlier TLV of the same
// tag. A null TLV is ignored; the answer is always true.
bool OrvoProtocol::addBasicTlv(const std::shared_ptr<OrvoTlv>& tlv) {
  if (!tlv) return true;
  const uint16_t tag = tlv->wTlvT();
  if (ticketTags().count(tag)) {
    // Keyed by the app id from setLoginAppid, as decimal text. A later ticket of the same tag and
    // app replaces the earlier one.
    reslutSigTlvList_[OrvoTlv::tagString(tag)][fmt::format("{}", dwSigAppid_)] = tlv;
    return true;
  }
  if (tag == 0x11d) {
    auto ticket = as<OrvoTlv_0x11d>(tlv);
    // 0x11d carries its own app id and is filed under it, not the login's. If the cast fails, it
    // is filed under "0".
    reslutSigTlvList_[OrvoTlv::tagString(tag)][fmt::format("{}", ticket ? ticket->dwAppid() : 0)] = tlv;
    return true;
  }
  if (tag == 0x17) {
    if (auto answer = as<OrvoTlv_0x17>(tlv)) {
      // 0x17 is the ping answer. It marks the ping answered and, unlike 0x130, also falls through
      // into the basic list.
      cPingRst_ = kPingAnswered;
      // Unsigned subtraction read as signed gives the offset; e.g. server 1000 and local 1010 give
      // -10.
      dwDiffTime_ = static_cast<int32_t>(answer->dwTime() - localTime());
      dwClientIP_ = answer->dwClientIP();
    }
  } else if (tag == 0x130) {
    // 0x130 only moves the clock difference. It does not mark a ping answered and is not stored.
    if (auto time = as<OrvoTlv_0x130>(tlv)) dwDiffTime_ = static_cast<int32_t>(time->dwTime() - localTime());
    return true;
  }
  basicInfoTlvList_[OrvoTlv::tagString(tag)] = tlv;
  return true;
}

// ---- tickets ----

void OrvoProtocol::setA1Key(platform::ByteView key) {
  // Zeroed first, so a key shorter than 16 bytes leaves zeros at the end; a longer key is cut to
  // 16.
  A1_Key_.fill(0);
  std::copy_n(key.begin(), std::min(key.size(), A1_Key_.size()), A1_Key_.begin());
}

// Builds a TGTGT from the password hash. The block is sealed under the MD5 of the hash, four zero
// bytes and the uin. A fresh random A1 key goes inside the block and becomes the engine's key for
// opening 0x119. Answers false for a hash that is not 16 bytes, a missing 0x100 or a failed seal,
// leaving the A1 key as it was.
bool OrvoProtocol::genTGTGTbyPasswd(platform::ByteView passwdMd5, uint32_t uin, int32_t flag, MemSig* tgtgt) {
  if (!tgtgt || passwdMd5.size() != 16) return false;
  tgtgt->setSigName("TGTGT");

  platform::Data keySource(passwdMd5.begin(), passwdMd5.end());
  orvoAppendU32(keySource, 0);
  orvoAppendU32(keySource, uin);
  platform::Data key(16);
  // The key source is 24 bytes: the 16-byte hash, a zero u32 and the uin.
  orvo_md5(key.data(), keySource.data(), static_cast<int32_t>(keySource.size()));

  auto tlv100 = as<OrvoTlv_0x100>(basicTlvByTag(0x100));
  if (!tlv100) return false;
  tgtgt->setDwAppid(tlv100->dwAppID());

  auto facts = OrvoPlatformFacts::current();
  platform::Data a1Key(16);
  orvo_random_key(a1Key.data(), 16);
  // A missing or short GUID is padded with zeros to 16 bytes; a longer one is cut to 16.
  platform::Data guid = facts ? facts->guid() : platform::Data();
  guid.resize(16, 0);

  platform::Data block;
  // 88 bytes in all: 2 + 8×4 + 1 + 16 + 16 + 4 + 1 + 16.
  block.reserve(88);
  orvoAppendU16(block, 2);
  orvoAppendU32(block, platform::secureRandomUInt32());
  orvoAppendU32(block, tlv100->wDBBufVer());
  orvoAppendU32(block, tlv100->dwAppID());
  orvoAppendU32(block, tlv100->dwAppClientVer());
  orvoAppendU32(block, 0);
  orvoAppendU32(block, uin);
  // The time written is the estimated server time: the local clock shifted by the last recorded
  // difference.
  orvoAppendU32(block, localTime() + static_cast<uint32_t>(dwDiffTime_));
  orvoAppendU32(block, dwClientIP_);
  orvoAppendU8(block, static_cast<uint8_t>(flag));
  orvoAppendBytes(block, passwdMd5);
  orvoAppendBytes(block, a1Key);
  orvoAppendU32(block, 0);
  orvoAppendU8(block, facts ? facts->cIsGetGuid() : 0);
  orvoAppendBytes(block, guid);

  auto sealed = lumoEncryptData(block, key);
  if (!sealed) return false;
  // Set only after sealing succeeds, so a failure keeps the previous A1 key.
  setA1Key(a1Key);
  tgtgt->setSigKey(a1Key);
  tgtgt->setSig(std::move(*sealed));
  ORVO_LOG(3, "gen TGTGT for appid {}, siglen={}", tgtgt->dwAppid(), tgtgt->sig().size());
  return true;
}

// Built once per login. An existing 0x144 is reused whatever key sealed it, and only resetProtocol
// removes it. The plain is a u16 count of 3 followed by 0x128, 0x124 and 0x147, sealed under the
// ticket's key.
bool OrvoProtocol::genEncryptBody_0x144(const MemSig& sig) {
  if (basicTlvByTag(0x144)) return true;
  if (sig.sigKey().size() < 16) {
    ORVO_LOG(2, "0x144 key too short: {}", sig.sigKey().size());
    return false;
  }
  platform::Data plain;
  orvoAppendU16(plain, 3);
  auto tlv128 = OrvoTlvFactory::initTlvWithTag(0x128);
  auto tlv124 = OrvoTlvFactory::initTlvWithTag(0x124);
  auto tlv147 = basicTlvByTag(0x147);
  if (!tlv128 || !tlv124 || !tlv147) return false;
  // 0x128 and 0x124 are stored before encoding, so they stay in the basic list even when a later
  // encode fails.
  basicInfoTlvList_[tlv128->getTlvTagString()] = tlv128;
  basicInfoTlvList_[tlv124->getTlvTagString()] = tlv124;
  if (tlv128->encode(plain) != 0 || tlv124->encode(plain) != 0 || tlv147->encode(plain) != 0) return false;

  auto sealed = lumoEncryptData(plain, sig.sigKey());
  if (!sealed) return false;
  auto tlv144 = std::make_shared<OrvoTlv_Buff>(0x144);
  tlv144->setAcSigBuff(std::move(*sealed));
  basicInfoTlvList_[tlv144->getTlvTagString()] = tlv144;
  return true;
}

// ---- requests ----

bool OrvoProtocol::writeTlv(platform::Data& body, uint16_t& count, const std::shared_ptr<OrvoTlv>& tlv) {
  if (!tlv || tlv->encode(body) != 0) return false;
  ++count;
  if (tlv->wTlvT() == 0x145) {
    ORVO_LOG(3, "encode tlv 0x{:x}, tlvnum={}", tlv->wTlvT(), count);
  } else {
    ORVO_LOG(3, "encode tlv {}, tlvnum={}", tlv->getTlvTagString(), count);
  }
  return true;
}

// A required TLV that is absent from the basic list fails the whole body, which sendRequest
// reports as kTlvMissing.
bool OrvoProtocol::writeBasic(platform::Data& body, uint16_t& count, uint16_t tag) {
  auto tlv = basicTlvByTag(tag);
  if (!tlv) {
    ORVO_LOG(2, "tlv 0x{:x} needed and missing", tag);
    return false;
  }
  return writeTlv(body, count, tlv);
}

// Makes a 0x108 for the account and also stores it in the basic list, replacing any earlier one.
// If the factory gives null, callers send without it.
std::shared_ptr<OrvoTlv> OrvoProtocol::ksidTlvFor(const std::string& account) {
  auto tlv = OrvoTlvFactory::initTlvWithTag(0x108, account);
  if (tlv) basicInfoTlvList_[tlv->getTlvTagString()] = tlv;
  return tlv;
}

// The common path of every request: clear the step record, connect if needed, record what a retry
// needs, write the sub-command and a zero count, run the builder, and hand the body to
// finishAndSend. Answers kNotConnected, kTlvMissing, or what finishAndSend answers.
int32_t OrvoProtocol::sendRequest(int32_t function, uint16_t command, uint16_t subCommand, const char* stepName,
                                  BodyBuilder builder) {
  ORVO_LOG(3, "{}", stepName);
  // Cleared before connecting, so the connect step's fields (cConn, host name, port, host type)
  // land in this request's record.
  stInfo_.clear();
  if (!socketAdapter_ || !socketAdapter_->isConnected()) {
    if (connectToRemortServer() != 0) {
      ORVO_LOG(2, "Not connect yet");
      return kNotConnected;
    }
  }
  startTime_ = platform::Clock::now();
  nowFunction_ = function;
  // Only these three keep their ticket for a retry, and the disconnect handler reuses it only for
  // the password login.
  if (function == kFunctionLoginWithPasswd || function == kFunctionExchangeSig ||
      function == kFunctionExchangeSigByD2) {
    retryPara_ = buildTicket_;
  }
  // Marked in flight so a reset during the ping records it as failed.
  if (function == kFunctionPing) cPingRst_ = kPingInFlight;
  if (function == kFunctionCheckChallenge) stInfo_.dwCalUsed = buildCalUsed_;
  pkgHead_.setPkgCmd(command);
  stInfo_.wCmd = command;
  stInfo_.wSubCmd = subCommand;
  // A resend carries its count here; connectToRemortServer also reads retryTimes_ to choose the
  // next host.
  stInfo_.wTry = retryTimes_;

  platform::Data body;
  body.reserve(OrvoPkgFrame::kFrameBufferCapacity);
  orvoAppendU16(body, subCommand);
  // A count placeholder at bytes 2-3, filled once the builder has said how many TLVs it wrote.
  orvoAppendU16(body, 0);
  uint16_t count = 0;
  // Builders are member-function pointers, so requests differ only in the TLVs they write.
  if (!(this->*builder)(body, count)) {
    ORVO_LOG(2, "{} return {}", stepName, kTlvMissing);
    return kTlvMissing;
  }
  const int32_t result = finishAndSend(body, count);
  ORVO_LOG(3, "{} return {}", stepName, result);
  return result;
}

int32_t OrvoProtocol::finishAndSend(platform::Data& body, uint16_t count) {
  ORVO_LOG(3, "total tlv num = {}", count);
  // The big-endian count goes over the placeholder; e.g. 7 TLVs write 0x00 0x07.
  body[2] = static_cast<uint8_t>(count >> 8);
  body[3] = static_cast<uint8_t>(count);
  ORVO_LOG(3, "Body pack finished len = {}", body.size());
  // A fresh random key for each request. It stays in sKey_ because the reply body is deciphered
  // with it, so a new request sent before the reply arrives makes that reply unreadable.
  orvo_random_key(sKey_.data(), static_cast<int32_t>(sKey_.size()));
  auto cipher = lumoEncryptData(body, sKey_);
  std::optional<platform::Data> frame;
  if (cipher) frame = OrvoPkgFrame::requestFrame(pkgHead_, sKey_, *cipher);
  if (!frame) {
    ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return, body {}", body.size());
    // A failed encryption and an oversized frame both answer kTlvMissing.
    return kTlvMissing;
  }
  ORVO_LOG(3, "Body encrypt len = {}", cipher->size());
  ORVO_LOG(3, "Pkg pack finish len = {}", frame->size());
  stInfo_.wSendDataLen = static_cast<uint16_t>(frame->size());
  // A local copy keeps the adapter alive if a callback during the write or read clears
  // socketAdapter_.
  auto adapter = socketAdapter_;
  adapter->writeData(*frame, timeOut_, kTagHead);
  ORVO_LOG(3, "Send pkg and wait for return");
  // Reset before the read, so no reply code from an earlier request lingers.
  cReplyCode_ = 0;
  // Asks only for the 16-byte head; handleReplyHead asks for the rest once it knows the length.
  adapter->readDataToLength(static_cast<uint32_t>(OrvoPkgFrame::kReplyHeadLength), timeOut_, kTagHead);
  return kSent;
}

// The password-login body. It holds the 0x104 session when an earlier step gave one, otherwise
// ksid, 0x100, 0x107 and 0x116. Then come the optional 0x112, 0x142, a 0x144 under the TGTGT key,
// a fresh 0x145, and the TGTGT itself as 0x106.
bool OrvoProtocol::buildLogin(platform::Data& body, uint16_t& count) {
  if (!buildTicket_) return false;
  const MemSig& tgtgt = *buildTicket_;
  // The A1 key is taken from the ticket before sending, so the reply's 0x119 opens under it.
  setA1Key(tgtgt.sigKey());
  if (auto session = basicTlvByTag(0x104)) {
    if (!writeTlv(body, count, session)) return false;
  } else {
    if (auto ksid = ksidTlvFor(fmt::format("{}", pkgHead_.pkgUin()))) {
      if (!writeTlv(body, count, ksid)) return false;
    }
    if (!writeBasic(body, count, 0x100) || !writeBasic(body, count, 0x107) || !writeBasic(body, count, 0x116)) {
      return false;
    }
  }
  // The account name, when a name lookup left one, rides along even on this path.
  if (auto name = basicTlvByTag(0x112)) {
    if (!writeTlv(body, count, name)) return false;
  }
  if (!writeBasic(body, count, 0x142)) return false;
  if (!genEncryptBody_0x144(tgtgt) || !writeBasic(body, count, 0x144)) return false;
  auto guid = OrvoTlvFactory::initTlvWithTag(0x145);
  basicInfoTlvList_[guid->getTlvTagString()] = guid;
  if (!writeTlv(body, count, guid)) return false;
  auto a1 = std::make_shared<OrvoTlv_Buff>(0x106);
  a1->setAcSigBuff(tgtgt.sig());
  return writeTlv(body, count, a1);
}

bool OrvoProtocol::buildCheckPic(platform::Data& body, uint16_t& count) {
  return writeBasic(body, count, 0x104) && writeBasic(body, count, 0x2);
}

bool OrvoProtocol::buildSessionOnly(platform::Data& body, uint16_t& count) {
  return writeBasic(body, count, 0x104);
}

// The ksid is keyed by the account name here, not the uin; a missing 0x112 still fails in the
// final check.
bool OrvoProtocol::buildNameToUin(platform::Data& body, uint16_t& count) {
  auto name = as<OrvoTlv_String>(basicTlvByTag(0x112));
  if (name) {
    if (auto ksid = ksidTlvFor(name->sString())) {
      if (!writeTlv(body, count, ksid)) return false;
    }
  }
  return writeBasic(body, count, 0x100) && writeBasic(body, count, 0x107) && writeBasic(body, count, 0x116) &&
         writeBasic(body, count, 0x112);
}

bool OrvoProtocol::buildCheckChallenge(platform::Data& body, uint16_t& count) {
  return writeBasic(body, count, 0x104) && writeBasic(body, count, 0x123);
}

bool OrvoProtocol::buildCheckSms(platform::Data& body, uint16_t& count) {
  return writeBasic(body, count, 0x104) && writeBasic(body, count, 0x127);
}

// The exchange body: ksid, 0x100, 0x142, a 0x144 under the TGT's key, 0x145, 0x116, and the TGT as
// 0x10a.
bool OrvoProtocol::buildExchangeSig(platform::Data& body, uint16_t& count) {
  if (!buildTicket_) return false;
  const MemSig& tgt = *buildTicket_;
  // The A1 key becomes the TGT's key, which the reply's 0x119 must open under.
  setA1Key(tgt.sigKey());
  if (auto ksid = ksidTlvFor(fmt::format("{}", pkgHead_.pkgUin()))) {
    if (!writeTlv(body, count, ksid)) return false;
  }
  if (!writeBasic(body, count, 0x100) || !writeBasic(body, count, 0x142)) return false;
  if (!genEncryptBody_0x144(tgt) || !writeBasic(body, count, 0x144)) return false;
  auto guid = OrvoTlvFactory::initTlvWithTag(0x145);
  basicInfoTlvList_[guid->getTlvTagString()] = guid;
  if (!writeTlv(body, count, guid) || !writeBasic(body, count, 0x116)) return false;
  auto ticket = std::make_shared<OrvoTlv_Buff>(0x10a);
  ticket->setAcSigBuff(tgt.sig());
  return writeTlv(body, count, ticket);
}

// Here the A1 key is the MD5 of the D2 key rather than a ticket's key, so the reply's 0x119 must
// open under that.
bool OrvoProtocol::buildExchangeSigByD2(platform::Data& body, uint16_t& count) {
  if (!buildTicket_ || !buildD2_) return false;
  const MemSig& tgt = *buildTicket_;
  const MemSig& d2 = *buildD2_;
  platform::Data a1(16);
  orvo_md5(a1.data(), d2.sigKey().data(), static_cast<int32_t>(d2.sigKey().size()));
  setA1Key(a1);
  if (auto ksid = ksidTlvFor(fmt::format("{}", pkgHead_.pkgUin()))) {
    if (!writeTlv(body, count, ksid)) return false;
  }
  if (!writeBasic(body, count, 0x100)) return false;
  auto tgtTlv = std::make_shared<OrvoTlv_Buff>(0x10a);
  tgtTlv->setAcSigBuff(tgt.sig());
  auto d2Tlv = std::make_shared<OrvoTlv_Buff>(0x143);
  d2Tlv->setAcSigBuff(d2.sig());
  if (!writeTlv(body, count, tgtTlv) || !writeTlv(body, count, d2Tlv) || !writeBasic(body, count, 0x116) ||
      !writeBasic(body, count, 0x142)) {
    return false;
  }
  // Prepared for the steps that follow in this login; not part of this request.
  MemSig keyed("A1", d2.dwAppid(), {}, a1);
  // Fails the request when no 0x144 can be had, even though it is not written. A 0x144 that
  // already exists is kept, not rebuilt from this key.
  return genEncryptBody_0x144(keyed) && basicTlvByTag(0x144) != nullptr;
}

// The ping body: 0x18 and a fresh 0x141 naming the host type and the carrier, with "Unknown" for
// an empty carrier name.
bool OrvoProtocol::buildPing(platform::Data& body, uint16_t& count) {
  if (!writeBasic(body, count, 0x18)) return false;
  auto network = std::make_shared<OrvoTlv_0x141>();
  auto list = serverList();
  network->setWNetType(static_cast<uint16_t>(list ? list->wHostType() : 0));
  network->setSOperator(crtCarrierName_.empty() ? "Unknown" : crtCarrierName_);
  network->setWDataVer(0);
  network->setWResvLen(0);
  return writeTlv(body, count, network);
}

// buildTicket_ lives only for the send. The builder reads it inside sendRequest and it is cleared
// after, whatever the outcome; the copy kept for a retry is retryPara_.
int32_t OrvoProtocol::loginWithPasswd(const std::shared_ptr<MemSig>& tgtgt) {
  buildTicket_ = tgtgt;
  int32_t result = sendRequest(kFunctionLoginWithPasswd, kCmdLogin, 9, "login with passwd", &OrvoProtocol::buildLogin);
  buildTicket_.reset();
  return result;
}

int32_t OrvoProtocol::checkPic() {
  return sendRequest(kFunctionCheckPic, kCmdLogin, 2, "check pic", &OrvoProtocol::buildCheckPic);
}

int32_t OrvoProtocol::refreshPic() {
  return sendRequest(kFunctionRefreshPic, kCmdLogin, 3, "refresh pic", &OrvoProtocol::buildSessionOnly);
}

int32_t OrvoProtocol::nameToUin() {
  return sendRequest(kFunctionNameToUin, kCmdLogin, 4, "Name to Uin", &OrvoProtocol::buildNameToUin);
}

// The compute time goes into the step record through buildCalUsed_, not into the body.
int32_t OrvoProtocol::checkChallenge(uint32_t calUsedMs) {
  buildCalUsed_ = calUsedMs;
  return sendRequest(kFunctionCheckChallenge, kCmdLogin, 6, "check Challenge", &OrvoProtocol::buildCheckChallenge);
}

int32_t OrvoProtocol::checkSmsCode() {
  return sendRequest(kFunctionCheckSms, kCmdLogin, 7, "check sms", &OrvoProtocol::buildCheckSms);
}

int32_t OrvoProtocol::refreshSmsCode() {
  return sendRequest(kFunctionRefreshSms, kCmdLogin, 8, "refresh sms", &OrvoProtocol::buildSessionOnly);
}

int32_t OrvoProtocol::exchangeSig(const std::shared_ptr<MemSig>& tgt) {
  buildTicket_ = tgt;
  int32_t result = sendRequest(kFunctionExchangeSig, kCmdLogin, 10, "Exchage sig", &OrvoProtocol::buildExchangeSig);
  buildTicket_.reset();
  return result;
}

int32_t OrvoProtocol::exchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2) {
  buildTicket_ = tgt;
  buildD2_ = d2;
  int32_t result =
      sendRequest(kFunctionExchangeSigByD2, kCmdLogin, 11, "exchange sig D2", &OrvoProtocol::buildExchangeSigByD2);
  buildTicket_.reset();
  buildD2_.reset();
  return result;
}

int32_t OrvoProtocol::pingServer() {
  return sendRequest(kFunctionPing, kCmdPing, 0, "ping server", &OrvoProtocol::buildPing);
}

// ---- connection ----

int32_t OrvoProtocol::connectToRemortServer() {
  // Recreates an adapter dropped by a reset or a packet error, this time with a weak delegate.
  if (!socketAdapter_) socketAdapter_ = SocketNetworkAdapter::initWithDelegate(weak_from_this(), maxReplyLength());
  if (socketAdapter_->isConnected()) return 0;
  stInfo_.cConn = 1;
  auto list = serverList();
  // 5 means no server could be chosen (no list or no host). 1 means the adapter refused the
  // connect. sendRequest turns either into kNotConnected.
  if (!list) return 5;
  std::string host;
  uint16_t port = 0;
  uint16_t timeout = 0;
  bool found = false;
  // A retry switches the network type and moves to the next host; a first attempt takes the
  // current host.
  if (retryTimes_ != 0) {
    list->switchNetworkType();
    found = list->getNextRemortHost(host, port, timeout);
  } else {
    found = list->getRemortHost(host, port, timeout);
  }
  if (!found) return 5;
  // The chosen server's time-out then governs every write and read of this request.
  timeOut_ = timeout;
  stInfo_.acHostName = OrvoNetStepInfo::fitField(host, OrvoNetStepInfo::kHostFieldSize);
  stInfo_.wPort = port;
  stInfo_.cNetType = static_cast<uint8_t>(list->wHostType());
  stInfo_.cNetwork = static_cast<uint8_t>(list->wNetworkType());
  platform::NetError error;
  if (!socketAdapter_->connectToHost(host, port, timeOut_, &error)) {
    ORVO_LOG(2, "connect to {}:{} refused: {}", host, port, error.description());
    return 1;
  }
  return 0;
}

void OrvoProtocol::disconnect() {
  if (socketAdapter_ && socketAdapter_->isConnected()) socketAdapter_->disconnect();
}

void OrvoProtocol::onSocketDidConnectToHost(SocketNetworkAdapter& adapter, const std::string& host, uint16_t port) {
  // Callbacks from any adapter but the current one, such as one dropped by recvPkgError, are
  // ignored.
  if (&adapter != socketAdapter_.get()) return;
  nowHost_ = host;
  nowPort_ = port;
  stInfo_.acHostIp = OrvoNetStepInfo::fitField(host, OrvoNetStepInfo::kHostFieldSize);
  ORVO_LOG(3, "***********************************Connect to Server  {} : {}", host, port);
}

void OrvoProtocol::onSocketDidDisconnect(SocketNetworkAdapter&) {
  ORVO_LOG(3, "***********************************Disconnect from Server");
}

// ---- replies ----

size_t OrvoProtocol::maxReplyLength() {
  // The cap handed to the adapter and to readReplyHead: the largest frame whose body deciphers
  // into kCipherBufferSize bytes.
  return OrvoPkgFrame::maxReplyLengthForCapacity(kCipherBufferSize);
}

void OrvoProtocol::onSocketDidReadData(SocketNetworkAdapter& adapter, const platform::Data& data, int64_t tag) {
  if (&adapter != socketAdapter_.get()) return;
  // Keeps the engine alive through the handlers, whose delegate calls may release its last owner.
  auto self = shared_from_this();
  if (tag == kTagHead) {
    handleReplyHead(adapter, data);
  } else if (tag == kTagBody) {
    handleReplyBody(data);
  }
}

void OrvoProtocol::handleReplyHead(SocketNetworkAdapter& adapter, const platform::Data& data) {
  // The receive count starts with the head; the body adds to it.
  stInfo_.wResvDataLen = static_cast<uint16_t>(data.size());
  std::string why;
  // Decodes the server head straight into pkgHead_; any failure drops the connection through
  // recvPkgError.
  auto length = OrvoPkgFrame::readReplyHead(data, pkgHead_, maxReplyLength(), &why);
  if (!length) {
    ORVO_LOG(1, "{}", why);
    recvPkgError();
    return;
  }
  ORVO_LOG(3, "Recv PkgHead seccess, pkglen = {}, recv body", *length);
  // The last thing done here: in HTTP mode the adapter answers from inside this call.
  adapter.readDataToLength(*length - static_cast<uint32_t>(OrvoPkgFrame::kReplyHeadLength), timeOut_, kTagBody);
}

void OrvoProtocol::handleReplyBody(const platform::Data& data) {
  stInfo_.wResvDataLen = static_cast<uint16_t>(stInfo_.wResvDataLen + data.size());
  std::string why;
  // Deciphered under sKey_, the key the last request carried.
  auto plain = OrvoPkgFrame::openReplyBody(data, sKey_, kCipherBufferSize, &why);
  if (!plain) {
    ORVO_LOG(1, "{}", why);
    recvPkgError();
    return;
  }
  const uint8_t* cursor = plain->data();
  int32_t left = static_cast<int32_t>(plain->size());
  uint16_t subCommand = 0;
  uint8_t code = 0;
  // The plain body opens with the echoed sub-command and a one-byte reply code; anything shorter
  // is a packet error.
  if (orvo_get_u16(&cursor, &subCommand, &left) != 0 || orvo_get_u8(&cursor, &code, &left) != 0) {
    ORVO_LOG(1, "short rsp body {}", plain->size());
    recvPkgError();
    return;
  }
  cReplyCode_ = code;
  ORVO_LOG(3, "Rsp SubCmd = {}", subCommand);
  ORVO_LOG(3, "Rsp cReplyCode = {}", code);
  // A success of a step of the login is a login success, proved by its tickets: they come under
  // the A1 key, which only the server that read the request's ticket could use. Only the ping and
  // the name lookup succeed without them.
  const bool ticketsDue = code == 0 && nowFunction_ != kFunctionPing && nowFunction_ != kFunctionNameToUin;
  if (!decodeTlvList(&cursor, &left, ticketsDue)) {
    recvPkgError();
    return;
  }
  ORVO_LOG(3, "Decode TLV list end");

  // A ping reply may name a next login server in 0x140. It is used only if it passes
  // isAcceptableNextServer, and the list is updated only when a connected host was recorded.
  if (nowFunction_ == kFunctionPing) {
    ORVO_LOG(3, "Ping Return ...");
    if (nowHost_) {
      std::string nextHost;
      uint16_t nextPort = 0;
      if (auto next = as<OrvoTlv_0x140>(basicTlvByTag(0x140))) {
        if (isAcceptableNextServer(next->sLoginHost(), next->wLoginPort())) {
          nextHost = next->sLoginHost();
          nextPort = next->wLoginPort();
          ORVO_LOG(3, "Next Server IP {} : {}", nextHost, nextPort);
        } else {
          ORVO_LOG(2, "Next Server refused: {} bytes, port {}", next->sLoginHost().size(), next->wLoginPort());
        }
      }
      ORVO_LOG(3, "reset Server Set ...");
      if (auto list = serverList()) list->setNowIp(*nowHost_, nowPort_, nextHost, nextPort);
    }
  }

  // Reported before the delegate call, so the step record describes this reply even if the
  // delegate starts another request.
  networkInfoReport(static_cast<int16_t>(code), std::nullopt);

  // Taken out of the list: the days it asks for are uploaded once, after this reply. The
  // delegate's call below may reset the engine, so the reference is held here.
  std::shared_ptr<OrvoTlv> logRequest = basicTlvByTag(0x150);
  if (logRequest) basicInfoTlvList_.erase(logRequest->getTlvTagString());

  // The request ends before the delegate runs, so a request the delegate starts is not confused
  // with this one.
  endRequest();

  auto errInfo = std::make_shared<OrvoErrInfo>();
  // A 0x146 error TLV takes precedence over the table's defaults; the default title applies only
  // when there is none.
  if (auto error = as<OrvoTlv_0x146>(basicTlvByTag(0x146))) {
    errInfo->setWErrorCode(error->wErrorCode());
    errInfo->setSErrorTitle(error->sErrorTitle());
    errInfo->setSErrorMsg(error->sErrorMsg());
    errInfo->setWErrorAddType(error->wErrorInfoType());
    errInfo->setSErrorAdd(error->sErrorInfo());
  } else {
    errInfo->setSErrorTitle(kLoginFailedTitle);
    const ReplyCodeRow& row = replyCodeRow(code);
    if (row.defaultMessage) {
      errInfo->setWErrorCode(row.defaultCode);
      errInfo->setSErrorMsg(row.defaultMessage);
    }
  }
  actOnReplyCode(code, errInfo);

  // Runs after the delegate call, from the reference held above.
  if (logRequest) uploadAskedLogDays(logRequest);
}

void OrvoProtocol::actOnReplyCode(uint8_t code, const std::shared_ptr<OrvoErrInfo>& errInfo) {
  const ReplyCodeRow& row = replyCodeRow(code);
  ORVO_LOG(row.call == Call::Success ? 3 : 2, "{}", row.logText);
  // Set even when no delegate remains to be called.
  if (row.asksAccountAgain) replyCodeActionType_ = 1;
  auto d = delegate();
  if (!d) return;
  switch (row.call) {
    case Call::Success:
      d->protocolLoginSuccessSig(platform::Value(), platform::Value(), platform::Value());
      break;
    case Call::Failed:
      d->protocolLoginFailed(row.result, errInfo);
      break;
    case Call::Error:
      d->protocolLoginError(row.result, errInfo);
      break;
    case Call::Picture:
      d->protocolShowPicture(platform::Value());
      break;
    case Call::Challenge:
      d->caculateChallenge();
      break;
    case Call::Sms:
      d->protocolInputSmsCode(0, 0, std::nullopt);
      break;
  }
}

// Uploads one day per set bit, where bit i is the day i days before now; e.g. bitmap 0b101 uploads
// today and two days ago.
void OrvoProtocol::uploadAskedLogDays(const std::shared_ptr<OrvoTlv>& tlv) {
  auto request = as<OrvoTlv_0x150>(tlv);
  if (!request) return;
  // cNet 0 allows any network; 1 allows upload only when the platform reports network state 2; any
  // other value uploads nothing.
  const bool allowed = request->cNet() == 0 || (request->cNet() == 1 && OrvoPlatformInfo::orvoNetState() == 2);
  if (!allowed) {
    ORVO_LOG(3, "log upload not on this network: cNet {}", request->cNet());
    return;
  }
  const double now = platform::Clock::wallTime();
  for (int i = 0; i < 32; ++i) {
    if (!(request->dwBitmap() & (uint32_t{1} << i))) continue;
    std::string day = ErrorLogReport::dayText(now - static_cast<double>(i) * 86400.0);
    ORVO_LOG(3, "upload log of day {}", day);
    ErrorLogReport::singleton()->uploadLogWithDay(day);
  }
}

// Reads a count, then that many tags, each decoded by the TLV the factory makes for it. needs119
// demands that a 0x119 opened.
bool OrvoProtocol::decodeTlvList(const uint8_t** cursor, int32_t* left, bool needs119) {
  // Read whole before anything is filed: a reply that fails part-way (a TLV cut short, a 0x119
  // that does not open under the A1 key) leaves the lists, the tickets, the clock difference and
  // the ping state as they were.
  std::vector<std::shared_ptr<OrvoTlv>> decoded;
  std::vector<std::shared_ptr<OrvoTlv>> tips;
  bool opened119 = false;
  uint16_t count = 0;
  // A count larger than the bytes present fails on the first tag that cannot be read.
  if (orvo_get_u16(cursor, &count, left) != 0) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t tag = 0;
    if (orvo_get_u16(cursor, &tag, left) != 0) return false;
    ORVO_LOG(4, "****************  Decode tlv t = 0x{:x}", tag);
    auto tlv = OrvoTlvFactory::initTlvWithTag(tag);
    if (tlv->decode(cursor, left) != 0) {
      ORVO_LOG(1, "Decode tlv 0x{:x} failed", tag);
      return false;
    }
    if (tag != 0x119) {
      if (ticketTags().count(tag) || innerOnlyTags().count(tag)) {
        // Tickets and their keys, and what the login success files with them (the ksid, the main
        // account, the profile, the tickets' priority), come under the A1 key; the outer list is
        // open to anyone who saw the request's key.
        ORVO_LOG(1, "ticket tlv 0x{:x} outside 0x119: dropped", tag);
        continue;
      }
      decoded.push_back(std::move(tlv));
      continue;
    }

    auto sealed = as<OrvoTlv_Buff>(tlv);
    const platform::Data& cipher = sealed->acSigBuff();
    // Deciphered into a buffer of kCipherBufferSize bytes; plainLength comes back as the bytes
    // written.
    platform::Data plain(kCipherBufferSize);
    int32_t plainLength = kCipherBufferSize;
    if (!LumoDecrypt(cipher.data(), static_cast<int32_t>(cipher.size()), A1_Key_.data(), plain.data(), &plainLength)) {
      ORVO_LOG(1, "0x119 Decrypt error");
      return false;
    }
    // What the format cannot tell: the list names no request. Its A1 key outlives the request (for
    // an exchange it is the TGT's key, which an exchange for another app leaves as it was), and the
    // reply's own key travels in the request's frame, so a list recorded from an earlier reply, or
    // withheld from one, put in this reply opens and is believed. Equal bytes prove no copy either:
    // the same tickets sealed again come out alike as often as once in 2^21.
    const uint8_t* inner = plain.data();
    int32_t innerLeft = plainLength;
    uint16_t innerCount = 0;
    if (orvo_get_u16(&inner, &innerCount, &innerLeft) != 0) return false;
    for (uint16_t j = 0; j < innerCount; ++j) {
      uint16_t innerTag = 0;
      if (orvo_get_u16(&inner, &innerTag, &innerLeft) != 0) return false;
      ORVO_LOG(4, "****************  Decode 0x119 tlv t = 0x{:x}", innerTag);
      auto innerTlv = OrvoTlvFactory::initTlvWithTag(innerTag);
      if (innerTlv->decode(&inner, &innerLeft) != 0) {
        ORVO_LOG(1, "Decode 0x119 tlv 0x{:x} failed", innerTag);
        return false;
      }
      // 0x149 tips count only when found inside 0x119, and they are shown only after the whole
      // list is filed.
      if (innerTag == 0x149) tips.push_back(innerTlv);
      decoded.push_back(std::move(innerTlv));
    }
    // More than one 0x119 is read in turn; each must open under the same A1 key.
    opened119 = true;
  }
  // A step success with no sealed list, e.g. code 0 with only outer TLVs, fails as a packet error.
  if (needs119 && !opened119) {
    ORVO_LOG(1, "success without 0x119 under the A1 key");
    return false;
  }
  // Filed in the order read, as one.
  for (const auto& tlv : decoded) addBasicTlv(tlv);
  for (const auto& tip : tips) showServerTip(tip);
  return true;
}

// ---- outcomes ----

void OrvoProtocol::networkInfoReport(int16_t result, const std::optional<std::string>& errorStr) {
  // Time since the start recorded by the last send, in milliseconds.
  auto elapsed = platform::Clock::now() - startTime_;
  stInfo_.dwUsed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  stInfo_.wRst = result;
  if (errorStr) stInfo_.acErrorStr = OrvoNetStepInfo::fitField(*errorStr, OrvoNetStepInfo::kErrorFieldSize);
  // Reported only when the delegate also implements ProcessCallback.
  if (auto steps = std::dynamic_pointer_cast<ProcessCallback>(delegate())) steps->networkInfo(stInfo_);
}

// Clears what ties callbacks to a request; a later disconnect then finds kFunctionNone and is
// ignored.
void OrvoProtocol::endRequest() {
  retryTimes_ = 0;
  nowFunction_ = kFunctionNone;
  retryPara_.reset();
}

void OrvoProtocol::failRequest(int32_t result, uint16_t code, const std::string& message) {
  auto errInfo = std::make_shared<OrvoErrInfo>();
  errInfo->setWErrorCode(code);
  errInfo->setSErrorTitle(kLoginFailedTitle);
  errInfo->setSErrorMsg(message);
  if (auto d = delegate()) d->protocolLoginFailed(result, errInfo);
}

void OrvoProtocol::recvPkgError() {
  // Held because dropAdapter and the delegate call may release the engine's last owner.
  auto self = shared_from_this();
  networkInfoReport(kStepPacketError, std::string("return pkg error"));
  retryTimes_ = 0;
  // An interrupted ping counts as failed, so serverTime stays 0 until a ping is answered.
  if (nowFunction_ == kFunctionPing) cPingRst_ = kPingFailed;
  nowFunction_ = kFunctionNone;
  retryPara_.reset();
  // What follows on the stream cannot be told apart from this reply any more.
  dropAdapter();
  failRequest(kFailPacket, kFailPacket, "登录失败请稍后重试");
}

void OrvoProtocol::onSocketDidDisconnectWithError(SocketNetworkAdapter& adapter, const platform::NetError& error) {
  if (&adapter != socketAdapter_.get()) return;
  auto self = shared_from_this();
  // The error's own message is preferred; otherwise its description.
  const std::string reason = error.message.empty() ? error.description() : error.message;
  ORVO_LOG(1, "PROTOCOL_NETWORK_ERROR  called  error {}", error.description());
  if (nowFunction_ == kFunctionNone) {
    // An idle connection went away; nothing was asked, so nothing failed.
    ORVO_LOG(3, "PROTOCOL_NETWORK_ERROR  no request in flight");
    return;
  }
  networkInfoReport(kStepNetworkError, reason);

  // Host unreachable ends the request at once, with no retry.
  if (error.code == kHostUnreachable) {
    if (nowFunction_ == kFunctionPing) cPingRst_ = kPingFailed;
    endRequest();
    ORVO_LOG(2, "No connect return");
    failRequest(kFailNoConnection, kFailNoConnection, "网络无连接");
    return;
  }

  switch (nowFunction_) {
    case kFunctionPing:
      // Up to three resends. retryTimes_ steps through 1, 2 and 3, and a send that fails at once
      // moves straight to the next try.
      while (retryTimes_ <= 2) {
        ++retryTimes_;
        ORVO_LOG(3, "PING_SERVER  trying {} times", retryTimes_);
        if (pingServer() == kSent) return;
      }
      cPingRst_ = kPingFailed;
      break;
    case kFunctionNameToUin:
      // The name lookup and the password login get one resend each; retryTimes_ 1 marks it used.
      if (retryTimes_ == 0) {
        retryTimes_ = 1;
        ORVO_LOG(3, "NAME_TO_UIN  trying {} times", retryTimes_);
        if (nameToUin() == kSent) return;
      }
      break;
    case kFunctionLoginWithPasswd:
      if (retryTimes_ == 0) {
        retryTimes_ = 1;
        ORVO_LOG(3, "LOGIN_WITH_PASSWD  trying {} times", retryTimes_);
        // A local copy, so the argument is not a reference to the member that the call rewrites.
        auto ticket = retryPara_;
        if (loginWithPasswd(ticket) == kSent) return;
      }
      break;
    default:
      break;
  }
  ORVO_LOG(2, "PROTOCOL_NETWORK_ERROR  return");
  // Every path that did not resend ends here with a network failure.
  endRequest();
  failRequest(kFailNetwork, kFailNetwork, "网络错误");
}

// ---- server tip ----

bool OrvoProtocol::isOpenableTipURL(const std::string& url) {
  // Only http and https, compared case-insensitively. A colon with nothing after it is refused.
  auto colon = url.find(':');
  if (colon == std::string::npos || colon + 1 >= url.size()) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https";
}

// Accepts dot-separated labels of letters, digits and hyphens, each 1 to 63 long, with no hyphen
// at either end; e.g. "a-b.c" passes, while "a..b", "-a" and "a." fail. Underscores and colons are
// refused. A dotted IPv4 address passes as all-digit labels.
bool OrvoProtocol::isAcceptableNextServer(const std::string& host, uint16_t port) {
  if (port == 0 || host.empty() || !ServerHostEntry::fitsHostField(host)) return false;
  size_t labelLength = 0;
  char previous = '.';
  for (char c : host) {
    const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (c == '.') {
      if (labelLength == 0 || previous == '-') return false;
      labelLength = 0;
    } else if (alnum || c == '-') {
      if (c == '-' && labelLength == 0) return false;
      if (++labelLength > 63) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return labelLength > 0 && previous != '-';
}

void OrvoProtocol::showServerTip(const std::shared_ptr<OrvoTlv>& tlv) {
  auto tip = as<OrvoTlv_0x149>(tlv);
  if (!tip) return;
  std::weak_ptr<OrvoProtocol> weak = weak_from_this();
  // Shown later on the main queue; the weak pointer lets an engine gone by then skip the alert.
  platform::DispatchQueue::main()->async([weak, tip] {
    auto self = weak.lock();
    if (!self) return;
    auto alert = std::make_shared<platform::AlertView>(tip->sTipsTitle(), tip->sTipsContent(),
                                                       std::weak_ptr<platform::AlertViewDelegate>(self), "确定");
    alert->show();
  });
}

// Reads whatever 0x149 is in the basic list now, not the tip that was shown. Only type 1 with an
// http or https link opens anything.
void OrvoProtocol::alertViewClickedButtonAtIndex(platform::AlertView&, int64_t) {
  auto tip = as<OrvoTlv_0x149>(basicTlvByTag(0x149));
  if (!tip || tip->wTipsType() != 1 || tip->sOtherInfo().empty()) return;
  if (!isOpenableTipURL(tip->sOtherInfo())) {
    ORVO_LOG(2, "server tip link not opened: not http or https");
    return;
  }
  platform::Application::sharedApplication()->openURL(tip->sOtherInfo());
}

void OrvoProtocol::alertViewDidDismissWithButtonIndex(platform::AlertView&, int64_t) {
  std::weak_ptr<OrvoProtocol> weak = weak_from_this();
  // Posts a no-op 0.1 s later that holds only a weak pointer, so an engine freed in the meantime
  // is skipped.
  platform::RunLoop::main()->postAfter(platform::seconds(0.1), [weak] {
    if (auto self = weak.lock()) self->doNothing();
  });
}
