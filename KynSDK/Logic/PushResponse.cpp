/*
 * Builds the push acknowledgement request and runs its life. create sets the flags and command
 * once, buildBusiData packs the body each time it is called, and onReceivedData decides when the
 * request ends.
 */
#include "KynSDK/Logic/PushResponse.h"

#include <vector>

#include "Brio/PackUvo.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"

std::shared_ptr<PushResponse> PushResponse::create(uint32_t pushTime, platform::Data uid) {
  auto request = std::make_shared<PushResponse>();
  request->setRequireLogin(true);
  request->setRequireConnection(true);
  request->setWaitResponse(false);
  request->setCommand(kCommand);
  request->pushtime_ = pushTime;
  request->uid_ = std::move(uid);
  return request;
}

void PushResponse::buildBusiData() {
  KYN_LOG(2, "uid len = {}", uid_.size());
  PUSHAPI::PushRsp body;
  body.Uid.assign(uid_.begin(), uid_.end());
  body.PushTime = pushtime_;
  // The background flag is read when the body is built, not when the request is created, so a
  // rebuild picks up a changed flag.
  body.IsBackground = DataStore::sharedInstance()->isAppBackground() ? 1 : 0;
  // The buffer is sized to the body: the uid is the only field of unbounded length.
  std::vector<char> buffer(uid_.size() + 256);
  int32_t length = static_cast<int32_t>(buffer.size());
  // PackUvo takes the buffer size in length and leaves the packed size there, so only that prefix
  // becomes the body; on failure the body is emptied.
  int32_t ret = PackUvo(body, buffer.data(), length);
  if (ret != 0) {
    KYN_LOG(0, "PackUvo PushRsp failed, ret {}", ret);
    setBusiData(std::nullopt);
    return;
  }
  setBusiData(platform::Data(buffer.begin(), buffer.begin() + length));
}

bool PushResponse::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "command = {}, seqNo = {}", command_, seqNo_);
  if (Request::onReceivedData(data)) {
    KYN_LOG(3, "super cancelled the process");
    return true;
  }
  // Data the base class does not claim ends the request only once a downstream has been recorded;
  // otherwise true is returned and the request stays open.
  if (hxpDownStream_) {
    finishRequest();
    return false;
  }
  return true;
}
