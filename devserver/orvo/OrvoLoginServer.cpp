/*
 * Plays the login server on TCP and HTTP for tests. Both fronts hand one whole frame to handle,
 * which checks it, deciphers the body under the key the frame carries, reads the login TLVs or
 * transfer body and takes the first matching script. answerLogin and answerTran build the plain
 * reply from shared state (accounts, sessions with their pending steps, issued tickets and keys),
 * replyFrame seals and frames it, and record keeps the request. That state is only touched under
 * mutex_, which handle takes after parsing the frame.
 */
#include "devserver/orvo/OrvoLoginServer.h"

#include <ctime>

#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoMd5.h"
#include "platform/foundation/Random.h"

namespace {

using platform::ByteView;
using platform::Data;

// A request's fixed bytes: start byte and length (3), the 25-byte client head, the 16-byte key and
// the end byte, 3+25+16+1 = 45; the rest is ciphertext, so a 93-byte frame carries 48 bytes of it.
constexpr size_t kRequestOverhead = 45;
constexpr size_t kKeyOffset = 28;
constexpr size_t kKeyLength = 16;

// A bounds-checked big-endian reader.
class OrvoLoginServerReader {
 public:
  explicit OrvoLoginServerReader(ByteView bytes) : bytes_(bytes) {}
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
    if (left() < 4) return false;
    v = uint32_t{bytes_[at_]} << 24 | uint32_t{bytes_[at_ + 1]} << 16 | uint32_t{bytes_[at_ + 2]} << 8 |
        uint32_t{bytes_[at_ + 3]};
    at_ += 4;
    return true;
  }
  bool bytes(Data& out, size_t n) {
    if (left() < n) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  // A u32 length that counts its own four bytes, then the bytes.
  bool field(Data& out, uint32_t* length = nullptr) {
    uint32_t n = 0;
    // A length under 4 can't count itself and fails; exactly 4 gives an empty field, 12 gives 8
    // bytes. Once the length word is read, a rejected length or short bytes leave the reader past
    // those four bytes.
    if (!u32(n) || n < 4) return false;
    if (length) *length = n;
    return bytes(out, n - 4);
  }
  size_t left() const { return bytes_.size() - at_; }
  size_t offset() const { return at_; }
  ByteView rest() const { return bytes_.subspan(at_); }

 private:
  ByteView bytes_;
  size_t at_ = 0;
};

Data tlv(uint16_t tag, ByteView value) {
  Data out;
  orvoAppendU16(out, tag);
  orvoAppendU16(out, static_cast<uint16_t>(value.size()));
  orvoAppendBytes(out, value);
  return out;
}

Data md5(ByteView bytes) {
  Data out(16);
  orvo_md5(out.data(), bytes.data(), static_cast<int32_t>(bytes.size()));
  return out;
}

// Cuts a key to 16 bytes or pads it with zeros: an 8-byte key gains 8 zero bytes, a 24-byte key
// loses its last 8.
Data first16(ByteView key) {
  Data out(16, 0);
  std::copy_n(key.begin(), std::min<size_t>(key.size(), 16), out.begin());
  return out;
}

// Under the first 16 bytes of the key; with fixed random bytes (pad and salt) when `fixed`.
Data seal(ByteView plain, ByteView key, bool fixed) {
  // The fixed head makes the sealed bytes the same for the same plain text and key; a failed
  // encryption gives an empty buffer.
  static const Data kFixedRandom(kLumoRandomHeadLength, 0x5a);
  auto sealed =
      fixed ? lumoEncryptDataWithRandom(plain, first16(key), kFixedRandom) : lumoEncryptData(plain, first16(key));
  return sealed.value_or(Data());
}

Data randomBytes(size_t n) {
  return platform::secureRandomBytes(n);
}

uint32_t u32At(ByteView bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         uint32_t{bytes[at + 3]};
}

// The RVF block of transfer types 2 and 3.
std::optional<OrvoLoginRequest::Rvf> readRvf(ByteView block) {
  OrvoLoginRequest::Rvf rvf;
  OrvoLoginServerReader r(block);
  uint32_t zero = 0, eight = 0, sixteen = 0;
  uint8_t one = 0;
  Data uin;
  // Fields in wire order; the values read into zero, eight, sixteen and one are not compared, so
  // only a field that runs short fails the block.
  if (!r.u32(rvf.serverTime) || !r.u32(rvf.totalLength) || !r.u32(rvf.headLength) || !r.u32(zero) || !r.field(uin) ||
      !r.u32(rvf.appVersion) || !r.u32(rvf.appid) || !r.u32(zero) || !r.u32(zero) || !r.u32(zero) ||
      !r.field(rvf.tgt, &rvf.tgtFieldLength) || !r.u32(eight) || !r.u32(rvf.role) || !r.u32(sixteen) || !r.u32(zero) ||
      !r.u32(zero) || !r.u32(zero) || !r.u8(one) || !r.u32(zero) || !r.field(rvf.guid)) {
    return std::nullopt;
  }
  rvf.headEnd = r.offset();
  if (!r.field(rvf.data)) return std::nullopt;
  rvf.uinText = platform::stringFromData(uin);
  rvf.blockLength = block.size();
  return rvf;
}

}  // namespace

// The HTTP front is a separate server on httpPort whose POSTs to kPath reach the same handle as
// TCP frames.
OrvoLoginServer::OrvoLoginServer(std::string name, std::string host, uint16_t port, uint16_t httpPort)
    : TcpServer(name, host, port), http_(std::make_shared<HttpServer>(name + "-http", host, httpPort)) {
  http_->route("POST", kPath, [this](const HttpRequest& request) { return handleHttp(request); });
  addAccount(kTestUin, kTestPassword, kTestName, kTestNick);
}

OrvoLoginServer::~OrvoLoginServer() {
  stop();
}

bool OrvoLoginServer::start() {
  if (!TcpServer::start()) return false;
  if (!http_->start()) {
    TcpServer::stop();
    return false;
  }
  return true;
}

void OrvoLoginServer::stop() {
  http_->stop();
  TcpServer::stop();
}

void OrvoLoginServer::addAccount(uint32_t uin, const std::string& password, const std::string& name,
                                 const std::string& nick) {
  std::lock_guard lock(mutex_);
  // Only the password's MD5 is kept: the password login compares it with the 0x106 block and
  // derives that block's key from it.
  Account account{uin, md5(platform::dataFromString(password)), name, nick};
  accounts_[uin] = account;
  // A name maps to its uin for 0x112 lookups; a second account under the same name takes the name
  // over.
  if (!name.empty()) names_[name] = uin;
}

void OrvoLoginServer::requireSteps(uint32_t uin, std::vector<OrvoLoginStep> steps) {
  std::lock_guard lock(mutex_);
  requiredSteps_[uin] = std::move(steps);
}

void OrvoLoginServer::script(OrvoLoginScript script) {
  std::lock_guard lock(mutex_);
  // takeScript tries scripts in the order they were added, so an earlier matching script shadows a
  // later one.
  scripts_.push_back(std::move(script));
}

void OrvoLoginServer::clearScripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

void OrvoLoginServer::setNextServer(std::optional<std::pair<std::string, uint16_t>> next) {
  std::lock_guard lock(mutex_);
  nextServer_ = std::move(next);
}

void OrvoLoginServer::setServerTime(std::optional<uint32_t> time) {
  std::lock_guard lock(mutex_);
  serverTime_ = time;
}

void OrvoLoginServer::setFixedSeal(bool on) {
  std::lock_guard lock(mutex_);
  fixedSeal_ = on;
}

void OrvoLoginServer::setTranHandler(uint32_t role, TranHandler handler) {
  std::lock_guard lock(mutex_);
  tranHandlers_[role] = std::move(handler);
}

std::vector<OrvoLoginRequest> OrvoLoginServer::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

size_t OrvoLoginServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return forgottenRequests_ + requests_.size();
}

bool OrvoLoginServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Waits on the same total as requestCount, so forgotten requests still count; false when the
  // limit passes first.
  return changed_.wait_for(lock, limit, [&] { return forgottenRequests_ + requests_.size() >= count; });
}

void OrvoLoginServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  keptRequestBytes_ = 0;
  forgottenRequests_ = 0;
}

std::optional<platform::Data> OrvoLoginServer::ticketKey(const platform::Data& ticket) const {
  std::lock_guard lock(mutex_);
  auto it = ticketKeys_.find(ticket);
  if (it == ticketKeys_.end()) return std::nullopt;
  return it->second;
}

// The handler is called from issueTickets while mutex_ is held.
void OrvoLoginServer::setTicketsIssuedHandler(std::function<void(const IssuedTickets&)> handler) {
  std::lock_guard lock(mutex_);
  ticketsIssued_ = std::move(handler);
}

namespace {

// What a kept request holds in bytes, roughly: its frame and the pieces copied out of it.
size_t keptBytes(const OrvoLoginRequest& request) {
  // An estimate, not exact memory; since a kept request is never changed, record subtracts the
  // same figure it added when it drops one.
  size_t bytes = sizeof(OrvoLoginRequest) + request.frame.size() + request.key.size() + request.st.size() +
                 request.payload.size() + request.tags.size() * sizeof(uint16_t);
  for (const auto& [tag, value] : request.values) bytes += value.size() + sizeof(tag);
  if (request.data) bytes += request.data->size();
  if (request.rvf) bytes += request.rvf->tgt.size() + request.rvf->guid.size() + request.rvf->data.size();
  return bytes;
}

}  // namespace

void OrvoLoginServer::record(OrvoLoginRequest request) {
  // Only the latest requests are kept, bounded by count and bytes; the newest always is.
  keptRequestBytes_ += keptBytes(request);
  requests_.push_back(std::move(request));
  // Oldest first, until both limits hold, but never the last one: a single request over the byte
  // limit stays alone.
  while (requests_.size() > 1 && (requests_.size() > kMaxKeptRequests || keptRequestBytes_ > kMaxKeptRequestBytes)) {
    keptRequestBytes_ -= keptBytes(requests_.front());
    requests_.pop_front();
    ++forgottenRequests_;
  }
  changed_.notify_all();
}

// ---- the fronts ----

void OrvoLoginServer::serve(DevConnection& connection) {
  for (;;) {
    auto start = connection.readExactly(3);
    if (!start) return;
    Data frame = std::move(*start);
    // Big-endian frame length, e.g. 0x00 0x5d is 93, so 90 more bytes follow.
    const size_t length = size_t{frame[1]} << 8 | frame[2];
    // With a bad start byte or a length under 45 nothing more is read: the three bytes alone go to
    // handle, which rejects them and asks for a close.
    if (frame[0] == 0x02 && length >= kRequestOverhead) {
      auto rest = connection.readExactly(length - 3);
      if (!rest) return;
      platform::append(frame, *rest);
    }
    Answer answer = handle(frame, OrvoLoginRequest::Transport::Tcp, connection.peerPort());
    // The delay comes before any action, so a delayed drop or reset waits too; a failed sleep ends
    // the connection.
    if (answer.delay.count() > 0 && !connection.sleepFor(answer.delay)) return;
    switch (answer.action) {
      case OrvoLoginScript::Action::Drop:
        connection.drain();
        return;
      case OrvoLoginScript::Action::Reset:
        connection.closeWithReset();
        return;
      case OrvoLoginScript::Action::Fin:
        connection.closeGracefully();
        return;
      case OrvoLoginScript::Action::Answer:
      case OrvoLoginScript::Action::HttpStatus:
        if (!answer.bytes.empty() && !connection.write(answer.bytes)) return;
        // close is set only for requests handle could not read or answer, and those carry no
        // bytes, so nothing was written.
        if (answer.close) {
          connection.closeGracefully();
          return;
        }
        break;
    }
  }
}

HttpResponse OrvoLoginServer::handleHttp(const HttpRequest& request) {
  Answer answer = handle(request.body, OrvoLoginRequest::Transport::Http, request.peerPort);
  HttpResponse response = HttpResponse::bytes(200, answer.bytes);
  response.delay = answer.delay;
  switch (answer.action) {
    case OrvoLoginScript::Action::Answer:
      if (answer.close) response = HttpResponse::text(400, "not a login frame");
      break;
    case OrvoLoginScript::Action::Drop:
      response.drop = true;
      break;
    case OrvoLoginScript::Action::Reset:
      response.closeAfterBodyBytes = 0;
      response.resetOnClose = true;
      break;
    case OrvoLoginScript::Action::Fin:
      response.closeAfterBodyBytes = 0;
      break;
    case OrvoLoginScript::Action::HttpStatus:
      response.status = answer.httpStatus;
      response.body.clear();
      break;
  }
  return response;
}

// ---- requests ----

std::optional<OrvoLoginScript> OrvoLoginServer::takeScript(const OrvoLoginRequest& request) {
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    const OrvoLoginScript& s = *it;
    if (s.command != 0 && s.command != request.head.wCommand) continue;
    if (s.subCommand && (request.head.wCommand == kCmdTran || *s.subCommand != request.subCommand)) continue;
    if (s.transport == OrvoLoginScript::Transport::Tcp && request.transport != OrvoLoginRequest::Transport::Tcp) {
      continue;
    }
    if (s.transport == OrvoLoginScript::Transport::Http && request.transport != OrvoLoginRequest::Transport::Http) {
      continue;
    }
    // Copied before erase invalidates s; a script with once false stays and matches again.
    OrvoLoginScript found = s;
    if (s.once) scripts_.erase(it);
    return found;
  }
  return std::nullopt;
}

OrvoLoginServer::Answer OrvoLoginServer::handle(platform::ByteView frame, OrvoLoginRequest::Transport transport,
                                                uint16_t peerPort) {
  OrvoLoginRequest req;
  req.transport = transport;
  req.frame.assign(frame.begin(), frame.end());
  Answer answer;

  Data plain;
  OrvoLoginServerReader head(frame);
  uint8_t stx = 0;
  if (!head.u8(stx) || stx != 0x02 || !head.u16(req.frameLength)) {
    req.error = "no frame start";
  } else if (req.frameLength != frame.size() || frame.size() < kRequestOverhead || frame.back() != 0x03) {
    req.error = "frame length or end byte wrong";
  } else {
    OrvoClientPkgHead& h = req.head;
    head.u16(h.wVersion);
    head.u16(h.wCommand);
    head.u16(h.wSeq_num);
    head.u32(h.dwUin);
    head.u8(h.cExtVer);
    head.u8(h.cCmdVer);
    head.u8(h.cRetryTimes);
    head.u32(h.dwClientType);
    head.u32(h.dwPubNo);
    head.u32(h.dwInstanceID);
    req.key.assign(frame.begin() + kKeyOffset, frame.begin() + kKeyOffset + kKeyLength);
    // From 44, after the key, to just before the end byte: 93 - 45 = 48 bytes.
    ByteView cipher = frame.subspan(kKeyOffset + kKeyLength, frame.size() - kRequestOverhead);
    req.cipherLength = cipher.size();
    // Deciphered under the key the client sent in the frame itself; the reply is sealed under it
    // too.
    if (auto opened = lumoDecryptData(cipher, req.key)) {
      plain = std::move(*opened);
      req.deciphered = true;
    } else {
      req.error = "body does not decipher under the frame's key";
    }
  }

  std::lock_guard lock(mutex_);
  // Requests that could not be read are recorded with their error and closed without consuming a
  // script.
  if (!req.error.empty()) {
    answer.close = true;
    record(std::move(req));
    return answer;
  }

  // The login commands' sub-command and TLVs come first: scripts may match the sub-command.
  if (req.head.wCommand == kCmdLogin || req.head.wCommand == kCmdPing) {
    OrvoLoginServerReader body(plain);
    bool ok = body.u16(req.subCommand) && body.u16(req.tlvCount);
    // Each TLV must fit whole, or the list fails. tags keeps every tag in order, duplicates too,
    // while values keeps a tag's last value; bytes after the last TLV are not checked.
    for (uint16_t i = 0; ok && i < req.tlvCount; ++i) {
      uint16_t tag = 0, length = 0;
      Data value;
      ok = body.u16(tag) && body.u16(length) && body.bytes(value, length);
      if (ok) {
        req.tags.push_back(tag);
        req.values[tag] = std::move(value);
      }
    }
    if (!ok) {
      req.error = "TLV list malformed";
      answer.close = true;
      record(std::move(req));
      return answer;
    }
  }
  auto script = takeScript(req);
  if (script) {
    answer.action = script->action;
    answer.delay = script->delay;
    answer.httpStatus = script->httpStatus;
  }
  const OrvoLoginScript::Form form = script ? script->form : OrvoLoginScript::Form::Normal;

  Data replyBody;
  if (req.head.wCommand == kCmdLogin || req.head.wCommand == kCmdPing) {
    replyBody = answerLogin(req, script, peerPort);
  } else if (req.head.wCommand == kCmdTran) {
    replyBody = answerTran(req, plain, script);
  } else {
    req.error = "unknown command";
    answer.close = true;
    record(std::move(req));
    return answer;
  }
  req.replyBody = replyBody;
  if (answer.action == OrvoLoginScript::Action::Answer) {
    answer.bytes = replyFrame(req, replyBody, req.key, form);
  } else {
    req.replyCode.reset();
  }
  record(std::move(req));
  return answer;
}

// Fresh random TGT, ST and D2 tickets, each stored with its key; only TGT and D2 get an owner, so
// only they can be exchanged by sub-commands 10 and 11.
std::vector<Data> OrvoLoginServer::issueTickets(uint32_t uin, uint32_t appid) {
  Data tgt = randomBytes(48), tgtKey = randomBytes(16);
  Data st = randomBytes(40), stKey = randomBytes(16);
  Data d2 = randomBytes(64), d2Key = randomBytes(16);
  ticketKeys_[tgt] = tgtKey;
  ticketKeys_[st] = stKey;
  ticketKeys_[d2] = d2Key;
  ticketOwners_[tgt] = Session{uin, appid, {}};
  ticketOwners_[d2] = Session{uin, appid, {}};
  if (ticketsIssued_) ticketsIssued_(IssuedTickets{uin, appid, st, stKey, tgt, tgtKey});

  std::vector<Data> tlvs{tlv(0x10a, tgt),   tlv(0x10d, tgtKey), tlv(0x114, st),
                         tlv(0x10e, stKey), tlv(0x143, d2),     tlv(0x305, d2Key)};
  Data priority;
  orvoAppendU32(priority, 1);
  orvoAppendU32(priority, kTicketValidity);
  orvoAppendU16(priority, 0);
  tlvs.push_back(tlv(0x11f, priority));
  // The device's key serial, which the client keeps in its keychain item.
  tlvs.push_back(tlv(0x108, randomBytes(16)));
  auto account = accounts_.find(uin);
  const std::string nick = account != accounts_.end() ? account->second.nick : std::string();
  Data profile;
  // 0x11a: u16 0, u8 20, u8 1, then the nick with a one-byte length, cut to 255 bytes so the
  // length fits; an unknown uin gets an empty nick.
  orvoAppendU16(profile, 0);
  orvoAppendU8(profile, 20);
  orvoAppendU8(profile, 1);
  orvoAppendU8(profile, static_cast<uint8_t>(std::min<size_t>(nick.size(), 255)));
  orvoAppendBytes(profile, platform::dataFromString(nick.substr(0, 255)));
  tlvs.push_back(tlv(0x11a, profile));
  if (account != accounts_.end() && !account->second.name.empty()) {
    Data main;
    orvoAppendU32(main, 0);
    orvoAppendU8(main, static_cast<uint8_t>(std::min<size_t>(account->second.name.size(), 255)));
    orvoAppendBytes(main, platform::dataFromString(account->second.name.substr(0, 255)));
    tlvs.push_back(tlv(0x118, main));
  }
  return tlvs;
}

// A 24-byte random ticket for a login in progress, keeping uin, appid and A1 key for the later
// steps that send it back in 0x104.
Data OrvoLoginServer::newSession(uint32_t uin, uint32_t appid, const Data& a1Key) {
  Data ticket = randomBytes(24);
  sessions_[ticket] = Session{uin, appid, a1Key};
  return ticket;
}

Data OrvoLoginServer::answerLogin(OrvoLoginRequest& req, const std::optional<OrvoLoginScript>& script,
                                  uint16_t peerPort) {
  uint8_t code = 0;
  std::vector<Data> outer;
  std::optional<Data> a1Key;  // what 0x119 goes under
  bool mayIssue = false;      // a verified login whose tickets may go out
  uint32_t uin = req.head.dwUin;
  uint32_t appid = req.hasTag(0x100) ? u32At(req.values[0x100], 6) : 0;
  const Session* session = nullptr;
  if (req.hasTag(0x104)) {
    auto found = sessions_.find(req.values[0x104]);
    if (found != sessions_.end()) session = &found->second;
  }
  // The verification steps still to answer: of the session, or of a password just checked.
  const PendingSteps* sessionPending = nullptr;
  if (session) {
    auto found = sessionSteps_.find(req.values[0x104]);
    if (found != sessionSteps_.end() && !found->second.steps.empty()) sessionPending = &found->second;
  }
  std::deque<OrvoLoginStep> pending;
  std::optional<Data> wrongAnswer;
  auto opens144 = [&](const Data& key) {
    if (req.hasTag(0x144)) req.block144Opened = lumoDecryptData(req.values[0x144], first16(key)).has_value();
  };

  // A ping gets code 0 and no A1 key, so neither tickets nor a session: only 0x17 with the
  // scripted or current time, a fixed address word and the caller's port, and 0x140 when a next
  // server is set.
  if (req.head.wCommand == kCmdPing) {
    Data answer;
    orvoAppendU16(answer, 0);
    orvoAppendU32(answer, serverTime_.value_or(static_cast<uint32_t>(std::time(nullptr))));
    orvoAppendU32(answer, 0x7F000001);
    orvoAppendU16(answer, peerPort);
    orvoAppendU16(answer, 0);
    outer.push_back(tlv(0x17, answer));
    if (nextServer_) {
      Data next;
      orvoAppendU16(next, 0);
      orvoAppendText16(next, nextServer_->first);
      orvoAppendU16(next, nextServer_->second);
      orvoAppendU16(next, 0);
      outer.push_back(tlv(0x140, next));
    }
  } else {
    switch (req.subCommand) {
      case 9:  // password login
        if (session) {
          uin = session->uin;
          a1Key = session->a1Key;
          mayIssue = true;
          opens144(*a1Key);
          break;
        }
        // A uin of 0 is resolved through the name in 0x112; an unknown name leaves it 0, and the
        // account lookup then fails with 0x05.
        if (uin == 0 && req.hasTag(0x112)) {
          auto name = names_.find(platform::stringFromData(req.values[0x112]));
          if (name != names_.end()) uin = name->second;
        }
        if (auto account = accounts_.find(uin); account == accounts_.end()) {
          code = 0x05;
        } else if (!req.hasTag(0x106)) {
          code = 0x01;
        } else {
          // The block key is MD5 over 24 bytes: the stored password MD5, a u32 0 and the u32 uin,
          // e.g. for uin 10001 the hash, 00 00 00 00, 00 00 27 11.
          Data source = account->second.passwordMd5;
          orvoAppendU32(source, 0);
          orvoAppendU32(source, uin);
          auto block = lumoDecryptData(req.values[0x106], md5(source));
          req.passwordBlockRead = block.has_value();
          if (block && block->size() >= 88) {
            const ByteView b(*block);
            const bool versionOk = b[0] == 0 && b[1] == 2;
            const bool uinOk = u32At(b, 18) == 0 && u32At(b, 22) == uin;
            const bool passwordOk = Data(b.begin() + 35, b.begin() + 51) == account->second.passwordMd5;
            req.passwordMatched = versionOk && uinOk && passwordOk;
            // The A1 key is taken even when the checks fail, so the 0x144 test runs and a scripted
            // 0x02, 0x03 or 0xa0 code can still open a session.
            a1Key = Data(b.begin() + 51, b.begin() + 67);
            opens144(*a1Key);
          }
          code = req.passwordMatched ? 0x00 : 0x01;
          mayIssue = req.passwordMatched;
          // With required steps the reply asks the first one instead of issuing tickets; the steps
          // go with the session opened below.
          if (auto steps = requiredSteps_.find(uin); req.passwordMatched && steps != requiredSteps_.end()) {
            pending.assign(steps->second.begin(), steps->second.end());
            if (!pending.empty()) {
              code = pending.front().askCode();
              mayIssue = false;
            }
          }
        }
        break;
      case 4: {  // name to uin
        // The reply's 0x113 carries the uin, a u16 0 and the name; an absent or unknown name gives
        // 0x05.
        auto name = req.hasTag(0x112) ? names_.find(platform::stringFromData(req.values[0x112])) : names_.end();
        if (name == names_.end()) {
          code = 0x05;
        } else {
          Data answer;
          orvoAppendU32(answer, name->second);
          orvoAppendU16(answer, 0);
          orvoAppendText16(answer, name->first);
          outer.push_back(tlv(0x113, answer));
        }
        break;
      }
      case 10:    // exchange by TGT
      case 11: {  // exchange by D2
        const uint16_t tag = req.subCommand == 10 ? 0x10a : 0x143;
        auto owner = req.hasTag(tag) ? ticketOwners_.find(req.values[tag]) : ticketOwners_.end();
        if (owner == ticketOwners_.end()) {
          code = 0x0f;
          break;
        }
        uin = owner->second.uin;
        appid = appid ? appid : owner->second.appid;
        const Data& key = ticketKeys_[req.values[tag]];
        // A TGT's key is cut to 16 bytes and a D2's key hashed with MD5.
        a1Key = req.subCommand == 10 ? first16(key) : md5(key);
        if (req.subCommand == 10) opens144(*a1Key);
        mayIssue = true;
        break;
      }
      case 2:  // check picture
      case 6:  // challenge answer
      case 7:  // check SMS code
        if (!session) {
          code = 0x06;
          break;
        }
        uin = session->uin;
        appid = session->appid;
        a1Key = session->a1Key;
        if (sessionPending) {
          const OrvoLoginStep& step = sessionPending->steps.front();
          // Only the front step is checked, with the SMS random sent along with its question.
          if (!step.isAnsweredBy(req, sessionPending->smsRandom)) {
            code = step.wrongCode();
            // If a wrong answer gets the same question again, all steps stay pending and move to
            // the new session; otherwise none are carried on.
            if (code == step.askCode()) pending = sessionPending->steps;
            wrongAnswer = step.wrongAnswerTlv();
            break;
          }
          // A right answer drops the front step and asks the next; with none left the tickets are
          // issued.
          pending.assign(sessionPending->steps.begin() + 1, sessionPending->steps.end());
          if (!pending.empty()) {
            code = pending.front().askCode();
            break;
          }
        }
        mayIssue = true;
        break;
      case 3:  // another picture
      case 8:  // another SMS code
        if (!session) {
          code = 0x06;
          break;
        }
        uin = session->uin;
        appid = session->appid;
        a1Key = session->a1Key;
        // Asks again with the picture (0x02) or SMS (0xa0) code; the pending steps move to the new
        // session only if the front step asks with that code, else a 0x02 gets the default
        // picture.
        code = req.subCommand == 3 ? 0x02 : 0xa0;
        if (sessionPending && sessionPending->steps.front().askCode() == code) pending = sessionPending->steps;
        break;
      default:
        code = 0x06;
        break;
    }
  }

  std::vector<Data> inner;
  // A scripted code replaces the computed one before tickets and sessions are decided, but tickets
  // still need a verified login.
  const bool keepDefaults = !script || script->keepDefaultTlvs;
  if (script && script->replyCode) code = *script->replyCode;
  // Without default TLVs only the script's own TLVs go out: no tickets, session, ping answer or
  // wrong-answer TLV.
  if (!keepDefaults) outer.clear();
  if (keepDefaults && code == 0 && mayIssue) inner = issueTickets(uin, appid);
  // Codes 0x02, 0x03 and 0xa0 on the login command open a new session every time, holding the A1
  // key so the next step's 0x119 can be sealed under it.
  if (keepDefaults && a1Key && (code == 0x02 || code == 0x03 || code == 0xa0) && req.head.wCommand == kCmdLogin) {
    // The login goes on in a further step: the session ticket carries it.
    Data session = newSession(uin, appid, *a1Key);
    outer.push_back(tlv(0x104, session));
    if (!pending.empty()) {
      PendingSteps& next = sessionSteps_[session];
      next.steps = pending;
      // A fresh 8-byte SMS random per session, used for the question TLVs and later the answer
      // check.
      next.smsRandom = randomBytes(8);
      for (const auto& t : next.steps.front().askTlvs(next.smsRandom)) outer.push_back(t);
    } else if (code == 0x02) {
      Data picture;
      orvoAppendU16(picture, 6);
      orvoAppendBytes(picture, platform::dataFromString("picsig"));
      orvoAppendU16(picture, 4);
      orvoAppendBytes(picture, Data{0x89, 'P', 'N', 'G'});
      outer.push_back(tlv(0x105, picture));
    }
  }
  if (keepDefaults && wrongAnswer) outer.push_back(*wrongAnswer);
  if (script) {
    for (const auto& t : script->tlvs) outer.push_back(t);
    for (const auto& t : script->innerTlvs) inner.push_back(t);
  }
  // 0x119 is a u16 count and the TLVs, sealed under the A1 key; with no A1 key, or for
  // Wrong119Key, a random key is used.
  if (!inner.empty()) {
    Data list;
    orvoAppendU16(list, static_cast<uint16_t>(inner.size()));
    for (const auto& t : inner) orvoAppendBytes(list, t);
    const bool spoil = script && script->form == OrvoLoginScript::Form::Wrong119Key;
    Data key = a1Key && !spoil ? *a1Key : randomBytes(16);
    outer.push_back(tlv(0x119, seal(list, key, fixedSeal_)));
  }

  req.replyCode = code;
  Data body;
  orvoAppendU16(body, req.subCommand);
  if (script && script->form == OrvoLoginScript::Form::ShortBody) return body;
  orvoAppendU8(body, code);
  const bool badList = script && script->form == OrvoLoginScript::Form::BadTlvList;
  orvoAppendU16(body, static_cast<uint16_t>(outer.size() + (badList ? 3 : 0)));
  for (const auto& t : outer) orvoAppendBytes(body, t);
  return body;
}

Data OrvoLoginServer::answerTran(OrvoLoginRequest& req, platform::ByteView plain,
                                 const std::optional<OrvoLoginScript>& script) {
  OrvoLoginServerReader body(plain);
  uint16_t stLength = 0;
  uint8_t zero = 0;
  // Layout: u8 type, u16 payload length, u32 appid, u32 role, u16 ST length, ST, one unchecked
  // byte, payload, nothing after. A malformed body still gets an answer, code 1 with the error
  // recorded.
  bool ok = body.u8(req.tranType) && body.u16(req.payloadLength) && body.u32(req.appid) && body.u32(req.role) &&
            body.u16(stLength) && body.bytes(req.st, stLength) && body.u8(zero) &&
            body.bytes(req.payload, req.payloadLength) && body.left() == 0;
  if (!ok) req.error = "transfer body malformed";

  std::optional<Data> stKey;
  // The ST's issued key cut to 16 bytes; with an unknown ST types 1 and 2 can't be read.
  if (!req.st.empty()) {
    auto found = ticketKeys_.find(req.st);
    if (found != ticketKeys_.end()) stKey = first16(found->second);
  }
  std::optional<Data> payload;
  if (ok) {
    if (req.tranType == 1 || req.tranType == 2) {
      if (stKey) payload = lumoDecryptData(req.payload, *stKey);
    } else {
      payload = req.payload;
    }
  }
  if (payload) {
    // Types 0 and 1 start with a u32 server time and the rest is the data; a payload under four
    // bytes, or a type above 3, gives no data.
    if (req.tranType == 0 || req.tranType == 1) {
      OrvoLoginServerReader r(*payload);
      uint32_t time = 0;
      if (r.u32(time)) {
        req.serverTime = time;
        req.data = Data(r.rest().begin(), r.rest().end());
      }
    } else if (req.tranType == 2 || req.tranType == 3) {
      req.rvf = readRvf(*payload);
      if (req.rvf) req.data = req.rvf->data;
    }
  }

  uint8_t code = req.data ? 0 : 1;
  if (script && script->tranReplyCode) code = *script->tranReplyCode;
  const uint8_t type = script && script->tranType ? *script->tranType : req.tranType;
  Data out;
  // The reply payload: the script's, else the role handler's (only with readable data), else an
  // echo of the data, else empty.
  if (script && script->tranPayload) {
    out = *script->tranPayload;
  } else if (auto handler = tranHandlers_.find(req.role); handler != tranHandlers_.end() && req.data) {
    out = handler->second(req);
  } else if (req.data) {
    out = *req.data;
  }
  const bool raw = script && script->rawPayload;
  // Sealing follows the reply type, which a script may change: types 1 and 2 go under the ST key,
  // or a random key for an unknown ST, unless rawPayload.
  Data sent = (type == 1 || type == 2) && !raw ? seal(out, stKey.value_or(randomBytes(16)), fixedSeal_) : out;
  const Data reserved = script ? script->tranReserved : Data();

  req.replyCode = code;
  Data reply;
  orvoAppendU8(reply, code);
  if (script && script->form == OrvoLoginScript::Form::ShortBody) return reply;
  orvoAppendU8(reply, type);
  // The data length counts the payload before sealing, not the bytes sent, unless the script sets
  // it.
  orvoAppendU16(reply, script && script->tranDataLength ? *script->tranDataLength : static_cast<uint16_t>(out.size()));
  orvoAppendU8(reply, script && script->tranReservedLength ? *script->tranReservedLength
                                                           : static_cast<uint8_t>(reserved.size()));
  orvoAppendBytes(reply, reserved);
  orvoAppendBytes(reply, sent);
  return reply;
}

Data OrvoLoginServer::replyFrame(const OrvoLoginRequest& req, ByteView plainBody, ByteView key,
                                 OrvoLoginScript::Form form) const {
  // A 13-byte reply head: version and command echoed, a zero u16, the uin, a zero u16 and a zero
  // byte.
  Data head;
  orvoAppendU16(head, req.head.wVersion);
  orvoAppendU16(head, req.head.wCommand);
  orvoAppendU16(head, 0);
  orvoAppendU32(head, req.head.dwUin);
  orvoAppendU16(head, 0);
  orvoAppendU8(head, 0);

  Data frame;
  if (form == OrvoLoginScript::Form::LengthBelowMinimum || form == OrvoLoginScript::Form::LengthAboveCap) {
    orvoAppendU8(frame, 0x02);
    orvoAppendU16(frame, form == OrvoLoginScript::Form::LengthBelowMinimum ? 10 : 0xFFFF);
    orvoAppendBytes(frame, head);
    return frame;
  }
  Data cipher = seal(plainBody, form == OrvoLoginScript::Form::WrongKey ? ByteView(randomBytes(16)) : key, fixedSeal_);
  orvoAppendU8(frame, 0x02);
  // The length counts the whole frame: 1 start + 2 length + 13 head + ciphertext + 1 end, so 32
  // sealed bytes give 49.
  orvoAppendU16(frame, static_cast<uint16_t>(cipher.size() + 17));
  orvoAppendBytes(frame, head);
  orvoAppendBytes(frame, cipher);
  orvoAppendU8(frame, 0x03);
  if (form == OrvoLoginScript::Form::BadStart) frame.front() = 0x05;
  if (form == OrvoLoginScript::Form::BadEnd) frame.back() = 0x04;
  return frame;
}
