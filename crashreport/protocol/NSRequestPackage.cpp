/*
 * Builds outgoing requests and copies them into the wire model. initWithData always sets platform
 * id 2 together with the given product and SDK identity, command and body object. createUVOModel
 * copies each scalar field into common::RequestPackage. It serializes the body only when the body
 * object writes itself into a Brio stream.
 */
#include "crashreport/protocol/NSRequestPackage.h"

#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"

std::shared_ptr<NSRequestPackage> NSRequestPackage::initWithData(const std::string& productId,
                                                                 const std::string& prodVersion,
                                                                 const std::string& sdkId, const std::string& sdkVer,
                                                                 int32_t cmd,
                                                                 std::shared_ptr<platform::ValueObject> sBuffer) {
  auto package = std::make_shared<NSRequestPackage>();
  package->platformId = 2;
  package->productId = productId;
  package->productVersion = prodVersion;
  package->sdkId = sdkId;
  package->sdkVersion = sdkVer;
  package->cmd = cmd;
  package->sBuffer = std::move(sBuffer);
  return package;
}

void NSRequestPackage::createUVOModel(common::RequestPackage& model) const {
  model.platformId = platformId;
  model.cmd = cmd;
  model.encryType = encryType;
  model.zipType = zipType;
  model.productId = productId;
  model.productVersion = productVersion;
  model.sdkId = sdkId;
  model.sdkVersion = sdkVersion;
  model.hardwareOs = hardwareOs;
  model.xua = xua;
  model.appVerBuild = appVerBuild;
  model.reserved = reserved;
  model.bundleId = bundleId;
  // The buffer is cleared so a reused model never carries a previous body.
  model.sBuffer.clear();
  // A null body, or one of another type, leaves sBuffer empty, and createReqData then sends it
  // with no zip or cipher step.
  if (auto body = std::dynamic_pointer_cast<AnaNSObjTransToBrioBufferProtocol>(sBuffer)) {
    analyticstarn::OutputStream out;
    body->setDataToBuffer(&out);
    // Exactly out.length() bytes are copied from the stream's buffer.
    model.sBuffer.assign(out.buffer(), out.buffer() + out.length());
  }
}
