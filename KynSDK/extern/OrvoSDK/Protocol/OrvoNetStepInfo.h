#pragma once
// The record of one network step of the login engine or the transfer channel: cleared when a
// request starts, filled as it connects, sends and ends, and handed to the step delegate once the
// step is over. Text fields keep at most their field size less one byte (a C field with its
// terminator), cut between UTF-8 code points.

#include <cstdint>
#include <string>
#include <string_view>

struct OrvoNetStepInfo {
  static constexpr size_t kHostFieldSize = 32;
  static constexpr size_t kErrorFieldSize = 64;

  uint16_t wCmd = 0;          // command (0x810, 0x811, 0x812)
  uint16_t wSubCmd = 0;       // sub-command (the transfer type for 0x812)
  int16_t wRst = 0;           // the reply code, -2001 network failure, -2006 packet error
  uint32_t dwUsed = 0;        // milliseconds from the request's start to its end
  uint32_t dwCalUsed = 0;     // milliseconds spent on the challenge (challenge answer only)
  uint16_t wTry = 0;          // resend count when the request was sent
  std::string acHostName;     // server host as taken from the server list
  std::string acHostIp;       // host reported when connected
  uint16_t wPort = 0;         // server port
  uint8_t cConn = 0;          // 1 when this request had to connect
  uint8_t cNetType = 0;       // host type of the server list (0 none, 1 mobile, 2 Wi-Fi, 20 fixed host)
  uint8_t cNetwork = 0;       // 0 binary socket, 1 HTTP
  std::string acErrorStr;     // error text
  uint16_t wSendDataLen = 0;  // bytes sent
  uint16_t wResvDataLen = 0;  // bytes received

  void clear() { *this = OrvoNetStepInfo{}; }

  // The longest prefix of `text` that fits a field of `fieldSize` bytes with its terminator.
  static std::string fitField(std::string_view text, size_t fieldSize) {
    if (fieldSize == 0) return {};
    size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    if (n < text.size()) {
      // Step back over continuation bytes so no code point is cut.
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    return std::string(text.substr(0, n));
  }
};
