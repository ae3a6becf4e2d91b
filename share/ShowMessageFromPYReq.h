#pragma once
// The messaging app asks this app to show one of its app-extend messages.

#include <memory>

#include "share/BaseReq.h"
#include "share/PYMediaMessage.h"

class ShowMessageFromPYReq : public BaseReq {
 public:
  const std::shared_ptr<PYMediaMessage>& message() const { return message_; }
  void setMessage(std::shared_ptr<PYMediaMessage> message) { message_ = std::move(message); }

 private:
  std::shared_ptr<PYMediaMessage> message_;
};
