/*
 * Builds NetError values from host errno numbers, from std::error_code values of asio or the
 * system, and from socket or URL error kinds. Errno numbers go through kPosix, which gives each a
 * kind, the platform's code and a fixed text; error codes are sorted by category before reaching
 * it. socket() and url() look up a kind's code and default text, using a caller's message instead
 * when one is given.
 */
#include "platform/net/NetError.h"

#include <fmt/format.h>

#include <asio/error.hpp>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// One errno row: the host value with its kind, platform code and text.
struct PosixEntry {
  int hostErrno;
  NetErrorKind kind;
  int32_t code;
  const char* text;
};

// Host errno -> meaning and the phone's number for it.
constexpr PosixEntry kPosix[] = {
    {EINTR, NetErrorKind::Interrupted, NetError::kEINTR, "Interrupted system call"},
    {ENOMEM, NetErrorKind::OutOfMemory, NetError::kENOMEM, "Cannot allocate memory"},
    {EPIPE, NetErrorKind::BrokenPipe, NetError::kEPIPE, "Broken pipe"},
    {EAGAIN, NetErrorKind::WouldBlock, NetError::kEAGAIN, "Resource temporarily unavailable"},
    {EADDRINUSE, NetErrorKind::AddressInUse, NetError::kEADDRINUSE, "Address already in use"},
    {EADDRNOTAVAIL, NetErrorKind::AddressNotAvailable, NetError::kEADDRNOTAVAIL, "Can't assign requested address"},
    {ENETDOWN, NetErrorKind::NetworkDown, NetError::kENETDOWN, "Network is down"},
    {ENETUNREACH, NetErrorKind::NetworkUnreachable, NetError::kENETUNREACH, "Network is unreachable"},
    {ECONNABORTED, NetErrorKind::ConnectionAborted, NetError::kECONNABORTED, "Software caused connection abort"},
    {ECONNRESET, NetErrorKind::ConnectionReset, NetError::kECONNRESET, "Connection reset by peer"},
    {ENOBUFS, NetErrorKind::NoBufferSpace, NetError::kENOBUFS, "No buffer space available"},
    {ENOTCONN, NetErrorKind::NotConnected, NetError::kENOTCONN, "Socket is not connected"},
    {ETIMEDOUT, NetErrorKind::TimedOut, NetError::kETIMEDOUT, "Operation timed out"},
    {ECONNREFUSED, NetErrorKind::ConnectionRefused, NetError::kECONNREFUSED, "Connection refused"},
    {EHOSTUNREACH, NetErrorKind::HostUnreachable, NetError::kEHOSTUNREACH, "No route to host"},
    {EHOSTDOWN, NetErrorKind::HostUnreachable, NetError::kEHOSTUNREACH, "No route to host"},
};

// Default text for socket-domain kinds; any other kind gets "Socket error".
const char* socketText(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::BadArgument:
      return "Invalid argument";
    case NetErrorKind::AlreadyConnected:
      return "Attempting to connect while connected or connecting";
    case NetErrorKind::ConnectTimedOut:
      return "Attempt to connect to host timed out";
    case NetErrorKind::ReadTimedOut:
      return "Read operation timed out";
    case NetErrorKind::WriteTimedOut:
      return "Write operation timed out";
    case NetErrorKind::ReadMaxedOut:
      return "Read operation reached set maximum length";
    case NetErrorKind::ClosedByPeer:
      return "Socket closed by remote peer";
    case NetErrorKind::Cancelled:
      return "Operation cancelled";
    default:
      return "Socket error";
  }
}

// Code within the socket domain; kinds without one get 0.
int32_t socketCode(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::BadArgument:
      return NetError::kSocketBadArgument;
    case NetErrorKind::AlreadyConnected:
      return NetError::kSocketAlreadyConnected;
    case NetErrorKind::ConnectTimedOut:
      return NetError::kSocketConnectTimeout;
    case NetErrorKind::ReadTimedOut:
      return NetError::kSocketReadTimeout;
    case NetErrorKind::WriteTimedOut:
      return NetError::kSocketWriteTimeout;
    case NetErrorKind::ReadMaxedOut:
      return NetError::kSocketReadMaxedOut;
    case NetErrorKind::ClosedByPeer:
      return NetError::kSocketClosedByPeer;
    case NetErrorKind::Cancelled:
      return NetError::kSocketCancelled;
    default:
      return 0;
  }
}

// One URL-domain row: kind, code and default text.
struct URLEntry {
  NetErrorKind kind;
  int32_t code;
  const char* text;
};

constexpr URLEntry kURL[] = {
    {NetErrorKind::Cancelled, NetError::kURLCancelled, "cancelled"},
    {NetErrorKind::BadURL, NetError::kURLBadURL, "bad URL"},
    {NetErrorKind::TimedOut, NetError::kURLTimedOut, "The request timed out."},
    {NetErrorKind::UnsupportedURL, NetError::kURLUnsupportedURL, "unsupported URL"},
    {NetErrorKind::CannotFindHost, NetError::kURLCannotFindHost,
     "A server with the specified hostname could not be found."},
    {NetErrorKind::CannotConnectToHost, NetError::kURLCannotConnectToHost, "Could not connect to the server."},
    {NetErrorKind::NetworkConnectionLost, NetError::kURLNetworkConnectionLost, "The network connection was lost."},
    {NetErrorKind::TooManyRedirects, NetError::kURLTooManyRedirects, "too many HTTP redirects"},
    {NetErrorKind::NetworkDown, NetError::kURLNotConnectedToInternet, "The Internet connection appears to be offline."},
    {NetErrorKind::BadServerResponse, NetError::kURLBadServerResponse, "bad server response"},
    {NetErrorKind::SecureConnectionFailed, NetError::kURLSecureConnectionFailed, "An SSL error has occurred."},
    {NetErrorKind::CannotWriteToFile, NetError::kURLCannotWriteToFile, "cannot write to file"},
    {NetErrorKind::DataLengthExceedsMaximum, NetError::kURLDataLengthExceedsMaximum,
     "resource exceeds maximum size"},
};

}  // namespace

std::string NetError::description() const {
  if (kind == NetErrorKind::None) return "no error";
  // Reads as the message followed by domain and code in parentheses.
  return fmt::format("{} ({} {})", message, domain, code);
}

NetError NetError::fromErrno(int hostErrno) {
  if (hostErrno == 0) return {};
  // EWOULDBLOCK is folded into EAGAIN, so the one EAGAIN row serves both on hosts where they
  // differ.
  if (hostErrno == EWOULDBLOCK) hostErrno = EAGAIN;
  for (const auto& e : kPosix) {
    if (e.hostErrno == hostErrno) return NetError(e.kind, kPosixDomain, e.code, e.text);
  }
  // Numbers absent from the table keep the host errno as code, with strerror's text.
  return NetError(NetErrorKind::Other, kPosixDomain, hostErrno, std::strerror(hostErrno));
}

NetError NetError::fromSystem(const std::error_code& ec) {
  if (!ec) return {};
  const auto& cat = ec.category();
  if (cat == asio::error::get_misc_category()) {
    // asio's end of file counts as the peer closing; other misc errors keep asio's message with
    // code 0.
    if (ec.value() == asio::error::eof) return socket(NetErrorKind::ClosedByPeer);
    return NetError(NetErrorKind::Other, kSocketDomain, 0, ec.message());
  }
  if (cat == asio::error::get_netdb_category() || cat == asio::error::get_addrinfo_category()) {
    // Every resolver error, whatever its number, becomes the same HostNotFound.
    return NetError(NetErrorKind::HostNotFound, kNetDBDomain, kEAI_NONAME,
                    "nodename nor servname provided, or not known");
  }
  if (cat == std::system_category() || cat == std::generic_category() || cat == asio::system_category()) {
    // ECANCELED becomes the socket-domain Cancelled rather than a POSIX error.
    if (ec.value() == ECANCELED) return socket(NetErrorKind::Cancelled);
    return fromErrno(ec.value());
  }
  // Codes of any other category keep their number and message.
  return NetError(NetErrorKind::Other, kPosixDomain, ec.value(), ec.message());
}

NetError NetError::socket(NetErrorKind kind, std::string message) {
  // A caller's message replaces the default text.
  if (message.empty()) message = socketText(kind);
  return NetError(kind, kSocketDomain, socketCode(kind), std::move(message));
}

NetError NetError::url(NetErrorKind kind, std::string message) {
  for (const auto& e : kURL) {
    // The first row with this kind wins; NetworkDown maps to the not-connected-to-internet code.
    if (e.kind == kind) return NetError(kind, kURLDomain, e.code, message.empty() ? e.text : std::move(message));
  }
  // Kinds without a URL row get code -1.
  return NetError(kind, kURLDomain, -1, message.empty() ? "unknown error" : std::move(message));
}

}  // namespace platform
