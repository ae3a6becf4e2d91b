/*
 * Builds the server-list request and turns its answer into the two address lists handed to
 * ConfigHandler. The base onReceivedData runs first, and when it returns true the reply is taken
 * as handled there. Every report path ends in finishRequest, and only success forwards the lists.
 */
#include "KynSDK/RequestMgr/ServerListRequest.h"

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/KSLogger/KynLogger.h"

namespace {
IpInfoList toIpInfos(const std::vector<HXP_SERVICE::KynIpInfo>& entries) {
  IpInfoList list;
  for (const auto& entry : entries) {
    // Each entry becomes an IpInfo with an empty fourth field and 1 as the fifth. The numeric
    // address goes through ipToString, and the port is narrowed to 16 bits.
    list.push_back(std::make_shared<IpInfo>(entry.Apn, ipToString(static_cast<uint32_t>(entry.Ip)),
                                            static_cast<uint16_t>(entry.Port), "", 1));
  }
  return list;
}
}  // namespace

std::shared_ptr<ServerListRequest> ServerListRequest::create() {
  auto request = std::make_shared<ServerListRequest>();
  request->setCommand("kyn.serverlist");
  request->setEnc(kEncZeroKey);
  KYN_LOG(2, "flag = {}", request->flag());
  return request;
}

std::map<std::string, IpInfoList> ServerListRequest::listsFromReply(const std::vector<char>& body) {
  HXP_SERVICE::KynCmdServerListRsp rsp;
  UnpackUvo(body.data(), static_cast<int32_t>(body.size()), rsp);  // used as far as it was read
  return {{"OptimumIP", toIpInfos(rsp.OptimumIpList)}, {"Speed4Test", toIpInfos(rsp.SpeedTestIpList)}};
}

bool ServerListRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "command = {}, seqNo = {}", command_, seqNo_);
  if (Request::onReceivedData(data)) {
    KYN_LOG(2, "process stop, return");
    return true;
  }
  if (!hxpDownStream_ || hxpDownStream_->BusiBuff.empty()) return true;
  lists_ = listsFromReply(hxpDownStream_->BusiBuff);
  // This class's reportSuccess ignores the value passed here and sends lists_ to ConfigHandler
  // instead.
  deliverOutcome([](Request& r) { r.reportSuccess(platform::Value()); });
  KYN_LOG(3, "exit");
  return true;
}

void ServerListRequest::reportSuccess(const platform::Value&) {
  ConfigHandler::sharedInstance()->didGetServerList(lists_);
  finishRequest();
}

void ServerListRequest::reportError(const platform::Value& errorDict) {
  KYN_LOG(0, "server list failed: {}", kynDescription(errorDict));
  finishRequest();
}

void ServerListRequest::reportTimeout() {
  KYN_LOG(0, "server list timed out: seqNo = {}", seqNo_);
  finishRequest();
}
