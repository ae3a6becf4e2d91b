#pragma once
// The head of every login frame: the 25-byte client head written into each request and the
// 13-byte server head read from each reply. Used by the login protocol engine and the transfer
// channel; the frame around it is OrvoPkgFrame.
//
// Client head (big-endian): wVersion u16, wCommand u16, wSeq_num u16 (0), dwUin u32, cExtVer u8
// (3), cCmdVer u8 (0), cRetryTimes u8 (0, also on a resend), dwClientType u32, dwPubNo u32,
// dwInstanceID u32 (0).
// Server head: wVersion u16, wCommand u16, wSeq_num u16, dwUin u32, wFlag u16, cRetryTimes u8;
// stored as read and compared with nothing.

#include <cstdint>

#include "platform/foundation/Data.h"

struct OrvoClientPkgHead {
  uint16_t wVersion = 0;
  uint16_t wCommand = 0;
  uint16_t wSeq_num = 0;
  uint32_t dwUin = 0;
  uint8_t cExtVer = 3;
  uint8_t cCmdVer = 0;
  uint8_t cRetryTimes = 0;
  uint32_t dwClientType = 0;
  uint32_t dwPubNo = 0;
  uint32_t dwInstanceID = 0;
};

struct OrvoServerPkgHead {
  uint16_t wVersion = 0;
  uint16_t wCommand = 0;
  uint16_t wSeq_num = 0;
  uint32_t dwUin = 0;
  uint16_t wFlag = 0;
  uint8_t cRetryTimes = 0;
};

class OrvoPkgHead {
 public:
  static constexpr size_t kClientHeadLength = 25;
  static constexpr size_t kServerHeadLength = 13;

  // initWithVer:andPubNo:andClientType:
  OrvoPkgHead(uint16_t version, uint32_t pubNo, uint32_t clientType);

  // Back to cCmdVer, cRetryTimes and dwInstanceID 0; the command and the uin stay.
  bool resetHead();

  void setPkgCmd(uint16_t command) { client_.wCommand = command; }
  uint16_t pkgCmd() const { return client_.wCommand; }
  void setPkgUin(uint32_t uin) { client_.dwUin = uin; }
  uint32_t pkgUin() const { return client_.dwUin; }

  // Appends the client head (25 bytes); 0.
  int32_t encode(platform::Data& out) const;
  // Reads the server head at *cursor under the remaining count: 0, or -1 as soon as a field does
  // not fit (the fields read so far stay stored).
  int32_t decode(const uint8_t** cursor, int32_t* left);

  const OrvoClientPkgHead& stClientPkgHead() const { return client_; }
  const OrvoServerPkgHead& stServerPkgHead() const { return server_; }

 private:
  OrvoClientPkgHead client_;
  OrvoServerPkgHead server_;
};
