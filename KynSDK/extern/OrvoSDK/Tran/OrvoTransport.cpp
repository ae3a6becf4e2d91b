/*
 * Runs one request at a time over a socket to the account server and turns the reply into a
 * delegate call. sendToOrvoTran connects when needed, keeps the first attempt's arguments for a
 * single resend, builds one of four payloads, wraps it in a body sealed under a fresh random key
 * and frames it. The reply is read as a fixed-length head, then as a body of the length the head
 * names. handleReplyBody ends in tranSelfSuccess or tranSelfFailed, while recvPkgError,
 * failNetwork and the disconnect handlers end a request in failure; awaitingReply_, retryTimes_,
 * the kept request and both keys carry state between these steps.
 */
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTransport.h"

#include <fmt/format.h>

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgFrame.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoByteCodec.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"

namespace {

// Null when no shared platform information exists, which makes connecting return kNotConnected.
std::shared_ptr<RemortServerList> serverList() {
  auto info = orvo_platform_info_shared();
  return info ? info->stServerinfo() : nullptr;
}

// Counted writers over a fixed area: false as soon as one does not fit.
class AreaWriter {
 public:
  // Once a write does not fit, ok_ stays false and every later write does nothing, so callers
  // check ok() once at the end.
  explicit AreaWriter(size_t capacity)
      : area_(capacity), cursor_(area_.data()), left_(static_cast<int32_t>(capacity)) {}
  bool u8(uint8_t v) { return ok_ = ok_ && orvo_put_u8(&cursor_, v, &left_) == 0; }
  bool u32(uint32_t v) { return ok_ = ok_ && orvo_put_u32(&cursor_, v, &left_) == 0; }
  bool bytes(platform::ByteView b) {
    if (b.empty()) return ok_;
    // A view larger than INT32_MAX fails here instead of being cut short by the cast below.
    if (b.size() > static_cast<size_t>(INT32_MAX)) ok_ = false;
    return ok_ = ok_ && orvo_put_bytes(&cursor_, b.data(), static_cast<int32_t>(b.size()), &left_) == 0;
  }
  // A u32 length that counts its own four bytes, then the bytes.
  bool field(platform::ByteView b) { return u32(static_cast<uint32_t>(b.size() + 4)) && bytes(b); }
  size_t offset() const { return static_cast<size_t>(cursor_ - area_.data()); }
  // Writes v big-endian over four bytes already written, so 0x01020304 becomes 01 02 03 04. at
  // must be the offset of an earlier u32, so that all four bytes lie inside the area.
  void patchU32(size_t at, uint32_t v) {
    area_[at] = static_cast<uint8_t>(v >> 24);
    area_[at + 1] = static_cast<uint8_t>(v >> 16);
    area_[at + 2] = static_cast<uint8_t>(v >> 8);
    area_[at + 3] = static_cast<uint8_t>(v);
  }
  bool ok() const { return ok_; }
  // Trims the area to what was written and moves it out; call it once, after the last write.
  platform::Data take() {
    area_.resize(offset());
    return std::move(area_);
  }

 private:
  platform::Data area_;
  uint8_t* cursor_;
  int32_t left_;
  bool ok_ = true;
};

void setWhy(std::string* why, const char* text) {
  if (why) *why = text;
}

}  // namespace

OrvoTransport::OrvoTransport(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
                             std::weak_ptr<OrvoTransportDelegate> delegate)
    : pkgHead_(clientVer, pubNo, clientType), transportDelegate_(std::move(delegate)) {
  ORVO_LOG(3, "Init OrvoTransport");
  // Paired with the release in the destructor.
  platformInfoHeld_ = orvo_platform_info_acquire();
}

std::shared_ptr<OrvoTransport> OrvoTransport::initTranWithClientVer(uint16_t clientVer, uint32_t pubNo,
                                                                    uint32_t clientType,
                                                                    std::weak_ptr<OrvoTransportDelegate> delegate) {
  auto transport = std::make_shared<OrvoTransport>(clientVer, pubNo, clientType, std::move(delegate));
  // The adapter is created once the transport is owned by a shared_ptr, so it can be given the
  // transport as its delegate.
  transport->socketAdapter_ = SocketNetworkAdapter::initWithDelegate(transport, OrvoPkgFrame::kMaxFrameLength);
  return transport;
}

OrvoTransport::~OrvoTransport() {
  // resetTransport disconnects the adapter and drops the kept request before the platform
  // information is given back.
  resetTransport();
  orvo_platform_info_release(platformInfoHeld_);
}

void OrvoTransport::releaseKept() {
  sTmpST_.reset();
  sTmpA2_.reset();
  sTmpData_.reset();
}

// Moves the adapter out and clears its delegate before disconnecting. The disconnect's own
// callbacks then neither reach this transport nor match socketAdapter_, and the next connect
// builds a new adapter.
void OrvoTransport::dropAdapter() {
  if (!socketAdapter_) return;
  auto adapter = std::move(socketAdapter_);
  adapter->setDelegate({});
  adapter->disconnect();
}

bool OrvoTransport::resetTransport() {
  ORVO_LOG(3, "reset Transport");
  pkgHead_.resetHead();
  dropAdapter();
  cReplyCode_ = 0;
  releaseKept();
  retryTimes_ = 0;
  dwTmpUin_ = dwTmpAppid_ = dwTmpRole_ = dwTmpTime_ = 0;
  dwTmpType_ = 0;
  nowHost_.reset();
  nowPort_ = 0;
  // With awaitingReply_ false, a later disconnect event is treated as an idle close and fails
  // nothing.
  awaitingReply_ = false;
  requestKeyed_ = false;
  return true;
}

bool OrvoTransport::setServerIp(const std::optional<std::string>& host, uint16_t port) {
  auto list = serverList();
  if (!list) return false;
  // A given host fixes the list to that host and port, and nullopt clears the host type. Returns
  // false when there is no server list, or whatever setHostType answers.
  if (host) return list->setHostType(TryServerSet::kHostFixed, *host, port);
  list->setWHostType(TryServerSet::kHostNone);
  return true;
}

uint8_t OrvoTransport::connectToRemortServer() {
  // Rebuilt here after dropAdapter, as happens after a malformed reply or a reset.
  if (!socketAdapter_)
    socketAdapter_ = SocketNetworkAdapter::initWithDelegate(weak_from_this(), OrvoPkgFrame::kMaxFrameLength);
  if (socketAdapter_->isConnected()) return 0;
  stInfo_.cConn = 1;
  auto list = serverList();
  if (!list) return kNotConnected;
  std::string host;
  uint16_t listPort = 0;
  uint16_t timeout = 0;
  bool found = false;
  // On the resend (retryTimes_ 1), the list switches network type and moves to the next host; a
  // first attempt takes the current host.
  if (retryTimes_ != 0) {
    list->switchNetworkType();
    found = list->getNextRemortHost(host, listPort, timeout);
  } else {
    found = list->getRemortHost(host, listPort, timeout);
  }
  if (!found) return kNotConnected;
  // The list's timeout is used for the connect, the write and both reads of this request.
  timeOut_ = timeout;
  // The channel has a port of its own, whatever the list names.
  const uint16_t port = OrvoSdkSettings::tranPort();
  stInfo_.acHostName = OrvoNetStepInfo::fitField(host, OrvoNetStepInfo::kHostFieldSize);
  stInfo_.wPort = port;
  stInfo_.cNetType = static_cast<uint8_t>(list->wHostType());
  stInfo_.cNetwork = static_cast<uint8_t>(list->wNetworkType());
  platform::NetError error;
  // A refused connect returns kRefused and keeps the adapter for the next try.
  if (!socketAdapter_->connectToHost(host, port, timeOut_, &error)) {
    ORVO_LOG(2, "Tran connect to {}:{} refused: {}", host, port, error.description());
    return kRefused;
  }
  return 0;
}

void OrvoTransport::disconnect() {
  if (socketAdapter_ && socketAdapter_->isConnected()) socketAdapter_->disconnect();
}

std::optional<platform::Data> OrvoTransport::rvfBlock(uint32_t svrTime, const std::string& uinText, uint32_t appVersion,
                                                      uint32_t appid, platform::ByteView tgt, uint32_t role,
                                                      platform::ByteView guid, platform::ByteView data,
                                                      size_t capacity) {
  // Lays out svrTime, a u32 total length and a u32 head length, then the head fields, and last the
  // data as a counted field. Both lengths are written as 0 and patched at the end: the total
  // counts from its own field to the end, and the head length counts from its field to the end of
  // the guid field. With a 5-character uin text, an empty tgt, a 16-byte guid and 10 data bytes,
  // the head length is 90 and the total is 108.
  AreaWriter w(capacity);
  w.u32(svrTime);
  const size_t totalAt = w.offset();
  w.u32(0);
  const size_t headAt = w.offset();
  w.u32(0);
  w.u32(0);
  w.field(platform::ByteView(reinterpret_cast<const uint8_t*>(uinText.data()), uinText.size()));
  w.u32(appVersion);
  w.u32(appid);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.field(tgt);
  w.u32(8);
  w.u32(role);
  w.u32(16);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.u8(1);
  w.u32(0);
  w.field(guid);
  const size_t headEnd = w.offset();
  w.field(data);
  // Any write that did not fit turns the whole block into nullopt, and the patches run only after
  // this check.
  if (!w.ok()) return std::nullopt;
  w.patchU32(totalAt, static_cast<uint32_t>(w.offset() - totalAt));
  w.patchU32(headAt, static_cast<uint32_t>(headEnd - headAt));
  return w.take();
}

uint8_t OrvoTransport::sendToOrvoTran(uint32_t uin, uint32_t appid, uint32_t role, int32_t type,
                                      const std::shared_ptr<MemSig>& st, const std::shared_ptr<MemSig>& a2,
                                      const platform::Data& data, uint32_t svrTime) {
  // Step info is per attempt and is cleared on the resend as well.
  stInfo_.clear();
  if (!socketAdapter_ || !socketAdapter_->isConnected()) {
    if (connectToRemortServer() != 0) {
      ORVO_LOG(2, "Not connect yet");
      return kNotConnected;
    }
  }
  // Only the first attempt records its arguments; the resend comes from
  // onSocketDidDisconnectWithError with retryTimes_ 1 and reuses them. Kept slots that are already
  // filled stay as they are until releaseKept empties them.
  if (retryTimes_ == 0) {
    dwTmpUin_ = uin;
    dwTmpAppid_ = appid;
    dwTmpRole_ = role;
    dwTmpTime_ = svrTime;
    dwTmpType_ = type;
    ORVO_LOG(4, "Server Time={}", svrTime);
    if (!sTmpST_) sTmpST_ = st;
    if (!sTmpA2_) sTmpA2_ = a2;
    if (!sTmpData_) sTmpData_ = data;
  }
  startTime_ = platform::Clock::now();
  ORVO_LOG(3, "sendToOrvoTran");
  pkgHead_.setPkgCmd(kCmdTran);
  pkgHead_.setPkgUin(uin);

  // Cut or zero-padded to 16 bytes, whether or not platform information exists.
  auto guidOf = [] {
    auto info = orvo_platform_info_shared();
    platform::Data guid = info ? info->guid() : platform::Data();
    guid.resize(16, 0);
    return guid;
  };
  auto appVersion = [] {
    auto info = orvo_platform_info_shared();
    return info ? info->dwMyVer() : 0u;
  };

  platform::Data payload;
  // Remembered for the reply: a request sent under an ST accepts only an ST-type reply.
  requestKeyed_ = st != nullptr;
  // Four payloads are possible. With an ST, either an RVF block or svrTime plus data is sealed
  // under the ST key. Without one, svrTime plus data goes in the clear, unless the type is
  // kTypeRvf, which sends the RVF block in the clear.
  if (st && type == kTypeStRvf) {
    A1_Key_.fill(0);
    // The ST's key is cut or zero-padded to 16 bytes, so a 10-byte key fills the first 10 and
    // leaves 6 zeros. The same A1_Key_ later opens the reply payload.
    std::copy_n(st->sigKey().begin(), std::min<size_t>(st->sigKey().size(), 16), A1_Key_.begin());
    auto block = rvfBlock(svrTime, fmt::format("{}", uin), appVersion(), appid, a2 ? a2->sig() : platform::Data(), role,
                          guidOf(), data);
    auto sealed = block ? lumoEncryptData(*block, A1_Key_) : std::nullopt;
    if (!sealed || sealed->size() > kWorkAreaSize) {
      ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
      return kTooLarge;
    }
    payload = std::move(*sealed);
    ORVO_LOG(4, "ecrypt tran data len {}", payload.size());
  } else if (st) {
    A1_Key_.fill(0);
    std::copy_n(st->sigKey().begin(), std::min<size_t>(st->sigKey().size(), 16), A1_Key_.begin());
    // Checked before anything is written; the logged size adds the 4-byte time prefix.
    if (data.size() > kMaxPlainData) {
      ORVO_LOG(3, "PROTOCOL_TOO_LARGE_PKG return, pkg {}", data.size() + 4);
      return kTooLarge;
    }
    AreaWriter plain(kWorkAreaSize);
    plain.u32(svrTime);
    plain.bytes(data);
    auto sealed = plain.ok() ? lumoEncryptData(plain.take(), A1_Key_) : std::nullopt;
    if (!sealed || sealed->size() > kWorkAreaSize) {
      ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
      return kTooLarge;
    }
    payload = std::move(*sealed);
    ORVO_LOG(4, "ecrypt tran data len {}", payload.size());
  } else if (type != kTypeRvf) {
    if (data.size() > kMaxPlainData) {
      ORVO_LOG(3, "PROTOCOL_TOO_LARGE_PKG return, pkg {}", data.size() + 4);
      return kTooLarge;
    }
    AreaWriter plain(kWorkAreaSize);
    plain.u32(svrTime);
    plain.bytes(data);
    payload = plain.take();
  } else {
    auto block = rvfBlock(svrTime, fmt::format("{}", uin), appVersion(), appid, platform::Data(), role, guidOf(), data);
    if (!block) {
      ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
      return kTooLarge;
    }
    payload = std::move(*block);
    ORVO_LOG(3, "no ecrypt tran data len {}", payload.size());
  }

  stInfo_.wCmd = kCmdTran;
  stInfo_.wSubCmd = static_cast<uint16_t>(type);
  stInfo_.wTry = retryTimes_;

  const platform::Data ticket = st ? st->sig() : platform::Data();
  // Both lengths go into u16 fields below, so anything over 65535 is refused rather than wrapped;
  // 65536 would otherwise be written as 0.
  if (payload.size() > 0xFFFF || ticket.size() > 0xFFFF) {
    ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
    return kTooLarge;
  }
  platform::Data plainBody;
  plainBody.reserve(OrvoPkgFrame::kFrameBufferCapacity);
  // Body: u8 type, u16 payload length, u32 appid, u32 role, u16 ticket length, the ticket, one
  // zero byte, then the payload. That is 14 bytes plus the ticket and the payload.
  orvoAppendU8(plainBody, static_cast<uint8_t>(type));
  orvoAppendU16(plainBody, static_cast<uint16_t>(payload.size()));
  orvoAppendU32(plainBody, appid);
  orvoAppendU32(plainBody, role);
  orvoAppendU16(plainBody, static_cast<uint16_t>(ticket.size()));
  orvoAppendBytes(plainBody, ticket);
  orvoAppendU8(plainBody, 0);
  orvoAppendBytes(plainBody, payload);
  ORVO_LOG(3, "appid is {}", appid);
  ORVO_LOG(3, "dwRole is {}", role);
  ORVO_LOG(3, "Tran Body pack finished len = {}", plainBody.size());
  // The body carries the ST ticket: only its length is traced.

  orvo_random_key(sKey_.data(), static_cast<int32_t>(sKey_.size()));
  // Sized from the body; the frame's length field bounds it.
  auto cipher = lumoEncryptData(plainBody, sKey_);
  // sKey_ is drawn fresh for every attempt, including the resend, and handleReplyBody opens the
  // reply with it, so it must stay unchanged until the reply is read.
  if (!cipher) {
    ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
    return kTooLarge;
  }
  ORVO_LOG(3, "Tran Body encrypt len = {}", cipher->size());
  auto frame = OrvoPkgFrame::requestFrame(pkgHead_, sKey_, *cipher);
  // Any failure to frame is reported as kTooLarge.
  if (!frame) {
    ORVO_LOG(2, "PROTOCOL_TOO_LARGE_PKG return");
    return kTooLarge;
  }
  ORVO_LOG(3, "Tran Pkg pack finish len = {}", frame->size());
  stInfo_.wSendDataLen = static_cast<uint16_t>(frame->size());

  // A local reference keeps the same adapter for the write and the read, even if socketAdapter_ is
  // dropped in between.
  auto adapter = socketAdapter_;
  // Set before writing, so a disconnect from here on counts as a failure of this request.
  awaitingReply_ = true;
  adapter->writeData(*frame, timeOut_, kTagHead);
  ORVO_LOG(3, "Tran Send pkg and wait for return");
  cReplyCode_ = 0;
  // Only the fixed-length head is asked for now; handleReplyHead asks for the rest once it knows
  // the frame length.
  adapter->readDataToLength(static_cast<uint32_t>(OrvoPkgFrame::kReplyHeadLength), timeOut_, kTagHead);
  ORVO_LOG(3, "Tran return for async = {}", 0);
  return kSent;
}

// ---- replies ----

void OrvoTransport::onSocketDidConnectToHost(SocketNetworkAdapter& adapter, const std::string& host, uint16_t port) {
  if (&adapter != socketAdapter_.get()) return;
  ORVO_LOG(3, "***********************************Tran Connect to Server  {} : {}", host, port);
  nowHost_ = host;
  nowPort_ = port;
  stInfo_.acHostIp = OrvoNetStepInfo::fitField(host, OrvoNetStepInfo::kHostFieldSize);
}

void OrvoTransport::onSocketDidReadData(SocketNetworkAdapter& adapter, const platform::Data& data, int64_t tag) {
  if (&adapter != socketAdapter_.get()) return;
  // Keeps the transport alive through the delegate calls the handlers may make.
  auto self = shared_from_this();
  if (tag == kTagHead) {
    handleReplyHead(adapter, data);
  } else if (tag == kTagBody) {
    handleReplyBody(data);
  }
}

void OrvoTransport::handleReplyHead(SocketNetworkAdapter& adapter, const platform::Data& data) {
  // Starts the received-length count with the head; handleReplyBody adds the body.
  stInfo_.wResvDataLen = static_cast<uint16_t>(data.size());
  std::string why;
  auto length = OrvoPkgFrame::readReplyHead(data, pkgHead_, OrvoPkgFrame::kMaxFrameLength, &why);
  if (!length) {
    ORVO_LOG(1, "Tran {}", why);
    recvPkgError();
    return;
  }
  ORVO_LOG(3, "Tran Recv PkgHead seccess, pkglen = {}, recv body", *length);
  // The frame length from the head includes the head itself, so only the remainder is read.
  adapter.readDataToLength(*length - static_cast<uint32_t>(OrvoPkgFrame::kReplyHeadLength), timeOut_, kTagBody);
}

std::optional<OrvoTransport::Reply> OrvoTransport::decodeReplyBody(platform::ByteView plain,
                                                                   platform::ByteView payloadKey, std::string* why) {
  // Reads a u8 reply code, a u8 type, a u16 data length and a u8 reserved length. It skips the
  // reserved bytes and takes everything after them as the payload, deciphering it under payloadKey
  // only for kTypeSt and kTypeStRvf.
  Reply reply;
  const uint8_t* cursor = plain.data();
  // left is an int32_t, so a view above INT32_MAX is read only up to that size.
  int32_t left = static_cast<int32_t>(std::min<size_t>(plain.size(), INT32_MAX));
  if (orvo_get_u8(&cursor, &reply.replyCode, &left) != 0 || orvo_get_u8(&cursor, &reply.type, &left) != 0 ||
      orvo_get_u16(&cursor, &reply.dataLength, &left) != 0 || orvo_get_u8(&cursor, &reply.reservedLength, &left) != 0) {
    setWhy(why, "short rsp body");
    return std::nullopt;
  }
  // With the 5 header bytes read and 2 bytes left, a reserved length of 3 fails here instead of
  // running past the view.
  if (reply.reservedLength > left) {
    setWhy(why, "reserved len out of range");
    return std::nullopt;
  }
  cursor += reply.reservedLength;
  left -= reply.reservedLength;
  platform::ByteView rest(cursor, static_cast<size_t>(left));
  if (reply.type == kTypeSt || reply.type == kTypeStRvf) {
    auto opened = lumoDecryptData(rest, payloadKey);
    if (!opened) {
      setWhy(why, "Tran Decrypt error");
      return std::nullopt;
    }
    reply.payload = std::move(*opened);
  } else {
    reply.payload.assign(rest.begin(), rest.end());
  }
  return reply;
}

void OrvoTransport::handleReplyBody(const platform::Data& data) {
  stInfo_.wResvDataLen = static_cast<uint16_t>(stInfo_.wResvDataLen + data.size());
  std::string why;
  // The body opens under the sKey_ of the request just sent.
  auto plain = OrvoPkgFrame::openReplyBody(data, sKey_, std::nullopt, &why);
  if (!plain) {
    ORVO_LOG(1, "{}", why == "Decrypt error" ? "Tran Decrypt error" : why);
    recvPkgError();
    return;
  }
  ORVO_LOG(3, "Tran Recv PkgHead recv body len {}, decode", data.size());
  auto reply = decodeReplyBody(*plain, A1_Key_, &why);
  if (!reply) {
    ORVO_LOG(1, "{}", why);
    recvPkgError();
    return;
  }
  // The body's own key travels in the request for anyone to read: a request under the ST is
  // answered only by a payload deciphered under the ST's key.
  if (requestKeyed_ && reply->type != kTypeSt && reply->type != kTypeStRvf) {
    ORVO_LOG(1, "Tran reply of type {} not under the ST key of its request: dropped", reply->type);
    recvPkgError();
    return;
  }
  // What the format cannot tell: the payload names no request. The ST key outlives the request
  // and the body's key travels in the request's frame, so a payload recorded from an earlier reply,
  // or withheld from one, put in this reply opens and is believed. Equal bytes prove no copy
  // either: the same answer sealed again comes out alike as often as once in 2^21.
  cReplyCode_ = reply->replyCode;
  ORVO_LOG(3, "Tran Rsp cReplyCode = {}", reply->replyCode);
  ORVO_LOG(3, "Tran Rsp SubCmd = {}", reply->type);
  ORVO_LOG(3, "Tran Rsp wDatalen = {}", reply->dataLength);
  ORVO_LOG(3, "Tran Rsp cReserverLen = {}", reply->reservedLength);

  // The request is finished before the delegate hears of it: the retry count, the awaiting flag
  // and the kept copies are all cleared.
  networkInfoReport(static_cast<int16_t>(reply->replyCode), std::nullopt);
  retryTimes_ = 0;
  awaitingReply_ = false;
  releaseKept();
  auto self = shared_from_this();
  auto d = delegate();
  if (!d) return;
  // Reply code 0 hands the payload to tranSelfSuccess; any other code fails with kFailReply and no
  // message.
  if (reply->replyCode == 0) {
    d->tranSelfSuccess(*this, reply->payload);
  } else {
    d->tranSelfFailed(*this, kFailReply, std::nullopt);
  }
}

// ---- outcomes ----

void OrvoTransport::networkInfoReport(int16_t result, const std::optional<std::string>& errorStr) {
  auto elapsed = platform::Clock::now() - startTime_;
  stInfo_.dwUsed = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  stInfo_.wRst = result;
  if (errorStr) stInfo_.acErrorStr = OrvoNetStepInfo::fitField(*errorStr, OrvoNetStepInfo::kErrorFieldSize);
}

// A malformed reply is not resent: the retry count is cleared and the connection dropped before
// the failure goes out.
void OrvoTransport::recvPkgError() {
  auto self = shared_from_this();
  networkInfoReport(kStepPacketError, std::string("return pkg error"));
  retryTimes_ = 0;
  awaitingReply_ = false;
  // What follows on the stream cannot be told apart from this reply any more.
  dropAdapter();
  if (auto d = delegate()) d->tranSelfFailed(*this, kFailReply, std::string("rsp pkg error"));
}

void OrvoTransport::failNetwork() {
  // Ends the request in failure without dropping the connection; the kept request is released
  // first.
  releaseKept();
  ORVO_LOG(3, "ORVO_TRAN_NETWORK_ERROR  return");
  retryTimes_ = 0;
  awaitingReply_ = false;
  if (auto d = delegate()) d->tranSelfFailed(*this, kFailNetwork, std::nullopt);
}

void OrvoTransport::onSocketDidDisconnectWithError(SocketNetworkAdapter& adapter, const platform::NetError& error) {
  if (&adapter != socketAdapter_.get()) return;
  auto self = shared_from_this();
  const std::string reason = error.message.empty() ? error.description() : error.message;
  ORVO_LOG(2, "ORVO_TRAN_NETWORK_ERROR  called  error {}", error.description());
  if (!awaitingReply_) return;  // an idle connection went away; nothing was asked
  networkInfoReport(kStepNetworkError, reason);
  // A first drop with a kept request is resent once, on the next host. The local copies keep the
  // arguments valid whatever happens to the kept members during the call. If the resend is not
  // sent, or its connection drops again with retryTimes_ already 1, failNetwork ends the request.
  if (retryTimes_ == 0 && sTmpData_) {
    retryTimes_ = 1;
    ORVO_LOG(3, "Transport  trying {} times", retryTimes_);
    auto st = sTmpST_;
    auto a2 = sTmpA2_;
    platform::Data data = *sTmpData_;
    if (sendToOrvoTran(dwTmpUin_, dwTmpAppid_, dwTmpRole_, dwTmpType_, st, a2, data, dwTmpTime_) == kSent) return;
  }
  failNetwork();
}

void OrvoTransport::onSocketDidDisconnect(SocketNetworkAdapter& adapter) {
  ORVO_LOG(3, "***********************************Tran Disconnect from Server");
  // Events from a dropped adapter, or while no reply is awaited, end nothing. A clean close while
  // waiting is not resent.
  if (&adapter != socketAdapter_.get() || !awaitingReply_) return;
  // Closed without an error while the reply was awaited: no reply will come.
  auto self = shared_from_this();
  networkInfoReport(kStepNetworkError, std::string("connection closed"));
  failNetwork();
}
