#include "devserver/orvo/OrvoTranServices.h"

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

[[maybe_unused]] Data md5Of(const std::string& text) {
  Data out(16);
  orvo_md5(out.data(), reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  return out;
}

}  // namespace

std::shared_ptr<OrvoTranServices> OrvoTranServices::install(OrvoLoginServer& server) {
  auto services = std::make_shared<OrvoTranServices>();
  for (uint32_t role : {kRoleAccount, kRoleRegister, kRoleQRCode, kRoleDevReg}) {
    server.setTranHandler(role, [services](const OrvoLoginRequest& request) { return services->answer(request); });
  }
  return services;
}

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

std::optional<OrvoTranServices::Script> OrvoTranServices::takeScript(uint32_t role) {
  auto& queue = scripts_[role];
  if (queue.empty()) return std::nullopt;
  Script s = queue.front();
  queue.pop_front();
  return s;
}

Data OrvoTranServices::answer(const OrvoLoginRequest& request) {
  std::lock_guard lock(mutex_);
  const Data packet = request.data.value_or(Data());
  received_[request.role].push_back(packet);
  auto script = takeScript(request.role);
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
      return packet;
  }
}

// ---- account binding ----

Data OrvoTranServices::answerAccount(const Data& packet, std::optional<uint8_t> scripted) {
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
  if (scripted) {
    result = *scripted;
    if (result != 0 && !(cmd == 2 && (result == 0x22 || result == 0x23))) body.clear();
  }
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

Data OrvoTranServices::answerRegister(const Data& packet, std::optional<uint8_t>) {
  return packet;
}
Data OrvoTranServices::answerQRCode(const Data& packet, std::optional<uint8_t>) {
  return packet;
}
Data OrvoTranServices::answerDevReg(const Data& packet, std::optional<uint8_t>) {
  return packet;
}
