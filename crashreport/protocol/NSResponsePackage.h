#pragma once
// NSResponsePackage: one decoded reply: result, command, the reply body object made by the class
// registered for the command, gateway address, cipher and compression types, server time.

#include <cstdint>
#include <memory>
#include <string>

#include "crashreport/protocol/ResponsePackage.h"
#include "platform/foundation/Value.h"

class NSResponsePackage : public platform::ValueObject {
 public:
  // Copies the fields; for a command other than 0 makes the body with the class registered for
  // it (AnaProtocolDataRegister) and lets it read the reply buffer.
  static std::shared_ptr<NSResponsePackage> initWithUVOModel(const common::ResponsePackage& model);

  std::string className() const override { return "NSResponsePackage"; }

  int8_t result = 0;
  int32_t cmd = 0;
  std::shared_ptr<platform::ValueObject> sBuffer;
  std::string gateWayIp;
  int8_t encryType = 0;
  int8_t zipType = 0;
  int64_t serverTime = 0;
};
