#pragma once
// THMessageServiceRequest: one message on its way out: the request's number (sent as "index" and
// used to find the request when the reply comes), the index the uploader gave its file, how far
// it got (0 made, 1 file uploading, 2 file uploaded) and the message.

#include <cstdint>
#include <memory>
#include <string>

#include "app/chat/model/THMessage.h"
#include "app/shell/THRequestOwner.h"

class THMessageServiceRequest {
 public:
  enum RequestState : int32_t { kCreated = 0, kUploading = 1, kUploaded = 2 };

  int32_t index = 0;
  int64_t uploadIndex = 0;
  int32_t requestState = kCreated;
  std::shared_ptr<THMessage> message;
  int32_t type = 0;
  // Whose it is (account, couple, store): an answer that comes once another one is current is
  // dropped.
  THRequestOwner owner;

  // "THMessageServiceRequest: <index>, uploadIndex: <upload index>\n <message>".
  std::string description() const;
};
