/*
 * Implements the long-connection dev server: TCP listeners and one POST route per HTTP port each
 * turn incoming bytes into a session and a call to handlePacket. handlePacket reads the head,
 * finds the key for the packet's mode, opens the body and Extra, records the request, and picks a
 * handler for its command. It then applies any queued misbehaviour, encodes the reply with
 * encodeReply, spoils the frames if asked, and offers them to the held-reply store. Handlers,
 * settings, sessions, kept requests and errors are shared between listener threads under mutex_,
 * and changed_ wakes waitForRequests. Pushes reuse encodeReply with a request built from the
 * account, then write to every matching open TCP session.
 */
#include "devserver/kyn/KynDevServer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "Brio/hxp/HxpKeys.h"
#include "Brio/hxp/HxpPacketBody.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Protocol/CHxpCompress.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "KynSDK/Protocol/KynZlibStream.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "devserver/HttpServer.h"
#include "devserver/kyn/KynDevTcpListener.h"
#include "platform/foundation/Clock.h"

namespace {

// Packs a value without any head into a buffer sized from the caller's estimate of its
// variable-length parts plus 4096 bytes of room. `length` goes in as the room and is read back as
// the packed size. A packing failure yields empty data rather than an error.
template <typename T>
platform::Data packBare(const T& value, size_t variable) {
  std::vector<char> buffer(variable + 4096);
  int32_t length = static_cast<int32_t>(buffer.size());
  if (PackUvo(value, buffer.data(), length) != 0) return {};
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

std::vector<char> chars(platform::ByteView bytes) {
  return std::vector<char>(bytes.begin(), bytes.end());
}

// compressBound gives the worst-case output size for this input. `room` is then updated by the
// compressor to the bytes actually written, and the buffer is cut to that. Any zlib failure yields
// empty data.
platform::Data zlibCompress(platform::ByteView plain) {
  uint32_t room = static_cast<uint32_t>(compressBound(plain.size()));
  platform::Data out(room);
  if (KYN::KynZlibStream::compress(out.data(), &room, plain.data(), static_cast<uint32_t>(plain.size())) != Z_OK)
    return {};
  out.resize(room);
  return out;
}

uint32_t dottedToInt(const std::string& ip) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

}  // namespace

KynDevServer::KynDevServer(std::string name) : KynDevServer(std::move(name), Options()) {}

// A null `accounts` gets a ticket book of its own; passing a shared one lets another server issue
// tickets this one accepts. One listener is built per configured port, named "<name>.tcpN" or
// "<name>.httpN", and none is started here.
KynDevServer::KynDevServer(std::string name, Options options, std::shared_ptr<KynDevAccounts> accounts)
    : name_(std::move(name)),
      options_(std::move(options)),
      accounts_(accounts ? std::move(accounts) : std::make_shared<KynDevAccounts>()) {
  for (size_t i = 0; i < options_.tcpPorts.size(); ++i) {
    tcp_.push_back(std::make_unique<KynDevTcpListener>(*this, name_ + ".tcp" + std::to_string(i), options_.host,
                                                       options_.tcpPorts[i]));
  }
  for (size_t i = 0; i < options_.httpPorts.size(); ++i) {
    auto http = std::make_unique<HttpServer>(name_ + ".http" + std::to_string(i), options_.host, options_.httpPorts[i]);
    HttpServer* server = http.get();
    // `server` is captured so the session records the port the exchange actually arrived on. That
    // port may be chosen only at start when the configured port is 0.
    http->route("POST", kHttpPath, [this, server](const HttpRequest& request) {
      // An HTTP exchange has no connection to write pushes to, so its session lives only for this
      // one packet.
      auto session = openSession(KynDevRequest::Transport::Http, server->port(), nullptr);
      Answer answer = handlePacket(*session, request.body);
      // The session is closed before waiting for a held reply. held_.offer already keeps its own
      // shared pointer, so the wait does not depend on sessions_.
      closeSession(session);
      if (answer.heldId != 0) answer.frames = held_.awaitExchange(answer.heldId);
      HttpResponse response;
      // A refused packet gets an empty 400 response. A packet answered with no frames (silent or
      // silenced) gets no response at all: the exchange is dropped.
      if (answer.refused) return HttpResponse::bytes(400, {});
      if (answer.frames.empty()) {
        response.drop = true;
        return response;
      }
      platform::Data body;
      for (const auto& frame : answer.frames) platform::append(body, frame);
      response = HttpResponse::bytes(200, std::move(body));
      using Kind = KynDevMisbehaviour::Kind;
      switch (answer.misbehaviour.kind) {
        case Kind::Delay:
          response.delay = answer.misbehaviour.delay;
          break;
        case Kind::CloseFin:
        case Kind::CloseReset:
          // A close after zero body bytes sends the headers and then ends the connection, with a
          // reset instead of a FIN for CloseReset.
          response.closeAfterBodyBytes = 0;
          response.resetOnClose = answer.misbehaviour.kind == Kind::CloseReset;
          break;
        case Kind::Truncate:
          // Truncate cuts the body at half, e.g. 200 bytes of frames are closed after byte 100.
          response.closeAfterBodyBytes = response.body.size() / 2;
          break;
        case Kind::SplitWrites:
          // SplitWrites sends the body three bytes at a time with a 1 ms pause, so the client must
          // reassemble across many reads.
          response.chunkSize = 3;
          response.chunkPause = std::chrono::milliseconds(1);
          break;
        default:
          break;
      }
      return response;
    });
    http_.push_back(std::move(http));
  }
}

KynDevServer::~KynDevServer() {
  stop();
}

// Listeners start in order, TCP first. The first one that fails stops every listener, including
// those already started, and start answers false.
bool KynDevServer::start() {
  for (auto& listener : tcp_) {
    if (!listener->start()) {
      stop();
      return false;
    }
  }
  for (auto& listener : http_) {
    if (!listener->start()) {
      stop();
      return false;
    }
  }
  return true;
}

void KynDevServer::stop() {
  held_.finishAll();  // HTTP exchanges waiting for held replies go first
  for (auto& listener : tcp_) listener->stop();
  for (auto& listener : http_) listener->stop();
}

// True only when every listener runs, and false when there is no listener at all.
bool KynDevServer::isRunning() const {
  for (const auto& listener : tcp_)
    if (!listener->isRunning()) return false;
  for (const auto& listener : http_)
    if (!listener->isRunning()) return false;
  return !tcp_.empty() || !http_.empty();
}

uint16_t KynDevServer::port() const {
  if (!tcp_.empty()) return tcp_.front()->port();
  return http_.empty() ? 0 : http_.front()->port();
}

// Only the first port of each kind keeps the bare name; e.g. name "kyn" with TCP ports {5000,
// 5001} lists "kyn" and "kyn-2", and a single HTTP port lists "kynhttp".
std::vector<DevServer::ListedPort> KynDevServer::listedPorts() const {
  std::vector<ListedPort> out;
  auto add = [&](const std::string& base, const std::vector<uint16_t>& ports) {
    for (size_t i = 0; i < ports.size(); ++i)
      out.push_back({i == 0 ? base : base + "-" + std::to_string(i + 1), host(), ports[i]});
  };
  add(name_, tcpPorts());
  add(name_ + "http", httpPorts());
  return out;
}

std::vector<uint16_t> KynDevServer::tcpPorts() const {
  std::vector<uint16_t> ports;
  for (const auto& listener : tcp_) ports.push_back(listener->port());
  return ports;
}

std::vector<uint16_t> KynDevServer::httpPorts() const {
  std::vector<uint16_t> ports;
  for (const auto& listener : http_) ports.push_back(listener->port());
  return ports;
}

// at() throws std::out_of_range for an index past the configured ports.
TcpServer& KynDevServer::tcpListener(size_t index) {
  return *tcp_.at(index);
}
HttpServer& KynDevServer::httpListener(size_t index) {
  return *http_.at(index);
}

// Dispatch by command; every command that is not one of the three built-in ones falls to
// business(), so a handler can call this to get the default answer and then change it.
KynDevReply KynDevServer::builtInReply(const KynDevRequest& request) {
  if (request.command() == "kyn.handshake") return handshake(request);
  if (request.command() == "kyn.heartbeat") return heartbeat(request);
  if (request.command() == "kyn.login") return login(request);
  return business(request);
}

// An empty std::function removes the override, so the command goes back to builtInReply.
void KynDevServer::setHandler(const std::string& command, Handler handler) {
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[command] = std::move(handler);
  } else {
    handlers_.erase(command);
  }
}

void KynDevServer::setBusinessHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  business_ = std::move(handler);
}

void KynDevServer::setRedirect(std::optional<Redirect> redirect) {
  std::lock_guard lock(mutex_);
  redirect_ = std::move(redirect);
}

void KynDevServer::setClientInfo(std::string text) {
  std::lock_guard lock(mutex_);
  clientInfo_ = std::move(text);
}

void KynDevServer::setHeartbeatConfig(std::optional<HeartbeatConfig> config) {
  std::lock_guard lock(mutex_);
  heartbeatConfig_ = std::move(config);
}

void KynDevServer::setSessionPacking(bool on) {
  std::lock_guard lock(mutex_);
  sessionPacking_ = on;
}

void KynDevServer::setFixedSeal(bool on) {
  std::lock_guard lock(mutex_);
  fixedSeal_ = on;
}

// Entries queue per command, and only the front one is used until its count runs out.
void KynDevServer::misbehaveOn(const std::string& command, KynDevMisbehaviour misbehaviour, int times) {
  std::lock_guard lock(mutex_);
  misbehaviour_[command].push_back(Misbehaving{std::move(misbehaviour), times});
}

void KynDevServer::clearMisbehaviour() {
  std::lock_guard lock(mutex_);
  misbehaviour_.clear();
}

// A count above zero is spent one per call, and the entry is removed when it reaches zero. A count
// of zero or below is never spent, so that entry stays at the front for good. E.g. times 2 fires
// twice, and the third call reaches the next entry or the default (no misbehaviour).
KynDevMisbehaviour KynDevServer::takeMisbehaviour(const std::string& command) {
  std::lock_guard lock(mutex_);
  auto it = misbehaviour_.find(command);
  if (it == misbehaviour_.end() || it->second.empty()) return {};
  Misbehaving& first = it->second.front();
  KynDevMisbehaviour out = first.misbehaviour;
  if (first.times > 0 && --first.times == 0) it->second.erase(it->second.begin());
  return out;
}

std::vector<KynDevRequest> KynDevServer::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

std::vector<std::string> KynDevServer::errors() const {
  std::lock_guard lock(mutex_);
  return {errors_.begin(), errors_.end()};
}

// Counts only the kept requests, which never exceed kMaxKeptRequests, so a count above that can
// only end in a timeout.
bool KynDevServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// The wait is woken after the lock is released, so woken waiters do not block on it again at once.
void KynDevServer::noteError(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (errors_.size() >= kMaxKeptRequests) errors_.pop_front();
    errors_.push_back(std::move(text));
  }
  changed_.notify_all();
}

// Session ids start at 1 and only grow, so 0 never names a session; the id doubles as the
// request's connectionId.
std::shared_ptr<KynDevSession> KynDevServer::openSession(KynDevRequest::Transport transport, uint16_t localPort,
                                                         DevConnection* connection) {
  std::lock_guard lock(mutex_);
  auto session = std::make_shared<KynDevSession>(nextSessionId_++, transport, localPort, connection);
  sessions_[session->id()] = session;
  return session;
}

// detach() runs before the lock is taken and the map entry is removed, and other holders of the
// shared pointer keep the object alive.
void KynDevServer::closeSession(const std::shared_ptr<KynDevSession>& session) {
  session->detach();
  std::lock_guard lock(mutex_);
  sessions_.erase(session->id());
}

// Only TCP sessions count, since HTTP sessions never outlive one packet; a session counts once a
// B2 packet has set its account.
size_t KynDevServer::openSessions(uint64_t uin) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [id, session] : sessions_) {
    auto account = session->account();
    if (session->transport() == KynDevRequest::Transport::Tcp && account && account->uin == uin) ++n;
  }
  return n;
}

// Outcomes: a bad head is refused and closes the connection, because the stream can no longer be
// framed. An unknown mode or a body that will not open or decode is refused but keeps the
// connection. An unknown ticket is answered, not refused. Only a packet that opens fully is
// recorded in requests_.
KynDevServer::Answer KynDevServer::handlePacket(KynDevSession& session, platform::ByteView packet) {
  Answer answer;
  KynDevRequest request;
  request.transport = session.transport();
  request.localPort = session.localPort();
  request.connectionId = session.id();
  KynPacketHead& head = request.head;
  KynPacketHead::Error headError = head.read(packet);
  if (headError != KynPacketHead::Error::None) {
    noteError(std::string("head: ") + KynPacketHead::errorText(headError));
    answer.refused = true;
    answer.closeConnection = true;
    return answer;
  }
  platform::Data key;
  switch (head.enc) {
    case kKynEncNone:
      break;
    case kKynEncWellKnownZeroKey: {
      auto zero = KynPacketCodec::wellKnownZeroKey();
      key.assign(zero.begin(), zero.end());
      break;
    }
    case kKynEncB2:
    case kKynEncST: {
      // Mode kKynEncB2 looks the head's ticket up among B2 tickets and kKynEncST among ST tickets;
      // the ticket supplies both the key and the account.
      auto ticket = head.enc == kKynEncB2 ? accounts_->b2(head.ticket) : accounts_->st(head.ticket);
      if (!ticket) {
        noteError(head.enc == kKynEncB2 ? "unknown B2 ticket" : "unknown ST ticket");
        // Its body cannot be opened: the answer names the packet by its head's sequence number.
        request.upstream.Seq = static_cast<int>(head.seqNo);
        request.upstream.Uin = static_cast<long long>(head.uin);
        KynDevReply reply;
        reply.enc = kKynEncNone;
        reply.kynCode = kCodeUnknownTicket;
        // An empty request key: with reply.enc set to kKynEncNone, encodeReply does not use it.
        answer.frames = encodeReply(request, reply, {});
        return answer;
      }
      key = ticket->key;
      request.accountUin = ticket->uin;
      break;
    }
    default:
      noteError("unknown encryption mode " + std::to_string(head.enc));
      answer.refused = true;
      return answer;
  }
  const size_t headLength = head.headLength();
  // The sealed body runs from the end of the head to the head's total length, so bytes after
  // totalLength in `packet` are ignored.
  auto opened = KynPacketCodec::openBody(head.enc, key, KynPacketCodec::upstreamInflateFlag(head.flag),
                                         head.originLength, packet.subspan(headLength, head.totalLength - headLength));
  if (opened.failure != KynPacketCodec::Failure::None ||
      UnpackUvo(reinterpret_cast<const char*>(opened.body.data()), static_cast<int32_t>(opened.body.size()),
                request.upstream) != 0) {
    noteError("body does not open (mode " + std::to_string(head.enc) + ")");
    answer.refused = true;
    return answer;
  }
  HXP_PROTOCAL::HxpUpstream& up = request.upstream;
  try {
    if (!up.Extra.empty()) request.extra.decode(up.Extra);
    HXP_PROTOCAL::HxpBusiControl control;
    // The business body is inflated only when the client's control value has CompressFlag 1, using
    // its OriginLength as the inflated size; an empty BusiBuff is taken as is.
    if (request.extra.containsKey(HxpKeys::kBusiCompCtl)) request.extra.get(HxpKeys::kBusiCompCtl, control);
    if (control.CompressFlag == 1 && !up.BusiBuff.empty()) {
      auto inflated = HXP_PROTOCAL::HxpPacketBody::inflate(up.BusiBuff, control.OriginLength);
      request.body.assign(inflated.begin(), inflated.end());
    } else {
      request.body.assign(up.BusiBuff.begin(), up.BusiBuff.end());
    }
  } catch (const std::exception& e) {
    noteError(std::string("extra or business body: ") + e.what());
    answer.refused = true;
    return answer;
  }

  // Only B2 packets bind the session to an account, and that binding is what push and openSessions
  // look for; ST packets (login) do not.
  if (head.enc == kKynEncB2) session.setAccount({request.accountUin, head.ticket, key});

  // The long identifier: remembered under its session id, filled in when left out.
  bool resend = false;
  if (up.sessionID != 0) {
    // A packet that carries any of the three identifier parts replaces what is remembered under
    // that session id. One that carries none gets them filled in from the session. One with an id
    // the session has not seen must be sent again, and no handler runs for it.
    if (!up.Xua.empty() || !up.DeviceInfo.empty() || !up.Token.Key.empty()) {
      session.remember(up.sessionID, {up.Xua, up.DeviceInfo, up.Token.Key});
    } else if (auto known = session.lookup(up.sessionID)) {
      up.Xua = known->xua;
      up.DeviceInfo = known->deviceInfo;
      up.Token.Key = known->token;
    } else {
      resend = true;
    }
  }

  {
    std::lock_guard lock(mutex_);
    if (requests_.size() >= kMaxKeptRequests) requests_.pop_front();
    // Recorded before the handler runs, so waitForRequests wakes even when a handler blocks or the
    // reply is held.
    requests_.push_back(request);
  }
  changed_.notify_all();

  KynDevReply reply;
  if (resend) {
    reply.kynCode = kCodeResendWithIdentifier;
  } else {
    // The handler is copied under the lock and called outside it, since mutex_ is not recursive
    // and a handler may call the server's setters or builtInReply.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = handlers_.find(request.command());
      if (it != handlers_.end()) handler = it->second;
    }
    reply = handler ? handler(request) : builtInReply(request);
  }
  // Misbehaviour is taken even for the resend answer, so it counts against `times` like any other
  // answer to the command.
  answer.misbehaviour = takeMisbehaviour(request.command());
  using Kind = KynDevMisbehaviour::Kind;
  // A silent answer has no frames and no held id, which the HTTP route turns into a dropped
  // exchange.
  if (reply.silent || answer.misbehaviour.kind == Kind::Silence) return answer;
  if (answer.misbehaviour.kind == Kind::OtherMode) {
    reply.enc = answer.misbehaviour.enc;
    reply.key = answer.misbehaviour.key;
  }
  answer.frames = encodeReply(request, reply, key);
  spoil(answer.frames, answer.misbehaviour);
  std::shared_ptr<KynDevSession> shared;
  {
    std::lock_guard lock(mutex_);
    // The session may already be gone from sessions_ (e.g. a TCP connection closed meanwhile), in
    // which case the held reply gets a null session.
    if (auto it = sessions_.find(session.id()); it != sessions_.end()) shared = it->second;
  }
  answer.heldId = held_.offer(request, shared, answer.frames);
  return answer;
}

// The reply's mode defaults to the request's. Its key is the reply's own when non-empty, else the
// well-known key for modes 0 and the well-known-key mode, else the request's key.
std::vector<platform::Data> KynDevServer::encodeReply(const KynDevRequest& request, const KynDevReply& reply,
                                                      platform::ByteView requestKey) const {
  const uint8_t enc = reply.enc.value_or(request.head.enc);
  platform::Data key;
  if (reply.key && !reply.key->empty()) {
    key = *reply.key;
  } else if (enc == kKynEncWellKnownZeroKey || enc == kKynEncNone) {
    auto zero = KynPacketCodec::wellKnownZeroKey();
    key.assign(zero.begin(), zero.end());
  } else {
    key.assign(requestKey.begin(), requestKey.end());
  }

  uvo::UniAttribute<> extra = reply.extra;
  platform::Data body = reply.body;
  bool acceptsCompressed = false;
  // A control value that fails to read leaves acceptsCompressed false, so the reply is sent
  // uncompressed.
  try {
    if (request.extra.containsKey(HxpKeys::kBusiCompCtl)) {
      HXP_PROTOCAL::HxpBusiControl control;
      request.extra.get(HxpKeys::kBusiCompCtl, control);
      acceptsCompressed = control.AcceptCompress == 1;
    }
  } catch (const std::exception&) {
  }
  // The whole packet is compressed when the client compressed its own: the body is then not
  // compressed a second time on its own (its control value says so, CompressFlag 0), unless the
  // reply asks for it.
  const bool packetCompressed = reply.compressPacket.value_or((request.head.flag & KYN::kHxpFlagCompressUp) != 0);
  const bool compressBody = reply.compressBody.value_or(acceptsCompressed && !body.empty() && !packetCompressed);
  // E.g. a client that accepts compression and sent an uncompressed packet gets a body compressed
  // alone with CompressFlag 1. If it compressed its packet, the body stays plain but still carries
  // a control value with CompressFlag 0. The second clause covers that case when the reply left
  // compressBody unset.
  if (compressBody || (acceptsCompressed && !body.empty() && !reply.compressBody)) {
    HXP_PROTOCAL::HxpBusiControl control;
    control.CompressFlag = compressBody ? 1 : 0;
    control.OriginLength = static_cast<long long>(body.size());
    control.AcceptCompress = 0;
    extra.put(HxpKeys::kBusiCompCtl, control);
    if (compressBody) body = zlibCompress(body);
  }

  HXP_PROTOCAL::HxpDownstream down;
  down.Seq = request.upstream.Seq;
  down.Uin = request.upstream.Uin;
  down.KynCode = reply.kynCode;
  down.BizCode = reply.bizCode;
  down.ServiceCmd = reply.command.value_or(request.command());
  down.BusiBuff = chars(body);
  // No attributes, no extra bytes (an encoded empty map would read as extra data without any).
  if (!extra.empty()) extra.encode(down.Extra);
  // The packing estimate only needs the variable-length fields; packBare adds its own fixed room.
  const platform::Data packed = packBare(down, down.BusiBuff.size() + down.Extra.size() + down.ServiceCmd.size());

  uint32_t flags = reply.extraFlags;
  bool fixedSeal = false;
  {
    std::lock_guard lock(mutex_);
    if (sessionPacking_) flags |= kKynFlagSessionPacking;
    fixedSeal = fixedSeal_;
  }
  if (!reply.units.empty()) flags |= kKynFlagStreamedReply;
  // sealFlag is passed in and read back: it asks sealBody to compress the packet, and the
  // down-direction compress flags are set only if the bit is still on afterwards.
  uint32_t sealFlag = packetCompressed ? (KYN::kHxpFlagCompressUp | KYN::kHxpFlagAlgorithmZlib) : 0;
  auto sealed = KynPacketCodec::sealBody(&sealFlag, enc, key, packed);
  if (sealFlag & KYN::kHxpFlagCompressUp) flags |= KYN::kHxpFlagCompressedDown | KYN::kHxpFlagAlgorithmZlib;

  KynPacketHead head;
  head.version = kKynCurrentVersion;
  head.enc = enc;
  head.flag = flags;
  head.appId = request.head.appId;
  head.uin = request.head.uin;
  // originLength is the size before sealing or compressing, so the client can check what it
  // unpacks.
  head.originLength = static_cast<uint32_t>(packed.size());
  head.seqNo = request.head.seqNo;
  std::vector<platform::Data> frames;
  // A failed seal still yields a frame, with an empty body.
  frames.push_back(head.packet(sealed.value_or(platform::Data())));

  // Each unit's flag has 0x1 set only on the last unit and 0x2 set when the units are compressed.
  // The unit head is a 4-byte big-endian length that counts the head itself, the flag byte, and
  // for compressed units the 4-byte length before compression. E.g. an uncompressed 10-byte sealed
  // content gives a 15-byte unit with length field 15.
  for (size_t i = 0; i < reply.units.size(); ++i) {
    const platform::Data& payload = reply.units[i];
    uint8_t flag = i + 1 == reply.units.size() ? 0x1 : 0x0;
    platform::Data content = payload;
    if (reply.compressUnits) {
      flag |= 0x2;
      content = zlibCompress(payload);
    }
    if (enc != kKynEncNone) {
      // The fixed bytes are made once and shared across calls; they are used only when
      // setFixedSeal is on.
      static const platform::Data kFixedRandom(kLumoRandomHeadLength, 0x5a);
      auto sealed = fixedSeal ? lumoEncryptDataWithRandom(content, key, kFixedRandom) : lumoEncryptData(content, key);
      content = sealed.value_or(platform::Data());
    }
    const size_t unitHead = reply.compressUnits ? 9 : 5;
    platform::Data unit(unitHead);
    putUint32BE(static_cast<uint32_t>(unitHead + content.size()), unit.data());
    unit[4] = flag;
    if (reply.compressUnits) putUint32BE(static_cast<uint32_t>(payload.size()), unit.data() + 5);
    platform::append(unit, content);
    frames.push_back(std::move(unit));
  }
  return frames;
}

// Changes only the first frame's bytes except for IllegalUnitLength; the head is read back from
// the frame to find where the body starts.
void KynDevServer::spoil(std::vector<platform::Data>& frames, const KynDevMisbehaviour& misbehaviour) {
  if (frames.empty()) return;
  platform::Data& first = frames.front();
  KynPacketHead head;
  head.read(first);
  const size_t headLength = head.headLength();
  using Kind = KynDevMisbehaviour::Kind;
  switch (misbehaviour.kind) {
    case Kind::CorruptBody:
      // Flips bits of the middle body byte, e.g. a 100-byte frame with a 40-byte head has byte 70
      // changed.
      if (first.size() > headLength) first[headLength + (first.size() - headLength) / 2] ^= 0x5A;
      break;
    case Kind::BadMagic:
      first[2] = 'm';
      break;
    case Kind::HugeTotalLength:
      putUint32BE(kKynMaxPacketLength + 1, first.data() + 4);
      break;
    case Kind::HugeOriginLength:
      if (headLength >= 36) putUint32BE(0xFFFFFF00u, first.data() + headLength - 8);
      break;
    case Kind::IllegalUnitLength:
      // A unit length of 3 is shorter than the 5-byte unit head it must include.
      if (frames.size() > 1) putUint32BE(3, frames[1].data());
      break;
    default:
      break;
  }
}

// A missing body or one that does not unpack leaves the request's fields at their defaults; the
// handshake is answered either way.
KynDevReply KynDevServer::handshake(const KynDevRequest& request) {
  HXP_SERVICE::KynCmdHandShakeReq asked;
  if (!request.body.empty())
    UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()), asked);
  HXP_SERVICE::KynCmdHandShakeRsp rsp;
  {
    std::lock_guard lock(mutex_);
    rsp.ClientInfo = clientInfo_;
    // The redirect is sent only when one is set and the client asked with RequireRedirect 1; it
    // always holds a single address.
    if (redirect_ && asked.RequireRedirect == 1) {
      HXP_SERVICE::KynIpInfo to;
      to.Ip = static_cast<int>(dottedToInt(redirect_->ip));
      to.Port = static_cast<short>(redirect_->port);
      to.Apn = static_cast<char>(redirect_->apn);
      rsp.RedirectList.push_back(to);
      rsp.RedirectProtocol = redirect_->http ? 1 : 0;
    }
  }
  return KynDevReply::with(packBare(rsp, rsp.ClientInfo.size() + 64));
}

// At most one queued push is taken per heartbeat, oldest first, and only for a packet whose ticket
// named an account.
KynDevReply KynDevServer::heartbeat(const KynDevRequest& request) {
  KynDevReply reply;
  std::optional<HeartbeatConfig> config;
  {
    std::lock_guard lock(mutex_);
    config = heartbeatConfig_;
    auto pending = heartbeatPushes_.find(request.accountUin);
    if (request.accountUin != 0 && pending != heartbeatPushes_.end() && !pending->second.empty()) {
      reply.body = pending->second.front();
      pending->second.erase(pending->second.begin());
    }
  }
  if (config) {
    HXP_PROTOCAL::mobile_get_config_rsp rsp;
    size_t size = config->cookie.size();
    for (const auto& [name, value] : config->entries) {
      rsp.Config[name] = chars(value);
      // The size estimate adds 16 bytes per entry beside its name and value for packing overhead.
      size += name.size() + value.size() + 16;
    }
    rsp.Cookie = config->cookie;
    if (config->form == HeartbeatConfig::Form::Typed) {
      reply.extra.put(HxpKeys::kConfInfoRsp, rsp);
    } else {
      // conf_info_rsp_len is the length before compression for the compressed form and 0 for plain
      // bytes.
      platform::Data bare = packBare(rsp, size);
      int length = 0;
      if (config->form == HeartbeatConfig::Form::Compressed) {
        length = static_cast<int>(bare.size());
        bare = zlibCompress(bare);
      }
      reply.extra.put(HxpKeys::kConfInfoRsp, chars(bare));
      reply.extra.put(HxpKeys::kConfInfoRspLen, length);
    }
  }
  return reply;
}

// A new B2 ticket is issued only for an ST packet from a known account; anything else gets KynCode
// 1 and no body.
KynDevReply KynDevServer::login(const KynDevRequest& request) {
  KynDevReply reply;
  if (request.head.enc != kKynEncST || request.accountUin == 0) {
    reply.kynCode = 1;
    return reply;
  }
  auto [b2, key] = accounts_->issueB2(request.accountUin);
  HXP_SERVICE::KynCmdLoginRsp rsp;
  rsp.GtKeyB2 = chars(key);
  rsp.B2 = chars(b2);
  rsp.Uid = KynDevAccounts::uidOf(request.accountUin);
  reply.body = packBare(rsp, b2.size() + key.size() + rsp.Uid.size());
  return reply;
}

// Copied under the lock and called outside it, for the same reason as the per-command handlers.
KynDevReply KynDevServer::business(const KynDevRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    handler = business_;
  }
  if (handler) return handler(request);
  return KynDevReply::with(request.body);
}

// Builds a request with no sequence number, Extra or head flags, so encodeReply produces one
// frame: uncompressed, under the account's B2 key for mode B2 and with no request key otherwise.
std::optional<platform::Data> KynDevServer::pushFrame(const KynDevSession::Account& account, const std::string& command,
                                                      const platform::Data& body, uint8_t enc) const {
  KynDevRequest origin;
  origin.head.enc = enc;
  origin.head.uin = account.uin;
  origin.upstream.Uin = static_cast<long long>(account.uin);
  origin.upstream.ServiceCmd = command;
  KynDevReply reply = KynDevReply::with(body);
  auto frames = encodeReply(origin, reply, enc == kKynEncB2 ? platform::ByteView(account.b2Key) : platform::ByteView());
  if (frames.empty()) return std::nullopt;
  return frames.front();
}

// Targets are collected under the lock and written to outside it, so a slow write does not hold up
// packet handling. Only writes that succeed are counted.
size_t KynDevServer::pushRaw(uint64_t uin, const std::string& command, const platform::Data& body, uint8_t enc) {
  std::vector<std::shared_ptr<KynDevSession>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, session] : sessions_) {
      auto account = session->account();
      if (session->transport() == KynDevRequest::Transport::Tcp && account && account->uin == uin)
        targets.push_back(session);
    }
  }
  size_t sent = 0;
  for (const auto& session : targets) {
    auto frame = pushFrame(*session->account(), command, body, enc);
    if (frame && session->write(*frame)) ++sent;
  }
  return sent;
}

size_t KynDevServer::push(uint64_t uin, const PUSHAPI::Push& push) {
  size_t size = push.Uid.size();
  for (const auto& message : push.MsgList) size += message.Data.size() + 32;
  return pushRaw(uin, "kyn.push", packBare(push, size));
}

// Times start just after both now and the previous push. E.g. with the clock at 1000 and the last
// push at 1005, three messages get 1006, 1007 and 1008. With the clock at 2000 they would get
// 2000, 2001 and 2002. PushTime is the last of them.
size_t KynDevServer::pushMessages(uint64_t uin, const std::vector<platform::Data>& messages) {
  PUSHAPI::Push framed;
  {
    std::lock_guard lock(mutex_);
    // Every message of a push is at or before its push time (the time of its newest message): a
    // client that stored the push time takes none of them again when the push comes twice.
    const auto now = static_cast<uint32_t>(platform::Clock::wallTime());
    uint32_t messageTime = std::max(now, lastPushTime_ + 1) - 1;
    const std::string uid = "push-" + std::to_string(++pushCount_);
    framed.Uid.assign(uid.begin(), uid.end());
    for (const auto& data : messages) {
      PUSHAPI::STMsg message;
      message.MsgTime = ++messageTime;
      message.Data.assign(data.begin(), data.end());
      framed.MsgList.push_back(std::move(message));
    }
    framed.PushTime = messageTime;
    lastPushTime_ = messageTime;
  }
  return push(uin, framed);
}

// Packing happens before the lock is taken; the push waits in a per-account queue for the next
// heartbeat from that account.
void KynDevServer::queueHeartbeatPush(uint64_t uin, const PUSHAPI::Push& push) {
  size_t size = push.Uid.size();
  for (const auto& message : push.MsgList) size += message.Data.size() + 32;
  platform::Data body = packBare(push, size);
  std::lock_guard lock(mutex_);
  heartbeatPushes_[uin].push_back(std::move(body));
}
