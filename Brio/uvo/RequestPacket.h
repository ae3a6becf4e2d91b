#pragma once
// uvo::RequestPacket: the template form's packet of the envelope, ten fields naming a servant and a
// function and carrying an attribute set as bytes. Every field is written; reading requires the
// version, request id, both names and the buffer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"

namespace uvo {

// Status-map keys of the packet runtime (no packet of this system fills the status map).
inline constexpr const char STATUS_RESULT_CODE[] = "STATUS_RESULT_CODE";
inline constexpr const char STATUS_RESULT_DESC[] = "STATUS_RESULT_DESC";

struct RequestPacket : tarn::BrioStructBase {
  using StringMap = std::map<std::string, std::string>;

  short iVersion = 2;
  int8_t cPacketType = 0;
  int iMessageType = 0;
  int iRequestId = 0;
  std::string sServantName;
  std::string sFuncName;
  std::vector<char> sBuffer;
  int iTimeout = 0;
  StringMap context;
  StringMap status;

  static std::string className() { return "uvo.RequestPacket"; }

  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(iVersion, 1);
    out.write(cPacketType, 2);
    out.write(iMessageType, 3);
    out.write(iRequestId, 4);
    out.write(sServantName, 5);
    out.write(sFuncName, 6);
    out.write(sBuffer, 7);
    out.write(iTimeout, 8);
    out.write(context, 9);
    out.write(status, 10);
  }

  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    in.read(iVersion, 1, true);
    in.read(cPacketType, 2, false);
    in.read(iMessageType, 3, false);
    in.read(iRequestId, 4, true);
    in.read(sServantName, 5, true);
    in.read(sFuncName, 6, true);
    in.read(sBuffer, 7, true);
    in.read(iTimeout, 8, false);
    in.read(context, 9, false);
    in.read(status, 10, false);
  }

  bool operator==(const RequestPacket&) const = default;
};

}  // namespace uvo
