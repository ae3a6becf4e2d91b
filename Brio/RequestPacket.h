#pragma once
// RequestPacket: the object form's request packet, a record of ten required fields naming a
// service and a function and carrying a byte buffer. Every field is an object reference (a
// platform::Value); numbers are written at the smallest width and read back at the width of the
// code found.

#include <string>

#include "Brio/BrioObject.h"
#include "platform/foundation/Value.h"

class RequestPacket : public BrioObject {
 public:
  // iVersion 2 (16-bit), cPacketType 0 (16-bit), iMessageType 0, iRequestId the current time in
  // whole seconds since 2001-01-01 UTC, empty names, buffer and maps, iTimeout 0.
  RequestPacket();

  const platform::Value& iVersion() const { return iVersion_; }
  void setIVersion(platform::Value v) { iVersion_ = std::move(v); }
  const platform::Value& cPacketType() const { return cPacketType_; }
  void setCPacketType(platform::Value v) { cPacketType_ = std::move(v); }
  const platform::Value& iMessageType() const { return iMessageType_; }
  void setIMessageType(platform::Value v) { iMessageType_ = std::move(v); }
  const platform::Value& iRequestId() const { return iRequestId_; }
  void setIRequestId(platform::Value v) { iRequestId_ = std::move(v); }
  const platform::Value& sServantName() const { return sServantName_; }
  void setSServantName(platform::Value v) { sServantName_ = std::move(v); }
  const platform::Value& sFuncName() const { return sFuncName_; }
  void setSFuncName(platform::Value v) { sFuncName_ = std::move(v); }
  const platform::Value& sBuffer() const { return sBuffer_; }
  void setSBuffer(platform::Value v) { sBuffer_ = std::move(v); }
  const platform::Value& iTimeout() const { return iTimeout_; }
  void setITimeout(platform::Value v) { iTimeout_ = std::move(v); }
  const platform::Value& context() const { return context_; }
  void setContext(platform::Value v) { context_ = std::move(v); }
  const platform::Value& status() const { return status_; }
  void setStatus(platform::Value v) { status_ = std::move(v); }

  // Tags 1 to 10, all required.
  void __pack(BrioOutputStream& stream) override;
  void __unpack(BrioInputStream& stream) override;

  BRIO_OBJECT(RequestPacket, BrioObject, nullptr, BRIO_PROPERTY_NAMED("iVersion", iVersion_, "NSNumber"),
              BRIO_PROPERTY_NAMED("cPacketType", cPacketType_, "NSNumber"),
              BRIO_PROPERTY_NAMED("iMessageType", iMessageType_, "NSNumber"),
              BRIO_PROPERTY_NAMED("iRequestId", iRequestId_, "NSNumber"),
              BRIO_PROPERTY_NAMED("sServantName", sServantName_, "NSString"),
              BRIO_PROPERTY_NAMED("sFuncName", sFuncName_, "NSString"),
              BRIO_PROPERTY_NAMED("sBuffer", sBuffer_, "NSData"),
              BRIO_PROPERTY_NAMED("iTimeout", iTimeout_, "NSNumber"),
              BRIO_PROPERTY_NAMED("context", context_, "NSDictionary"),
              BRIO_PROPERTY_NAMED("status", status_, "NSDictionary"))

 protected:
  platform::Value iVersion_;
  platform::Value cPacketType_;
  platform::Value iMessageType_;
  platform::Value iRequestId_;
  platform::Value sServantName_;
  platform::Value sFuncName_;
  platform::Value sBuffer_;
  platform::Value iTimeout_;
  platform::Value context_;
  platform::Value status_;
};
