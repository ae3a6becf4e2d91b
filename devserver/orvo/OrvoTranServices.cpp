/*
 * Serves the transfer-channel roles behind the login server: install registers one shared object
 * as the handler of four roles. Each request's data is recorded under its role and may consume one
 * queued script per role, either raw bytes returned verbatim or a result code that overrides the
 * computed one. The request then goes to a per-role parser that builds the reply frame. State that
 * carries across requests (the registration token, verified QR keys, the delivered up-SMS digits,
 * push token, off-line type and report) is guarded by mutex_. Registration commands 2, 3, 5 and 6
 * only succeed against the token issued by an earlier command 1 or 4, and QR command 0x14 only
 * after 0x13 verified the same key.
 */
#include "devserver/orvo/OrvoTranServices.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "platform/foundation/Random.h"

using platform::Data;

namespace {

// Bounds-checked big-endian reads over a service packet.
class Reader {
 public:
  // Each read fails without moving when too few bytes are left, so a failed parse leaves the
  // earlier fields valid.
  explicit Reader(platform::ByteView bytes) : bytes_(bytes) {}
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return true;
  }
  // The size check comes before both halves, so a three-byte remainder consumes nothing.
  bool u32(uint32_t& v) {
    uint16_t hi = 0, lo = 0;
    if (left() < 4 || !u16(hi) || !u16(lo)) return false;
    v = static_cast<uint32_t>(hi) << 16 | lo;
    return true;
  }
  bool u64(uint64_t& v) {
    uint32_t hi = 0, lo = 0;
    if (left() < 8 || !u32(hi) || !u32(lo)) return false;
    v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }
  bool bytes(Data& v, size_t n) {
    if (left() < n) return false;
    v.assign(bytes_.begin() + at_, bytes_.begin() + at_ + n);
    at_ += n;
    return true;
  }
  bool text8(std::string& v) {
    uint8_t n = 0;
    Data d;
    if (!u8(n) || !bytes(d, n)) return false;
    v.assign(d.begin(), d.end());
    return true;
  }
  bool text16(std::string& v) {
    uint16_t n = 0;
    Data d;
    if (!u16(n) || !bytes(d, n)) return false;
    v.assign(d.begin(), d.end());
    return true;
  }
  size_t left() const { return bytes_.size() - at_; }

 private:
  platform::ByteView bytes_;
  size_t at_ = 0;
};

void appendU64(Data& out, uint64_t v) {
  orvoAppendU32(out, static_cast<uint32_t>(v >> 32));
  orvoAppendU32(out, static_cast<uint32_t>(v));
}

void appendText8(Data& out, const std::string& text) {
  orvoAppendU8(out, static_cast<uint8_t>(text.size()));
  orvoAppendBytes(out, platform::dataFromString(text));
}

// The 16-byte MD5 of the text's bytes, used as the cipher key for SMS codes.
Data md5Of(const std::string& text) {
  Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

}  // namespace

// Every handler lambda holds the shared_ptr, so the services stay alive as long as the server
// keeps a handler, even if the returned pointer is dropped.
std::shared_ptr<OrvoTranServices> OrvoTranServices::install(OrvoLoginServer& server) {
  auto services = std::make_shared<OrvoTranServices>();
  for (uint32_t role : {kRoleAccount, kRoleRegister, kRoleQRCode, kRoleDevReg}) {
    server.setTranHandler(role, [services](const OrvoLoginRequest& request) { return services->answer(request); });
  }
  return services;
}

// Scripts queue per role in FIFO order, and answer consumes one per request of that role, whether
// or not the request parses.
void OrvoTranServices::scriptResult(uint32_t role, uint8_t result) {
  std::lock_guard lock(mutex_);
  scripts_[role].push_back(Script{result, std::nullopt});
}

void OrvoTranServices::scriptRaw(uint32_t role, Data bytes) {
  std::lock_guard lock(mutex_);
  scripts_[role].push_back(Script{std::nullopt, std::move(bytes)});
}

std::vector<Data> OrvoTranServices::received(uint32_t role) const {
  std::lock_guard lock(mutex_);
  auto found = received_.find(role);
  return found == received_.end() ? std::vector<Data>{} : found->second;
}

void OrvoTranServices::setRegisterKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  registerKey_ = key;
}

void OrvoTranServices::deliverUpSms(const std::string& digits) {
  std::lock_guard lock(mutex_);
  upSmsDigits_ = digits;
}

// Called with mutex_ already held by answer. The indexing creates an empty queue for a role never
// scripted.
std::optional<OrvoTranServices::Script> OrvoTranServices::takeScript(uint32_t role) {
  auto& queue = scripts_[role];
  if (queue.empty()) return std::nullopt;
  Script s = queue.front();
  queue.pop_front();
  return s;
}

// A request without data is recorded and parsed as an empty packet.
Data OrvoTranServices::answer(const OrvoLoginRequest& request) {
  std::lock_guard lock(mutex_);
  const Data packet = request.data.value_or(Data());
  received_[request.role].push_back(packet);
  auto script = takeScript(request.role);
  // A raw script bypasses parsing entirely, but the packet is still recorded above.
  if (script && script->raw) return *script->raw;
  const std::optional<uint8_t> result = script ? script->result : std::nullopt;
  switch (request.role) {
    case kRoleAccount:
      return answerAccount(packet, result);
    case kRoleRegister:
      return answerRegister(packet, result);
    case kRoleQRCode:
      return answerQRCode(packet, result);
    case kRoleDevReg:
      return answerDevReg(packet, result);
    default:
      // Unreachable through install's four roles unless another handler routes here; the packet is
      // echoed unchanged.
      return packet;
  }
}

// ---- account binding ----

Data OrvoTranServices::answerAccount(const Data& packet, std::optional<uint8_t> scripted) {
  // The length field counts every byte but one, hence length + 1 == size. Any short header gives
  // an empty reply.
  Reader r(packet);
  uint16_t length = 0, cmd = 0, sub = 0, keyLength = 0;
  uint32_t ip = 0;
  uint8_t z0 = 0, z1 = 0, keyType = 0;
  uint16_t z2 = 0;
  Data key;
  uint64_t uin = 0;
  uint32_t appid = 0;
  Data reply;
  if (!r.u16(length) || length + 1u != packet.size() || !r.u16(cmd) || !r.u16(sub) || !r.u8(z0) || !r.u8(z1) ||
      !r.u32(ip) || !r.u16(z2) || !r.u8(keyType) || !r.u16(keyLength) || !r.bytes(key, keyLength) || !r.u64(uin) ||
      !r.u32(appid)) {
    return reply;  // unreadable: an empty answer
  }
  uint8_t result = 0;
  Data body;
  // Command 1 asks for a list of ids. A count beyond the ids present simply lists fewer, and each
  // listed id is answered with the text "v" followed by its number.
  if (cmd == 1) {
    uint16_t n = 0;
    std::vector<uint16_t> ids;
    r.u16(n);
    for (uint16_t i = 0; i < n; ++i) {
      uint16_t id = 0;
      if (r.u16(id)) ids.push_back(id);
    }
    appendU64(body, uin);
    orvoAppendU32(body, appid);
    orvoAppendU8(body, 1);
    appendText8(body, kPartnerAccount);
    orvoAppendU16(body, static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids) {
      orvoAppendU16(body, id);
      orvoAppendText16(body, "v" + std::to_string(id));
    }
  } else if (cmd == 2) {
    std::string account, code;
    r.text8(account);
    r.text8(code);
    // An empty code asks for one (result 0x23 with two u32 times, 120 and 60). kBindCode binds and
    // echoes the account, and any other code gets 0x24 with no body.
    if (code.empty()) {
      result = 0x23;
      orvoAppendU32(body, 120);
      orvoAppendU32(body, 60);
    } else if (code == kBindCode) {
      appendU64(body, uin);
      orvoAppendU32(body, appid);
      appendText8(body, account);
    } else {
      result = 0x24;
    }
  } else if (cmd == 3) {
    std::string account;
    r.text8(account);
    appendU64(body, uin);
    orvoAppendU32(body, appid);
    appendText8(body, account);
  }
  // A scripted result replaces the computed one. The body survives only for result 0, or for
  // command 2 with 0x22 or 0x23, which keep whatever body command 2 built. An unknown command
  // reaches here with result 0 and an empty body.
  if (scripted) {
    result = *scripted;
    if (result != 0 && !(cmd == 2 && (result == 0x22 || result == 0x23))) body.clear();
  }
  // The header written below is 17 bytes, and the frame is 18 plus the body. The length field
  // holds total - 1, mirroring the request check; an empty body gives length 17 in an 18-byte
  // frame.
  const size_t total = 17 + body.size() + 1;
  orvoAppendU16(reply, static_cast<uint16_t>(total - 1));
  orvoAppendU16(reply, cmd);
  orvoAppendU16(reply, sub);
  orvoAppendU8(reply, 0);
  orvoAppendU8(reply, result);
  orvoAppendU32(reply, 0);
  orvoAppendU16(reply, 0);
  orvoAppendU8(reply, 1);
  orvoAppendU16(reply, 0);
  orvoAppendBytes(reply, body);
  orvoAppendU8(reply, 0x03);
  return reply;
}

// ---- registration ----

namespace {
// The length field counts the whole frame: 1 + 2 + 2 + 2 + 1 header bytes, the body and the end
// byte, which is body + 9.
Data regReply(uint16_t ver, uint16_t cmd, const Data& body) {
  Data out;
  orvoAppendU8(out, 0x02);
  orvoAppendU16(out, static_cast<uint16_t>(body.size() + 9));
  orvoAppendU16(out, ver);
  orvoAppendU16(out, cmd);
  orvoAppendU8(out, 0);
  orvoAppendBytes(out, body);
  orvoAppendU8(out, 0x03);
  return out;
}
void appendSection(Data& body, const Data& section) {
  orvoAppendU16(body, static_cast<uint16_t>(section.size()));
  orvoAppendBytes(body, section);
}
void appendToken(Data& body, const Data& token) {
  orvoAppendU8(body, static_cast<uint8_t>(token.size()));
  orvoAppendBytes(body, token);
}
// A u8 length followed by that many bytes, used for tokens, codes and ciphertexts.
bool readBlock8(Reader& r, Data& out) {
  uint8_t n = 0;
  return r.u8(n) && r.bytes(out, n);
}
// A picture to type: the picture bytes and its signature.
Data pictureSection() {
  Data sec;
  orvoAppendText16(sec, OrvoTranServices::kRegPicture);
  orvoAppendText16(sec, OrvoTranServices::kRegPicSig);
  return sec;
}
Data times(uint16_t a, uint16_t b) {
  Data t;
  orvoAppendU16(t, a);
  orvoAppendU16(t, b);
  return t;
}
}  // namespace

// Unlike the account role, the length field here must equal the whole packet's size. A failed
// header or an unknown command gives an empty reply.
Data OrvoTranServices::answerRegister(const Data& packet, std::optional<uint8_t> scripted) {
  Reader r(packet);
  uint8_t stx = 0, extLength = 0;
  uint16_t total = 0, ver = 0, cmd = 0;
  Data ext;
  if (!r.u8(stx) || !r.u16(total) || total != packet.size() || !r.u16(ver) || !r.u16(cmd) || !r.u8(extLength) ||
      !r.bytes(ext, extLength)) {
    return Data();
  }
  Data body;
  uint8_t code = 0;
  // Command 7 only records the account checked and answers with the scripted code, or 0.
  if (cmd == 7) {
    uint8_t type = 0;
    std::string account;
    r.u8(type);
    r.text8(account);
    checkedAccount_ = account;
    code = scripted.value_or(0);
    orvoAppendU8(body, code);
  } else if (cmd == 1 || cmd == 4) {
    // Every command 1 or 4 draws a fresh 8-byte token, even when it fails. Later commands must
    // carry the newest one, and an older token no longer matches.
    token_ = platform::secureRandomBytes(8);
    code = scripted.value_or(0);
    orvoAppendU8(body, code);
    // Each code chooses its section: 0 is the sent-SMS notice, 2 a number and an empty text, 1 a
    // picture to type, 5 (only for command 4) the times 60 and 600, and any other code an empty
    // section.
    if (code == 0) {
      Data sec;
      orvoAppendU16(sec, 0);
      orvoAppendU32(sec, 1);
      appendText8(sec, "短信已发送");
      appendSection(body, sec);
    } else if (code == 2) {
      Data sec;
      appendText8(sec, "10690000");
      appendText8(sec, "");
      appendSection(body, sec);
    } else if (code == 1) {
      appendSection(body, pictureSection());
    } else if (code == 5 && cmd == 4) {
      appendSection(body, times(60, 600));
    } else {
      appendSection(body, Data());
    }
    appendToken(body, token_);
  } else if (cmd == 2) {
    uint8_t type = 0;
    Data token, characters, sig;
    uint16_t sigLength = 0;
    r.u8(type);
    readBlock8(r, token);
    readBlock8(r, characters);
    const bool ok = !token_.empty() && token == token_ && r.u16(sigLength) && r.bytes(sig, sigLength) &&
                    sig == platform::dataFromString(kRegPicSig) && characters == platform::dataFromString(kRegPicCode);
    code = scripted.value_or(ok ? 0 : 1);
    orvoAppendU8(body, code);
    if (code == 0) {
      Data sec;
      orvoAppendU16(sec, 0);
      orvoAppendU32(sec, 1);
      appendText8(sec, "短信已发送");
      appendSection(body, sec);
    } else {
      appendSection(body, code == 1 ? pictureSection() : Data());
    }
    appendToken(body, token_);
  } else if (cmd == 3 || cmd == 5) {
    Data token, cipher;
    readBlock8(r, token);
    readBlock8(r, cipher);
    const std::string secret = cmd == 5 ? kRegSmsCode : upSmsDigits_;
    auto plain = lumoDecryptData(cipher, md5Of(secret));
    Data expected;
    appendToken(expected, token_);
    // Version 0 of the up-SMS query carries the phone number in clear: the SMS has arrived once any
    // was delivered.
    const bool plainQuery = cmd == 3 && ver == 0;
    const bool ok =
        !token_.empty() && token == token_ && (plainQuery ? !upSmsDigits_.empty() : plain && *plain == expected);
    // An unproven check fails with code 4 for command 3, which also gets the retry times 10 and
    // 300, or with code 118 for command 5.
    code = scripted.value_or(ok ? 0 : (cmd == 3 ? 4 : 118));
    orvoAppendU8(body, code);
    if (cmd == 3) appendSection(body, code == 4 ? times(10, 300) : Data());
    appendToken(body, token_);
  } else if (cmd == 6) {
    Data token, cipher;
    readBlock8(r, token);
    readBlock8(r, cipher);
    // An empty token means the key is registerKey_'s raw bytes, and it is used only if they are
    // exactly 16. Otherwise the key is the MD5 of the delivered digits, or of kRegSmsCode when
    // none were delivered.
    const Data key = token.empty() ? platform::dataFromString(registerKey_)
                                   : md5Of(upSmsDigits_.empty() ? kRegSmsCode : upSmsDigits_);
    auto plain = key.size() == 16 ? lumoDecryptData(cipher, key) : std::nullopt;
    std::string account;
    if (plain) {
      Reader p(*plain);
      Data t, pwd;
      uint8_t force = 0, count = 0;
      readBlock8(p, t);
      readBlock8(p, pwd);
      p.u8(force);
      p.u8(count);
      // The tag loop stops at the first truncated entry. Whatever account was read by then is
      // kept.
      for (uint8_t i = 0; i < count; ++i) {
        uint8_t tag = 0;
        std::string value;
        if (!p.u8(tag) || !p.text8(value)) break;
        if (tag == 1) account = value;
      }
    }
    // Success depends only on deciphering; the token and the password are not compared.
    code = scripted.value_or(plain ? 0 : 1);
    orvoAppendU8(body, code);
    if (code == 0) {
      Data inner;
      appendToken(inner, token_);
      appendU64(inner, kNewUin);
      orvoAppendText16(inner, "ksid-" + std::to_string(kNewUin));
      // An account containing '@' gets flag 2 and two extra tagged texts (7 and 4), one of them an
      // activation link for kNewUin.
      const bool email = account.find('@') != std::string::npos;
      orvoAppendU8(inner, email ? 2 : 0);
      if (email) {
        orvoAppendU8(inner, 7);
        appendText8(inner, "other");
        orvoAppendU8(inner, 4);
        appendText8(inner, "https://reg.orvo.invalid/activate?uin=" + std::to_string(kNewUin));
      }
      // The reply's inner block is sealed under the same key the request was opened with.
      auto sealed = lumoEncryptData(inner, key);
      orvoAppendU8(body, static_cast<uint8_t>(sealed->size()));
      orvoAppendBytes(body, *sealed);
    } else {
      orvoAppendU8(body, 0);
    }
    appendToken(body, token_);
  } else {
    return Data();
  }
  // Every register reply, success or failure, ends with the same fixed text before the frame is
  // closed.
  orvoAppendText16(body, "注册服务");
  return regReply(ver, cmd, body);
}
// ---- QR-code login ----

namespace {
constexpr size_t kQRHeads = 1 + 28 + 14;

// The length field covers the whole frame: 55 bytes of header and end byte plus the body, so an
// empty body gives 55. The uin is written twice.
Data qrReply(uint16_t cmd, uint64_t uin, uint8_t result, const Data& body) {
  Data out;
  const size_t total = kQRHeads + 2 + 8 + 1 + body.size() + 1;
  orvoAppendU8(out, 0x02);
  orvoAppendU16(out, static_cast<uint16_t>(total));
  orvoAppendU16(out, cmd);
  orvoAppendZeros(out, 24);
  orvoAppendU16(out, 0x0020);
  orvoAppendU32(out, 0);
  appendU64(out, uin);
  orvoAppendU16(out, 0);  // reserved
  appendU64(out, uin);
  orvoAppendU8(out, result);
  orvoAppendBytes(out, body);
  orvoAppendU8(out, 0x03);
  return out;
}
}  // namespace

platform::Data OrvoTranServices::pushToken() const {
  std::lock_guard lock(mutex_);
  return pushToken_;
}

uint16_t OrvoTranServices::lastOffLineType() const {
  std::lock_guard lock(mutex_);
  return offLineType_;
}

std::pair<uint8_t, uint16_t> OrvoTranServices::lastReport() const {
  std::lock_guard lock(mutex_);
  return report_;
}

// The request header carries a key and a ticket. The key links a 0x13 verification to a later 0x14
// confirmation, and an empty ticket fails either command with 0x10.
Data OrvoTranServices::answerQRCode(const Data& packet, std::optional<uint8_t> scripted) {
  Reader r(packet);
  uint8_t stx = 0;
  uint16_t length = 0, cmd = 0, reservedLength = 0, keyLength = 0, ticketLength = 0;
  Data head, reserved, key, ticket;
  uint32_t appid = 0;
  uint64_t uin = 0;
  if (!r.u8(stx) || !r.u16(length) || length != packet.size() || !r.u16(cmd) || !r.bytes(head, 24 + 14) ||
      !r.u16(reservedLength) || !r.bytes(reserved, reservedLength) || !r.u32(appid) || !r.u64(uin) ||
      !r.u16(keyLength) || !r.bytes(key, keyLength) || !r.u16(ticketLength) || !r.bytes(ticket, ticketLength)) {
    return Data();
  }
  Data body;
  uint8_t result = 0;
  std::string message;
  if (cmd == 0x13) {
    Data guid;
    uint8_t platformByte = 0, sigType = 0;
    uint16_t version = 0, count = 0;
    std::vector<uint16_t> tags;
    if (!r.bytes(guid, 16) || !r.u8(platformByte) || !r.u16(version) || !r.u8(sigType) || !r.u16(count)) {
      return Data();
    }
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = 0;
      if (!r.u16(tag)) return Data();
      tags.push_back(tag);
    }
    if (ticket.empty()) result = 0x10;
    // Only an unscripted success remembers the key, so a scripted 0x13 does not enable a later
    // 0x14.
    if (result == 0 && !scripted) verifiedKeys_.push_back(key);
    orvoAppendU32(body, kQRStTime);
    orvoAppendText16(body, kQRAppName);
    orvoAppendU16(body, static_cast<uint16_t>(tags.size()));
    for (uint16_t tag : tags) {
      orvoAppendU16(body, tag);
      // Each requested tag is answered with the text "tlv" followed by its number.
      orvoAppendText16(body, "tlv" + std::to_string(tag));
    }
  } else if (cmd == 0x14) {
    uint8_t sigType = 0;
    uint16_t count = 0;
    if (!r.u8(sigType) || !r.u16(count)) return Data();
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t tag = 0;
      Data value;
      if (!r.u16(tag) || !r.u16(length) || !r.bytes(value, length)) return Data();
    }
    auto found = std::find(verifiedKeys_.begin(), verifiedKeys_.end(), key);
    if (ticket.empty()) {
      result = 0x10;
    } else if (found == verifiedKeys_.end()) {
      result = 0x30;
      message = kQRUnverifiedMsg;
    } else if (!scripted) {
      verifiedKeys_.erase(found);
    }
    orvoAppendU32(body, kQRStTime);
    orvoAppendText16(body, kQRAppName);
  } else {
    return Data();
  }
  // A non-zero script overrides any result and its message. Any non-zero result then replaces the
  // body with that message, and a kept body is used only for result 0.
  if (scripted && *scripted != 0) {
    result = *scripted;
    message = kQRRefusedMsg;
  }
  if (result != 0) {
    body.clear();
    orvoAppendText16(body, message);
  }
  return qrReply(cmd, uin, result, body);
}

// ---- device push registration ----

Data OrvoTranServices::answerDevReg(const Data& packet, std::optional<uint8_t> scripted) {
  // The header is parsed and echoed into the reply. The request's own result byte is read but
  // plays no part in the answer.
  Reader r(packet);
  uint8_t stx = 0, result = 0;
  uint16_t length = 0, ver = 0, cmd = 0;
  uint32_t seq = 0, appid = 0, subAppid = 0;
  uint64_t uin = 0, resv = 0;
  Data guid;
  if (!r.u8(stx) || !r.u16(length) || length != packet.size() || !r.u16(ver) || !r.u16(cmd) || !r.u32(seq) ||
      !r.u8(result) || !r.u32(appid) || !r.u32(subAppid) || !r.u64(uin) || !r.bytes(guid, 16) || !r.u64(resv)) {
    return Data();
  }
  if (cmd == 1) {
    uint16_t devType = 0, netType = 0, certVer = 0;
    uint32_t ssoVer = 0;
    std::string osVer, identify;
    Data token;
    uint8_t clear = 0;
    uint16_t tokenLength = 0;
    if (!r.u16(devType) || !r.text16(osVer) || !r.u32(ssoVer) || !r.u16(netType) || !r.u16(certVer) ||
        !r.u16(tokenLength) || !r.bytes(token, tokenLength) || !r.u8(clear) || !r.text16(identify)) {
      return Data();
    }
    // Scripted requests are parsed but leave the recorded push token, off-line type and report
    // untouched.
    if (!scripted) pushToken_ = token;
  } else if (cmd == 2) {
    uint16_t type = 0;
    if (!r.u16(type)) return Data();
    if (!scripted) offLineType_ = type;
  } else if (cmd == 3) {
    uint8_t over = 0;
    uint16_t count = 0;
    if (!r.u8(over) || !r.u16(count)) return Data();
    if (!scripted) report_ = {over, count};
  } else {
    return Data();
  }
  // The fixed length 53 is 1+2+2+2+4+1+4+4+8+16+8+1, the exact size of this frame. The last u64 is
  // written as 0 instead of echoing the request's.
  Data reply;
  orvoAppendU8(reply, 0x02);
  orvoAppendU16(reply, 53);
  orvoAppendU16(reply, ver);
  orvoAppendU16(reply, cmd);
  orvoAppendU32(reply, seq);
  orvoAppendU8(reply, scripted.value_or(0));
  orvoAppendU32(reply, appid);
  orvoAppendU32(reply, subAppid);
  appendU64(reply, uin);
  orvoAppendBytes(reply, guid);
  appendU64(reply, 0);
  orvoAppendU8(reply, 0x03);
  return reply;
}
