#pragma once
// NSRequestPackage: one request as the SDK builds it: identity fields, the command and its body
// object. createUVOModel turns it into the wire struct.

#include <cstdint>
#include <memory>
#include <string>

#include "crashreport/protocol/RequestPackage.h"
#include "platform/foundation/Value.h"

class NSRequestPackage : public platform::ValueObject {
 public:
  // platformId 2 and the given fields; everything else empty or 0.
  static std::shared_ptr<NSRequestPackage> initWithData(const std::string& productId, const std::string& prodVersion,
                                                        const std::string& sdkId, const std::string& sdkVer,
                                                        int32_t cmd, std::shared_ptr<platform::ValueObject> sBuffer);

  // Fills the struct; a body usable under AnaNSObjTransToBrioBufferProtocol writes itself into
  // its sBuffer, any other body leaves it empty.
  void createUVOModel(common::RequestPackage& model) const;

  std::string className() const override { return "NSRequestPackage"; }

  int8_t platformId = 0;
  std::string productId;
  std::string productVersion;
  std::string sdkId;
  std::string sdkVersion;
  int32_t cmd = 0;
  std::shared_ptr<platform::ValueObject> sBuffer;
  std::string hardwareOs;
  std::string xua;
  int8_t encryType = 0;
  int8_t zipType = 0;
  std::string appVerBuild;
  std::string reserved;
  std::string bundleId;
};
