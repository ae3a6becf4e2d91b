/*
 * Turns a decoded common::ResponsePackage into an NSResponsePackage. The header fields are copied
 * first. For a nonzero command, the body class registered in AnaProtocolDataRegister is made and
 * reads the raw reply bytes through AnaLocalObjInitWithUvoProtocol. If no class is registered, or
 * the body does not take that protocol, the package is returned with a null sBuffer.
 */
#include "crashreport/protocol/NSResponsePackage.h"

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/protocol/AnaLocalObjInitWithUvoProtocol.h"
#include "platform/foundation/Log.h"

std::shared_ptr<NSResponsePackage> NSResponsePackage::initWithUVOModel(const common::ResponsePackage& model) {
  auto response = std::make_shared<NSResponsePackage>();
  response->cmd = model.cmd;
  response->result = model.result;
  response->encryType = model.encryType;
  response->zipType = model.zipType;
  response->serverTime = model.serverTime;
  response->gateWayIp = model.gateWayIp;
  // Command 0 has no body class to look up, so the reply keeps a null sBuffer.
  if (model.cmd == 0) return response;
  auto type = AnaProtocolDataRegister::sharedInstance().getResponseObjectType(model.cmd);
  if (!type) {
    TWYN_LOG_ERROR("ERROR: SDK internal err, not regist response analyze for type {}", model.cmd);
    return response;
  }
  std::shared_ptr<platform::ValueObject> body = type->make();
  auto reader = std::dynamic_pointer_cast<AnaLocalObjInitWithUvoProtocol>(body);
  if (!reader) {
    TWYN_LOG_ERROR("ERROR: mix data element did not implement protocol AnaLocalObjInitWithUvoProtocol");
    return response;
  }
  // The stream length is narrowed to uint32_t. The body is attached to the reply only after it has
  // read the buffer.
  analyticstarn::InputStream in(model.sBuffer.data(), static_cast<uint32_t>(model.sBuffer.size()));
  reader->initLocalObjWithUvoBuffer(&in);
  response->sBuffer = body;
  return response;
}
