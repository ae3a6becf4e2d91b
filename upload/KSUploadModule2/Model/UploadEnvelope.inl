#pragma once
#include "Brio/uvo/UniPacket.h"

template <typename T>
platform::Data encodeUploadEnvelope(const char* funcName, const std::string& entry, const T& record) {
  uvo::UniPacket<> packet;
  packet.iVersion = 2;
  packet.iRequestId = 100;
  packet.sServantName = "t";
  packet.sFuncName = funcName;
  packet.put(entry, record);
  std::vector<char> out;
  packet.encode(out);
  return platform::Data(out.begin(), out.end());
}

