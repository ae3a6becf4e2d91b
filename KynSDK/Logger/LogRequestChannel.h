#pragma once
// LogRequestChannel: what the log control and the log upload need of the network service's
// request layer: the reply requests to the two pushes, packing and unpacking of the upload's
// packets, and whether a request may start now. The request manager installs its implementation
// (LogReport::setRequestChannel); until then replies are not sent and uploads fail.

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

class LogRequestChannel {
 public:
  virtual ~LogRequestChannel() = default;
  // Enqueues "kyn.logcontrol" with KynCmdLogControlRsp {time, status}, waiting for its answer.
  virtual void sendLogControlResponse(int32_t time, int32_t status) = 0;
  // Enqueues "kyn.logupload" with KynCmdLogUploadRsp {time, 0}; no answer is awaited.
  virtual void sendLogUploadResponse(int32_t time) = 0;
  // The packet of "kyn.forceReportLog" with this sequence number: no ticket, the all-zero key
  // (mode 2), the body compressed. None when it cannot be built.
  virtual std::optional<platform::Data> buildLogReportPacket(int32_t seqNo, const platform::Data& body) = 0;
  // The service code of a reply packet (HxpDownstream tag 2), none when it cannot be opened.
  virtual std::optional<int32_t> unpackReplyServiceCode(const platform::Data& packet) = 0;
  // 0 when a request may start now; -602 without network, -607 while logging out.
  virtual int32_t admissionCode() = 0;
  // A fresh sequence number.
  virtual int32_t nextSeqNo() = 0;
};
