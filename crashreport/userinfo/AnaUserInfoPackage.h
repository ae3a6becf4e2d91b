#pragma once
// AnaUserInfoPackage: the body of the user-info request (command 110): the device and process
// identity and, after a crash, the crash statistics as decimal texts.

#include <memory>
#include <optional>
#include <string>

#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"
#include "crashreport/protocol/UserInfoPackage.h"
#include "platform/foundation/Value.h"

class AnaUserInfoPackage : public platform::ValueObject, public AnaNSObjTransToBrioBufferProtocol {
 public:
  void setDataToBuffer(analyticstarn::OutputStream* out) override;
  // Fills the wire struct: texts (absent ones empty) and the value map, whose numbers become
  // their decimal text and whose other kinds are left out.
  void createUVOModel(userinfo::UserInfoPackage& model) const;
  std::string className() const override { return "AnaUserInfoPackage"; }

  std::optional<std::string> guid;
  std::optional<std::string> proceName;
  std::optional<std::string> imei;
  std::optional<std::string> mac;
  // A dictionary from text keys to texts or numbers, or null.
  platform::Value valueMap;
};
