#pragma once
// RequestLogChannel: the log control's and the log upload's way into the request layer. The two
// answers to the server's log pushes are requests of their own (LogCtrlResponse,
// LogUploadResponse) admitted by the request manager; the upload's packet is built like every
// request's packet.

#include "KynSDK/Logger/LogRequestChannel.h"

class RequestLogChannel : public LogRequestChannel {
 public:
  void sendLogControlResponse(int32_t time, int32_t status) override;
  void sendLogUploadResponse(int32_t time) override;
  // The packet goes out under the all-zero key, which anyone can open: it carries no ticket of
  // the account, in its head or among its values.
  std::optional<platform::Data> buildLogReportPacket(int32_t seqNo, const platform::Data& body) override;
  std::optional<int32_t> unpackReplyServiceCode(const platform::Data& packet) override;
  int32_t admissionCode() override;
  int32_t nextSeqNo() override;
};
