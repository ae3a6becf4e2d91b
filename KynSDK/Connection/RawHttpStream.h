#pragma once
// RawHttpStream: one HTTP exchange over a socket stream pair of its own, with its own small HTTP
// framing instead of the platform's URL loading. It connects to an address and port, writes
//
//   "POST /api HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\nHost:<host>\r\nContent-Length:<n>\r\n"
//   "<name>:<value>\r\n" per extra header, "\r\n", then the body,
//
// reads the reply head (it must begin "HTTP" and end with a blank line within the first 10,240
// bytes; the status line is not read), takes the body length from the first "Content-Length:"
// (at most 9 digits, and no more than maxContentLength()), hands the body on as it arrives and
// closes the socket when the body is complete. No chunked transfer, keep-alive or redirects.
//
// Used by the long connection's HTTP requests and speed test (as KynHttpStream) and shaped so the
// upload SDK's stream can be the same code: nothing here knows the network service. Lines are
// logged through log(), which a subclass routes to its own logger.
//
// One stream serves one exchange. It lives on the run loop of the thread that calls send() and
// reports to its delegate there; it must be owned by a std::shared_ptr. Every failure closes the
// socket first, then reports exactly one connectionDidFailWithError; after cancel() nothing more
// is reported.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/Connection/KynHttpStreamDelegate.h"
#include "KynSDK/Connection/KynStreamEvents.h"
#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

namespace platform {
class InputStream;
class OutputStream;
class Stream;
class Timer;
}  // namespace platform

class RawHttpStream : public KynStreamEvents, public std::enable_shared_from_this<RawHttpStream> {
 public:
  static constexpr size_t kRecvBufferSize = 10240;
  static constexpr int32_t kDefaultConnTimeout = 20;
  // The largest body a reply may announce unless the owner sets another cap.
  static constexpr int64_t kDefaultMaxContentLength = 64 * 1024 * 1024;

  // Error codes (the error's domain carries the text).
  static constexpr int32_t kErrorWrite = -1001;
  static constexpr int32_t kErrorRead = -1002;
  static constexpr int32_t kErrorConnectTimeout = -1003;
  static constexpr int32_t kErrorNotHttp = -1004;
  static constexpr int32_t kErrorContentLength = -1005;
  static constexpr int32_t kErrorStream = -1006;
  static constexpr int32_t kErrorBadAddress = -1007;
  static constexpr int32_t kErrorHostUnreachable = -1008;
  static constexpr int32_t kErrorConnectionReset = -1009;

  // States.
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;

  RawHttpStream();
  RawHttpStream(std::string addr, int32_t port, std::weak_ptr<KynHttpStreamDelegate> delegate);
  ~RawHttpStream() override;
  RawHttpStream(const RawHttpStream&) = delete;
  RawHttpStream& operator=(const RawHttpStream&) = delete;

  // Empty bytes: 0, nothing happens. No address: fails with -1007 and answers -1. Otherwise builds
  // the request, writes it when connected or connects (it is written once the socket opens), 0.
  int32_t send(const platform::Data& bytes);
  // Adds or replaces an extra request header.
  void setHeader(const std::string& name, const std::string& value);
  // The request text (UTF-8) followed by the body. An empty host is replaced by the address.
  platform::Data httpPack(const platform::Data& body, const std::string& host) const;
  // Appends the extra header lines.
  void insertHttpHeader(std::string& text) const;

  void connect();
  // Stops the connect timer, closes and releases both streams, state 0.
  void disConnect();
  // Forgets the delegate, empties the receive buffer and disconnects: nothing more is reported.
  void cancel();

  // The peer address kept when the socket opened (logged).
  std::string getRemoteIpAddress() const;
  // The peer address read from the socket now, else addr().
  std::string remoteIpAddress() const;
  void streamInfo() const;
  int32_t inputStreamStatus() const;
  int32_t outputStreamStatus() const;

  // Offset just after the blank line that ends the reply head; -1 when there are fewer than 4
  // bytes or no blank line yet; -2 when the bytes do not begin with "HTTP".
  static int32_t httpHeaderEndPos(const uint8_t* bytes, int32_t length, const RawHttpStream* logger = nullptr);
  // The Content-Length of a reply head: -1 when "Content-Length:" is missing, -2 when no digit
  // follows it or the number has 10 digits or more.
  static int32_t httpContentLen(const uint8_t* bytes, int32_t length, const RawHttpStream* logger = nullptr);
  // The stream-pair factory (either out argument may be null; nothing for a bad host or port).
  static void getStreamsToHostNamed(const std::string& host, int32_t port,
                                    std::shared_ptr<platform::InputStream>* inputStream,
                                    std::shared_ptr<platform::OutputStream>* outputStream);

  // Hands reply bytes to the reply parser as reads of at most the free buffer space would (the
  // parser's own entry, used by the fuzz target and the parser's tests; no socket needed).
  void consumeReplyBytes(platform::ByteView bytes);

  const std::string& addr() const { return addr_; }
  void setAddr(std::string addr) { addr_ = std::move(addr); }
  const std::string& hostName() const { return hostName_; }
  void setHostName(std::string hostName) { hostName_ = std::move(hostName); }
  int32_t port() const { return port_; }
  void setPort(int32_t port) { port_ = port; }
  int32_t connTimeout() const { return connTimeout_; }
  void setConnTimeout(int32_t seconds) { connTimeout_ = seconds; }
  int32_t state() const { return state_; }
  const std::shared_ptr<platform::InputStream>& input() const { return input_; }
  const std::shared_ptr<platform::OutputStream>& output() const { return output_; }
  const platform::Data& sendPacket() const { return sendPacket_; }
  int32_t iContentLen() const { return iContentLen_; }
  int32_t iStatusCode() const { return iStatusCode_; }
  // The status code the reply's status line names ("HTTP/1.1 307 ..." gives 307); 0 before a reply
  // head was read or when the line names none. Callers with rules per status read this one.
  int32_t replyStatusCode() const { return replyStatusCode_; }
  bool isFinishLoading() const { return isFinishLoading_; }
  const std::optional<platform::NetError>& error() const { return error_; }
  int64_t maxContentLength() const { return maxContentLength_; }
  void setMaxContentLength(int64_t bytes) { maxContentLength_ = bytes; }
  void setDelegate(std::weak_ptr<KynHttpStreamDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<KynHttpStreamDelegate> delegate() const { return delegate_.lock(); }

 protected:
  // One log line (level 0 error, 1 warning, 2 information, 3 detail). The default goes to the
  // platform log.
  virtual void log(int32_t level, const char* file, const char* function, int32_t line,
                   const std::string& message) const;
  // Whether a line of the level would be kept (lines are only formatted when they are).
  virtual bool isLogged(int32_t level) const;

 private:
  void connectTimeout();
  void cancelTimer();
  void openStream(const std::shared_ptr<platform::Stream>& stream);
  void releaseStream(const std::shared_ptr<platform::Stream>& stream) const;

  std::shared_ptr<void> holdForEvent() override { return shared_from_this(); }
  void handleStreamOpenCompleted() override;
  void handleStreamBytesAvailable() override;
  void handleStreamSpaceAvailable() override;
  void handleStreamErrorOccurred(platform::Stream& stream) override;
  void handleStreamEndEncountered(platform::Stream& stream) override;

  void trySendData();
  // Runs the parser over the held bytes; answers false when the exchange ended (finished or failed).
  bool processReceived();
  void procesRecvHeadData();
  void processRecvBodyData();
  void notifyRecvData(const uint8_t* bytes, size_t length);

  // Stores a failure (disconnecting first); reporting tells the delegate.
  void setHttpError(platform::NetError error);
  void notifyErrorResult();
  void notifyHttpError(platform::NetError error);
  void setWriteDataError();
  void setReadDataError();
  void notifyConnTimeoutError();
  void setNotHttpDataError();
  void setContentLenError(int32_t result);
  void notifyHandleStreamError(const platform::NetError& streamError, int32_t code);
  void finishLoading();

  std::string addr_;
  std::string hostName_;
  int32_t port_ = 0;
  int32_t connTimeout_ = kDefaultConnTimeout;
  std::string remoteIp_;
  std::shared_ptr<platform::InputStream> input_;
  std::shared_ptr<platform::OutputStream> output_;
  platform::Data sendPacket_;
  int32_t totalSendLen_ = 0;
  uint8_t recvBuf_[kRecvBufferSize] = {};
  size_t recvLen_ = 0;
  int64_t totalDataLen_ = 0;
  int32_t state_ = kStateIdle;
  std::shared_ptr<platform::Timer> timer_;
  bool isWriting_ = false;
  std::map<std::string, std::string> headers_;
  std::weak_ptr<KynHttpStreamDelegate> delegate_;
  int32_t iContentLen_ = 0;
  int32_t iStatusCode_ = 0;
  int32_t replyStatusCode_ = 0;
  bool headParsed_ = false;
  bool isFinishLoading_ = false;
  bool ended_ = false;  // finished, failed or cancelled: nothing more is reported
  std::optional<platform::NetError> error_;
  int64_t maxContentLength_ = kDefaultMaxContentLength;
};
