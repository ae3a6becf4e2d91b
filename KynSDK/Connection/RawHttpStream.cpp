/*
 * Drives one HTTP POST exchange through an event-driven stream pair. send() builds the request
 * packet and either writes it or calls connect(), which arms a connect timer and opens both
 * streams. Stream events then arrive: open completion cancels the timer, records the peer and
 * starts trySendData(); space events keep writing; byte events fill the receive buffer for
 * processReceived(), which parses the head once and then passes body bytes straight to the
 * delegate. Every outcome goes through ended_: finishLoading() or notifyErrorResult() sets it, and
 * from then on the loops stop and no delegate call is made.
 */
#include "KynSDK/Connection/RawHttpStream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "KynSDK/Connection/KynAdditions.h"
#include "KynSDK/Connection/StreamPeerAddress.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/InputStream.h"
#include "platform/net/OutputStream.h"

// Tests isLogged() before formatting, so the fmt::format arguments are only evaluated for lines
// that will be kept; the do/while(0) makes the macro a single statement after an unbraced if.
#define HTTP_STREAM_LOG(level, ...)                                                          \
  do {                                                                                       \
    if (isLogged(level)) log(level, __FILE__, __func__, __LINE__, fmt::format(__VA_ARGS__)); \
  } while (0)

namespace {

constexpr char kContentLengthName[] = "Content-Length:";
// sizeof counts the terminating NUL, so subtracting 1 gives 15, the exact span of
// "Content-Length:" that std::search matches.
constexpr size_t kContentLengthNameLength = sizeof kContentLengthName - 1;
// Nine digits keep the value below 1,000,000,000, inside int32_t, so the accumulation in
// httpContentLen cannot overflow; a tenth digit is refused with -2.
constexpr int kMaxContentLengthDigits = 9;

// For these kinds handleStreamErrorOccurred returns without reporting, so the exchange keeps
// running.
bool rawHttpStreamIsTransient(platform::NetErrorKind kind) {
  // Interrupted call (4), try again (35), no buffer space (55): the exchange waits on.
  return kind == platform::NetErrorKind::Interrupted || kind == platform::NetErrorKind::WouldBlock ||
         kind == platform::NetErrorKind::NoBufferSpace;
}

bool isDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// What a log line shows of outside bytes: at most the first 64, as hex.
std::string shownBytes(const uint8_t* bytes, size_t length) {
  // A 100-byte input shows its first 64 bytes and ends in "...>"; a 10-byte input shows all ten
  // and ends in ">" alone.
  size_t shown = std::min<size_t>(length, 64);
  std::string text = "<" + platform::hexString(platform::ByteView(bytes, shown));
  if (shown < length) text += "...";
  return text + ">";
}

}  // namespace

RawHttpStream::RawHttpStream() = default;

RawHttpStream::RawHttpStream(std::string addr, int32_t port, std::weak_ptr<KynHttpStreamDelegate> delegate)
    : addr_(std::move(addr)), port_(port), delegate_(std::move(delegate)) {}

// The delegate is dropped and ended_ set before the streams are released, so nothing during
// teardown reaches the owner.
RawHttpStream::~RawHttpStream() {
  delegate_.reset();
  ended_ = true;
  disConnect();
}

// The level is clamped into 0..3 before the comparison, so -5 is treated as 0 and 7 as 3; a line
// is kept when its level does not exceed the platform's current level.
bool RawHttpStream::isLogged(int32_t level) const {
  return std::clamp(level, 0, 3) <= static_cast<int>(platform::logLevel());
}

void RawHttpStream::log(int32_t level, const char* file, const char* function, int32_t line,
                        const std::string& message) const {
  auto platformLevel = static_cast<platform::LogLevel>(std::clamp(level, 0, 3));
  // The level test is repeated here so that a direct call to log() is filtered the same way the
  // macro filters.
  if (static_cast<int>(platformLevel) > static_cast<int>(platform::logLevel())) return;
  platform::logMessage(platformLevel, platform::LogSite{file, function, line}, message);
}

// ---- the request ----

int32_t RawHttpStream::send(const platform::Data& bytes) {
  if (bytes.empty()) return 0;
  // A missing address fails at once: notifyHttpError stores the error, disconnects, sets ended_
  // and reports, so later events report nothing.
  if (addr_.empty()) {
    notifyHttpError(
        platform::NetError(platform::NetErrorKind::BadArgument, "URL地址有误", kErrorBadAddress, "URL地址有误"));
    return -1;
  }
  // Each call replaces any unsent remainder of an earlier packet; totalSendLen_ is the full
  // request size, head included, and is the total passed to connectionDidSendBodyData.
  sendPacket_ = httpPack(bytes, hostName_);
  totalSendLen_ = static_cast<int32_t>(sendPacket_.size());
  // When connected, the packet goes out now; otherwise handleStreamOpenCompleted sends it. If a
  // connect is already under way, connect() only logs, and the new packet waits for that open.
  if (state_ == kStateConnected) {
    trySendData();
  } else {
    connect();
  }
  return 0;
}

void RawHttpStream::setHeader(const std::string& name, const std::string& value) {
  // std::map keeps headers sorted by name, so insertHttpHeader emits them in name order, not call
  // order; a repeated name replaces the earlier value.
  headers_[name] = value;
}

void RawHttpStream::insertHttpHeader(std::string& text) const {
  // Each header is written as name:value with no space, matching the built-in header lines.
  for (const auto& [name, value] : headers_) text += fmt::format("{}:{}\r\n", name, value);
}

platform::Data RawHttpStream::httpPack(const platform::Data& body, const std::string& host) const {
  // Without a host name (the speed test sends without one) the Host header names the address.
  const std::string& shownHost = host.empty() ? addr_ : host;
  // Example: a 5-byte body for host h gives Host:h and Content-Length:5, followed by the setHeader
  // lines, the blank line and the five body bytes.
  std::string text = fmt::format("POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:{}\r\nContent-Length:{}\r\n",
                                 shownHost, body.size());
  insertHttpHeader(text);
  text += "\r\n";
  platform::Data packet = platform::dataFromString(text);
  platform::append(packet, body);
  return packet;
}

// ---- connecting ----

void RawHttpStream::connect() {
  // Only an idle stream connects; a call while connecting or connected is ignored apart from a log
  // line.
  if (state_ != kStateIdle) {
    HTTP_STREAM_LOG(2, "已经正在连接中");
    return;
  }
  cancelTimer();
  std::weak_ptr<RawHttpStream> weak = weak_from_this();
  // The timer captures only a weak reference, so a stream freed before connTimeout_ seconds pass
  // is neither kept alive nor touched by the callback.
  timer_ = platform::Timer::scheduledSeconds(connTimeout_, false, [weak] {
    if (auto self = weak.lock()) self->connectTimeout();
  });
  // The state becomes connecting before the streams are requested, so the time-out remains armed
  // even when no stream pair comes back.
  state_ = kStateConnecting;
  std::shared_ptr<platform::InputStream> in;
  std::shared_ptr<platform::OutputStream> out;
  getStreamsToHostNamed(addr_, port_, &in, &out);
  if (!in || !out) {
    // No stream pair for this address and port (a port out of range): nothing opens, so the
    // connect time-out ends the attempt (-1003). -1007 is for a missing address alone.
    HTTP_STREAM_LOG(0, "no streams for {}:{}", addr_, port_);
    return;
  }
  // Output is opened before input; both register this object for stream events through
  // KynAdditions::openStream.
  output_ = out;
  openStream(output_);
  input_ = in;
  openStream(input_);
}

void RawHttpStream::openStream(const std::shared_ptr<platform::Stream>& stream) {
  KynAdditions::openStream(stream, weak_from_this());
}

void RawHttpStream::releaseStream(const std::shared_ptr<platform::Stream>& stream) const {
  // The status is read before the release, so a failed release logs the state the stream was in; a
  // null stream logs status 0.
  auto status = stream ? static_cast<int>(stream->streamStatus()) : 0;
  if (!KynAdditions::releaseStream(stream))
    HTTP_STREAM_LOG(2, "stream({}) status:{}", static_cast<const void*>(stream.get()), status);
}

void RawHttpStream::cancelTimer() {
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
}

void RawHttpStream::disConnect() {
  cancelTimer();
  // The members are emptied before release, so input_ and output_ are already null if releasing
  // leads back into this object.
  auto in = std::move(input_);
  auto out = std::move(output_);
  input_.reset();
  output_.reset();
  releaseStream(in);
  releaseStream(out);
  state_ = kStateIdle;
}

// Clearing recvLen_ drops any partly received bytes; ended_ stops the read and write loops and
// silences notifyErrorResult.
void RawHttpStream::cancel() {
  delegate_.reset();
  ended_ = true;
  recvLen_ = 0;
  disConnect();
}

void RawHttpStream::connectTimeout() {
  cancelTimer();
  // An open that completed just before the timer fired wins, and the time-out is ignored.
  // Otherwise the -1003 failure is reported, which also disconnects.
  if (state_ == kStateConnected) return;
  state_ = kStateIdle;
  notifyConnTimeoutError();
}

// ---- peer and status ----

std::string RawHttpStream::getRemoteIpAddress() const {
  HTTP_STREAM_LOG(2, "getRemoteIpAddress:{}", remoteIp_);
  return remoteIp_;
}

std::string RawHttpStream::remoteIpAddress() const {
  // Every failure case only logs and falls through, so a failed read gives the configured address
  // instead.
  auto peer = StreamPeerAddress::read(input_);
  switch (peer.failure) {
    case StreamPeerAddress::Failure::None:
      HTTP_STREAM_LOG(2, "remoteIpAddress:{}", peer.address);
      return peer.address;
    case StreamPeerAddress::Failure::NoStream:
      HTTP_STREAM_LOG(0, "input stream is nil!");
      break;
    case StreamPeerAddress::Failure::NotOpen:
      HTTP_STREAM_LOG(0, "input stream stats:{}!", peer.status);
      break;
    case StreamPeerAddress::Failure::NoNativeData:
      HTTP_STREAM_LOG(0, "input stream get native data error!");
      break;
    case StreamPeerAddress::Failure::NoNativeHandle:
      HTTP_STREAM_LOG(0, "input stream get native handle error!");
      break;
  }
  return addr_;
}

void RawHttpStream::streamInfo() const {
  auto describe = [](const std::shared_ptr<platform::Stream>& s) {
    return s ? s->streamError().description() : std::string("(null)");
  };
  HTTP_STREAM_LOG(2, "http input status:{} error:{}", inputStreamStatus(), describe(input_));
  HTTP_STREAM_LOG(2, "http output status:{} error:{}", outputStreamStatus(), describe(output_));
}

int32_t RawHttpStream::inputStreamStatus() const {
  // With no stream, the status is given as NotOpen rather than failing.
  return input_ ? static_cast<int32_t>(input_->streamStatus()) : static_cast<int32_t>(platform::StreamStatus::NotOpen);
}

int32_t RawHttpStream::outputStreamStatus() const {
  return output_ ? static_cast<int32_t>(output_->streamStatus())
                 : static_cast<int32_t>(platform::StreamStatus::NotOpen);
}

void RawHttpStream::getStreamsToHostNamed(const std::string& host, int32_t port,
                                          std::shared_ptr<platform::InputStream>* inputStream,
                                          std::shared_ptr<platform::OutputStream>* outputStream) {
  KynAdditions::getStreamsToHostNamed(host, port, inputStream, outputStream);
}

// ---- stream events ----

void RawHttpStream::handleStreamOpenCompleted() {
  HTTP_STREAM_LOG(3, "handleStreamOpenCompleted");
  // An open event is acted on only while connecting; once the state is connected, any later open
  // event is ignored.
  if (state_ != kStateConnecting) return;
  HTTP_STREAM_LOG(2, "handleStreamOpenCompleted: connected");
  cancelTimer();
  state_ = kStateConnected;
  remoteIp_ = remoteIpAddress();
  if (auto d = delegate()) d->connectiondidConnected(*this);
  // The delegate may cancel inside connectiondidConnected, and ended_ is checked so nothing is
  // written after that.
  if (ended_) return;
  trySendData();
}

void RawHttpStream::handleStreamSpaceAvailable() {
  // isWriting_ is true only around output_->write. A space event raised during that call would
  // re-enter trySendData, so it is dropped and the running loop carries on.
  if (isWriting_) {
    HTTP_STREAM_LOG(3, "handleStreamSpaceAvailable: what the hell???");
    return;
  }
  trySendData();
}

void RawHttpStream::handleStreamErrorOccurred(platform::Stream& stream) {
  platform::NetError error = stream.streamError();
  // An event from a stream with no error value is ignored.
  if (!error) return;
  HTTP_STREAM_LOG(0, "handleStreamErrorOccurred! error string : {}, code = {}, domain = {}", error.message, error.code,
                  error.domain);
  if (rawHttpStreamIsTransient(error.kind)) {
    HTTP_STREAM_LOG(2, "Continue waiting !");
    return;
  }
  // Connection reset maps to -1009, host unreachable to -1008, and every other lasting error to
  // -1006; notifyHandleStreamError keeps the stream's own kind.
  int32_t code = kErrorStream;
  if (error.kind == platform::NetErrorKind::ConnectionReset) {
    code = kErrorConnectionReset;
  } else if (error.kind == platform::NetErrorKind::HostUnreachable) {
    code = kErrorHostUnreachable;
  }
  notifyHandleStreamError(error, code);
}

void RawHttpStream::handleStreamEndEncountered(platform::Stream& stream) {
  platform::NetError error = stream.streamError();
  // A clean end by itself does nothing: a reply still short of its length waits for the owner.
  if (!error) return;
  HTTP_STREAM_LOG(0, "handleStreamEndEncountered! error string : {}, code = {}", error.message, error.code);
  int32_t code = kErrorStream;
  if (error.kind == platform::NetErrorKind::ConnectionReset) {
    code = kErrorConnectionReset;
  } else if (error.kind == platform::NetErrorKind::HostUnreachable) {
    code = kErrorHostUnreachable;
  }
  notifyHandleStreamError(error, code);
}

// ---- writing ----

void RawHttpStream::trySendData() {
  // Each pass offers the whole remainder. Example: when write takes 200 bytes of a 300-byte
  // packet, 100 bytes stay, the delegate hears 200 sent with 200 of 300 done, and the loop tries
  // again while space remains.
  while (!ended_ && output_ && output_->hasSpaceAvailable() && !sendPacket_.empty()) {
    size_t pending = sendPacket_.size();
    isWriting_ = true;
    int64_t written = output_->write(sendPacket_.data(), pending);
    isWriting_ = false;
    // A negative write stores a -1001 failure, which disconnects and nulls output_, and leaves the
    // loop; the report comes from the error_ check below.
    if (written < 0) {
      platform::NetError error = output_->streamError();
      HTTP_STREAM_LOG(0, "socketError! error string:{}, code = {}, domain = {}", error.message, error.code,
                      error.domain);
      setWriteDataError();
      break;
    }
    if (static_cast<size_t>(written) == pending) {
      sendPacket_.clear();
    } else {
      sendPacket_.erase(sendPacket_.begin(), sendPacket_.begin() + static_cast<std::ptrdiff_t>(written));
    }
    HTTP_STREAM_LOG(3, "TrySend send size:{}, total:{}", written, sendPacket_.size());
    if (auto d = delegate()) {
      d->connectionDidSendBodyData(*this, static_cast<int32_t>(written),
                                   totalSendLen_ - static_cast<int32_t>(sendPacket_.size()), totalSendLen_);
    }
    if (written == 0) break;  // no room after all: wait for the next space event
  }
  // Reports a failure stored during the loop; notifyErrorResult does nothing when ended_ is set or
  // no error is held.
  if (error_) notifyErrorResult();
}

// ---- reading ----

void RawHttpStream::handleStreamBytesAvailable() {
  // The delegate hears that bytes are available before any are read.
  if (auto d = delegate()) d->connectionbytesAvailable(*this);
  while (!ended_ && input_ && input_->hasBytesAvailable()) {
    // Never full here: a head is parsed or refused once the buffer fills, and body bytes leave
    // the buffer after every read.
    size_t room = kRecvBufferSize - recvLen_;
    int64_t n = input_->read(recvBuf_ + recvLen_, room);
    if (n < 0) {
      HTTP_STREAM_LOG(0, "[HttpStream] error reading packet length, errno: {}", input_->streamError().code);
      setReadDataError();
      notifyErrorResult();
      return;
    }
    // A zero-byte read ends this round without error; the next bytes event resumes reading.
    if (n == 0) return;
    recvLen_ += static_cast<size_t>(n);
    // false means the exchange finished or failed, so reading stops.
    if (!processReceived()) return;
  }
}

void RawHttpStream::consumeReplyBytes(platform::ByteView bytes) {
  // The shared reference keeps the object alive if a delegate callback drops its last owner
  // mid-loop; the object must already be owned by a shared_ptr or shared_from_this throws.
  auto self = shared_from_this();
  size_t offset = 0;
  while (!ended_ && offset < bytes.size()) {
    // Chunks follow the free space: with 4,000 bytes held, a 10,000-byte input is copied first as
    // 6,240 bytes, and the rest once the parser has emptied the buffer.
    size_t n = std::min(kRecvBufferSize - recvLen_, bytes.size() - offset);
    std::memcpy(recvBuf_ + recvLen_, bytes.data() + offset, n);
    recvLen_ += n;
    offset += n;
    if (!processReceived()) return;
  }
}

// Checks run in order: ended_ first, so a cancel by the delegate wins over completion, then
// completion, then a stored error.
bool RawHttpStream::processReceived() {
  if (!headParsed_) {
    procesRecvHeadData();
  } else {
    processRecvBodyData();
  }
  if (ended_) return false;  // cancelled by the delegate
  if (isFinishLoading_) {
    finishLoading();
    return false;
  }
  if (error_) {
    notifyErrorResult();
    return false;
  }
  return true;
}

void RawHttpStream::procesRecvHeadData() {
  // The search covers every held byte each time, so a head split over several reads is found once
  // its blank line arrives.
  int32_t pos = httpHeaderEndPos(recvBuf_, static_cast<int32_t>(recvLen_), this);
  if (pos == -1) {
    if (recvLen_ >= kRecvBufferSize) {
      // The head can never complete: refuse the reply rather than wait on a full buffer.
      HTTP_STREAM_LOG(0, "[HttpStream] reply head longer than {} bytes", kRecvBufferSize);
      setNotHttpDataError();
    }
    return;
  }
  if (pos == -2) {
    HTTP_STREAM_LOG(0, "[HttpStream] read data not HTTP!");
    setNotHttpDataError();
    return;
  }
  // Example: for "HTTP/1.1 307 Temporary" the first space is at 8, so characters 9 to 11 give 307;
  // "HTTP/1.1 30x" leaves 0.
  replyStatusCode_ = 0;
  {
    // "HTTP/<version> <three digits>"
    const std::string_view head(reinterpret_cast<const char*>(recvBuf_), static_cast<size_t>(pos));
    const size_t space = head.find(' ');
    if (space != std::string_view::npos && space + 4 <= head.size()) {
      int32_t code = 0;
      bool digits = true;
      for (size_t i = space + 1; i < space + 4; ++i) {
        if (head[i] < '0' || head[i] > '9') digits = false;
        code = code * 10 + (head[i] - '0');
      }
      if (digits) replyStatusCode_ = code;
    }
  }
  // Only the pos bytes of the head are searched, so body text containing the header name is never
  // read as the length.
  int32_t length = httpContentLen(recvBuf_, pos, this);
  iContentLen_ = length;
  HTTP_STREAM_LOG(3, "http recvLen:{} dataPos:{} contentLen:{}", recvLen_, pos, length);
  // -1 (missing) and -2 (malformed) both fail with -1005, whose text carries the result;
  // iStatusCode_ is this object's own verdict and is separate from replyStatusCode_.
  if (length < 0) {
    iStatusCode_ = 400;
    HTTP_STREAM_LOG(0, "[HttpStream] Content length error!");
    setContentLenError(length);
    return;
  }
  // A length above the cap fails before any body byte reaches the delegate.
  if (length > maxContentLength_) {
    iStatusCode_ = 400;
    HTTP_STREAM_LOG(0, "[HttpStream] Content length {} above the cap {}", length, maxContentLength_);
    setContentLenError(length);
    return;
  }
  iStatusCode_ = 200;
  headParsed_ = true;
  // The bytes after the head are copied out before recvLen_ is cleared, so the buffer is free for
  // the next reads while the first body piece is delivered.
  platform::Data rest(recvBuf_ + pos, recvBuf_ + recvLen_);
  recvLen_ = 0;
  if (auto d = delegate()) d->connectiondidReceiveResponse(*this);
  // connectiondidReceiveResponse may cancel, and then no body is delivered.
  if (ended_) return;
  if (!rest.empty()) {
    notifyRecvData(rest.data(), rest.size());
  } else if (iContentLen_ == 0) {
    isFinishLoading_ = true;  // an empty body is complete with its head
  }
}

void RawHttpStream::processRecvBodyData() {
  if (recvLen_ == 0) return;
  platform::Data held(recvBuf_, recvBuf_ + recvLen_);
  recvLen_ = 0;
  notifyRecvData(held.data(), held.size());
}

void RawHttpStream::notifyRecvData(const uint8_t* bytes, size_t length) {
  totalDataLen_ += static_cast<int64_t>(length);
  if (auto d = delegate()) d->connectionDidReceiveData(*this, platform::Data(bytes, bytes + length));
  // The exchange is complete once the delivered total reaches the announced length. Example: with
  // Content-Length 100 and pieces of 60 then 60, the second piece brings the total to 120 and
  // finishes; its extra bytes are still passed on.
  if (totalDataLen_ >= iContentLen_) {
    isFinishLoading_ = true;
  } else {
    HTTP_STREAM_LOG(0, "contentlen invalid totalDataLen:{} contentLen:{}", totalDataLen_, iContentLen_);
  }
}

void RawHttpStream::finishLoading() {
  // Disconnects before telling the delegate, so the socket is closed when
  // connectionDidFinishLoading runs; ended_ blocks any further report.
  disConnect();
  HTTP_STREAM_LOG(3, "http recv data finish");
  ended_ = true;
  if (auto d = delegate()) d->connectionDidFinishLoading(*this);
}

int32_t RawHttpStream::httpHeaderEndPos(const uint8_t* bytes, int32_t length, const RawHttpStream* logger) {
  // Fewer than 4 bytes answer -1 (wait for more) even when they could never begin with "HTTP".
  if (!bytes || length < 4) return -1;
  if (std::memcmp(bytes, "HTTP", 4) != 0) {
    // When the logger would drop a level 0 line, the message is never built.
    if (logger && !logger->isLogged(0)) return -2;
    std::string message = fmt::format("收到的数据不是HTTP data:{}", shownBytes(bytes, static_cast<size_t>(length)));
    if (logger) {
      logger->log(0, __FILE__, __func__, __LINE__, message);
    } else {
      TWYN_LOG_ERROR("{}", message);
    }
    return -2;
  }
  static constexpr uint8_t kBlankLine[4] = {'\r', '\n', '\r', '\n'};
  const uint8_t* end = bytes + length;
  const uint8_t* found = std::search(bytes, end, kBlankLine, kBlankLine + 4);
  if (found == end) return -1;
  // The result includes the blank line: for "HTTP/1.1 200 OK\r\n\r\n" the match starts at 15, and
  // 19 is returned, the offset of the first body byte.
  return static_cast<int32_t>(found - bytes) + 4;
}

int32_t RawHttpStream::httpContentLen(const uint8_t* bytes, int32_t length, const RawHttpStream* logger) {
  // Without a logger, the platform error log is used; with one, its level decides.
  const bool logged = !logger || logger->isLogged(0);
  auto report = [&](const std::string& message) {
    if (logger) {
      logger->log(0, __FILE__, "httpContentLen", __LINE__, message);
    } else {
      TWYN_LOG_ERROR("{}", message);
    }
  };
  if (!bytes || length <= 0) {
    if (logged) report("找不到Content-Length! buf:");
    return -1;
  }
  const uint8_t* end = bytes + length;
  // The match is exact and case-sensitive, colon included, so "content-length:" is not found and
  // gives -1.
  const uint8_t* name = std::search(bytes, end, kContentLengthName, kContentLengthName + kContentLengthNameLength);
  auto head = [&] { return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)); };
  if (name == end) {
    if (logged) report(fmt::format("找不到Content-Length! buf:{}", head()));
    return -1;
  }
  // Whatever stands between the colon and the first digit is skipped.
  const uint8_t* p = name + kContentLengthNameLength;
  while (p < end && !isDigit(*p)) ++p;
  // -2 is returned when no digit follows the name anywhere in the head.
  if (p == end) {
    if (logged) report(fmt::format("Content-Length格式异常 buf:{}", head()));
    return -2;
  }
  int32_t value = 0;
  int digits = 0;
  const uint8_t* first = p;
  // Digits stop at the first non-digit, so "Content-Length: 42\r\n" gives 42, while "1234567890"
  // reaches the tenth digit and gives -2.
  while (p < end && isDigit(*p)) {
    if (++digits > kMaxContentLengthDigits) {
      if (logged)
        report(fmt::format("Content-Length数据异常:{}",
                           std::string(reinterpret_cast<const char*>(first), static_cast<size_t>(end - first))));
      return -2;
    }
    value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

// ---- failures ----

void RawHttpStream::setHttpError(platform::NetError error) {
  // Disconnecting comes first, so a failure always leaves the socket closed; a later error
  // overwrites an earlier one that has not been reported.
  disConnect();
  error_ = std::move(error);
}

void RawHttpStream::notifyErrorResult() {
  // At most one failure is reported: ended_ is set before the delegate call, so a failure raised
  // inside that call is ignored.
  if (ended_ || !error_) return;
  ended_ = true;
  if (auto d = delegate()) d->connectionDidFailWithError(*this, *error_);
}

void RawHttpStream::notifyHttpError(platform::NetError error) {
  setHttpError(std::move(error));
  notifyErrorResult();
}

void RawHttpStream::setWriteDataError() {
  // The stream error is read before setHttpError disconnects, because output_ is null afterwards.
  platform::NetError streamError = output_ ? output_->streamError() : platform::NetError();
  std::string text = fmt::format("写数据出错! code:{} domain:{}", streamError.code, streamError.domain);
  setHttpError(platform::NetError(platform::NetErrorKind::Other, text, kErrorWrite, text));
}

void RawHttpStream::setReadDataError() {
  // The errno is read before setHttpError disconnects, because input_ is null afterwards.
  int32_t code = input_ ? input_->streamError().code : 0;
  std::string text = fmt::format("读取数据时出错 errno:{}", code);
  setHttpError(platform::NetError(platform::NetErrorKind::Other, text, kErrorRead, text));
}

void RawHttpStream::notifyConnTimeoutError() {
  notifyHttpError(platform::NetError(platform::NetErrorKind::ConnectTimedOut, "建立连接超时", kErrorConnectTimeout,
                                     "建立连接超时"));
}

void RawHttpStream::setNotHttpDataError() {
  setHttpError(platform::NetError(platform::NetErrorKind::BadServerResponse, "收到的数据不是HTTP", kErrorNotHttp,
                                  "收到的数据不是HTTP"));
}

void RawHttpStream::setContentLenError(int32_t result) {
  std::string text = fmt::format("收到的ContentLen数据异常:{}", result);
  setHttpError(platform::NetError(platform::NetErrorKind::BadServerResponse, text, kErrorContentLength, text));
}

void RawHttpStream::notifyHandleStreamError(const platform::NetError& streamError, int32_t code) {
  std::string text = fmt::format("handleStreamError {} errno:{}", streamError.message, streamError.code);
  // The stream's error kind is kept, with the code the caller chose.
  notifyHttpError(platform::NetError(streamError.kind, text, code, text));
}
