#pragma once
// platform::NetError: a network failure, classified by meaning. `kind` is what callers branch on;
// `domain` and `code` are what the phone would report: system errors carry the phone's POSIX
// numbers (connection reset 54, host unreachable 65, ...), whatever the host numbers them, so
// code written against those numbers behaves the same here.

#include <cstdint>
#include <string>
#include <system_error>

namespace platform {

enum class NetErrorKind {
  None,
  // System errors (domain kPosixDomain).
  Interrupted,
  OutOfMemory,
  WouldBlock,
  NoBufferSpace,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  BrokenPipe,
  NotConnected,
  TimedOut,
  HostUnreachable,
  NetworkUnreachable,
  NetworkDown,
  AddressInUse,
  AddressNotAvailable,
  // Name resolution (domain kNetDBDomain).
  HostNotFound,
  // The socket layer's own (domain kSocketDomain).
  ClosedByPeer,
  ConnectTimedOut,
  ReadTimedOut,
  WriteTimedOut,
  ReadMaxedOut,
  Cancelled,
  BadArgument,
  AlreadyConnected,
  // URL loading (domain kURLDomain).
  BadURL,
  UnsupportedURL,
  CannotFindHost,
  CannotConnectToHost,
  NetworkConnectionLost,
  TooManyRedirects,
  BadServerResponse,
  SecureConnectionFailed,
  CannotWriteToFile,
  DataLengthExceedsMaximum,  // the reply body is longer than the load accepts
  // Anything else.
  Other,
};

struct NetError {
  static constexpr const char* kPosixDomain = "POSIXErrorDomain";
  static constexpr const char* kNetDBDomain = "NetDBErrorDomain";
  static constexpr const char* kSocketDomain = "AsyncSocketErrorDomain";
  static constexpr const char* kURLDomain = "URLErrorDomain";

  // The phone's POSIX numbers.
  static constexpr int32_t kEINTR = 4;
  static constexpr int32_t kENOMEM = 12;
  static constexpr int32_t kEPIPE = 32;
  static constexpr int32_t kEAGAIN = 35;
  static constexpr int32_t kEADDRINUSE = 48;
  static constexpr int32_t kEADDRNOTAVAIL = 49;
  static constexpr int32_t kENETDOWN = 50;
  static constexpr int32_t kENETUNREACH = 51;
  static constexpr int32_t kECONNABORTED = 53;
  static constexpr int32_t kECONNRESET = 54;
  static constexpr int32_t kENOBUFS = 55;
  static constexpr int32_t kENOTCONN = 57;
  static constexpr int32_t kETIMEDOUT = 60;
  static constexpr int32_t kECONNREFUSED = 61;
  static constexpr int32_t kEHOSTUNREACH = 65;
  // The phone's resolver code for an unknown name.
  static constexpr int32_t kEAI_NONAME = 8;

  // The socket layer's codes.
  static constexpr int32_t kSocketBadArgument = 1;
  static constexpr int32_t kSocketAlreadyConnected = 2;
  static constexpr int32_t kSocketConnectTimeout = 3;
  static constexpr int32_t kSocketReadTimeout = 4;
  static constexpr int32_t kSocketWriteTimeout = 5;
  static constexpr int32_t kSocketReadMaxedOut = 6;
  static constexpr int32_t kSocketClosedByPeer = 7;
  static constexpr int32_t kSocketCancelled = 8;

  // The phone's URL loading codes.
  static constexpr int32_t kURLCancelled = -999;
  static constexpr int32_t kURLBadURL = -1000;
  static constexpr int32_t kURLTimedOut = -1001;
  static constexpr int32_t kURLUnsupportedURL = -1002;
  static constexpr int32_t kURLCannotFindHost = -1003;
  static constexpr int32_t kURLCannotConnectToHost = -1004;
  static constexpr int32_t kURLNetworkConnectionLost = -1005;
  static constexpr int32_t kURLTooManyRedirects = -1007;
  static constexpr int32_t kURLNotConnectedToInternet = -1009;
  static constexpr int32_t kURLBadServerResponse = -1011;
  static constexpr int32_t kURLSecureConnectionFailed = -1200;
  static constexpr int32_t kURLCannotWriteToFile = -3003;
  static constexpr int32_t kURLDataLengthExceedsMaximum = -1103;

  NetErrorKind kind = NetErrorKind::None;
  std::string domain;
  int32_t code = 0;
  std::string message;

  NetError() = default;
  NetError(NetErrorKind k, std::string d, int32_t c, std::string m)
      : kind(k), domain(std::move(d)), code(c), message(std::move(m)) {}

  explicit operator bool() const { return kind != NetErrorKind::None; }
  std::string description() const;

  // A system error (host errno, or the socket library's codes) mapped by meaning.
  static NetError fromSystem(const std::error_code& ec);
  static NetError fromErrno(int hostErrno);
  // The socket layer's own errors.
  static NetError socket(NetErrorKind kind, std::string message = {});
  // A URL loading error of the given kind.
  static NetError url(NetErrorKind kind, std::string message = {});
};

}  // namespace platform
