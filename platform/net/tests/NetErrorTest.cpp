/*
 * Checks that NetError turns host errno values and std::error_code values into errors with a kind
 * and a fixed code in the POSIX domain. It also checks the codes and domains set by the URL and
 * socket factories.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net/NetError.h"

using namespace platform;

TEST(NetError, HostErrorsMapToThePhonesNumbersByMeaning) {
  struct Case {
    int hostErrno;
    NetErrorKind kind;
    int32_t code;
  };
  // Each expected code is a fixed number compared directly. A host whose own value for the
  // constant differs must still give the number in this table; for example, EINTR must give code
  // 4.
  for (const auto& c : std::vector<Case>{
           {ECONNRESET, NetErrorKind::ConnectionReset, 54},
           {EHOSTUNREACH, NetErrorKind::HostUnreachable, 65},
           {ECONNREFUSED, NetErrorKind::ConnectionRefused, 61},
           {ETIMEDOUT, NetErrorKind::TimedOut, 60},
           {EAGAIN, NetErrorKind::WouldBlock, 35},
           {ENOBUFS, NetErrorKind::NoBufferSpace, 55},
           {EINTR, NetErrorKind::Interrupted, 4},
           {ENOMEM, NetErrorKind::OutOfMemory, 12},
           {EPIPE, NetErrorKind::BrokenPipe, 32},
           {ENETUNREACH, NetErrorKind::NetworkUnreachable, 51},
       }) {
    NetError e = NetError::fromErrno(c.hostErrno);
    EXPECT_EQ(e.kind, c.kind) << c.hostErrno;
    EXPECT_EQ(e.code, c.code) << c.hostErrno;
    EXPECT_EQ(e.domain, NetError::kPosixDomain);
    // The std::error_code path must produce the same code as fromErrno.
    EXPECT_EQ(NetError::fromSystem(std::error_code(c.hostErrno, std::system_category())).code, c.code);
  }
  // Errno 0 gives a NetError that converts to false, meaning no error.
  EXPECT_FALSE(NetError::fromErrno(0));
  EXPECT_EQ(NetError::url(NetErrorKind::NetworkConnectionLost).code, -1005);
  EXPECT_EQ(NetError::socket(NetErrorKind::ReadTimedOut).domain, NetError::kSocketDomain);
}
