#pragma once
// This app's answer to the messaging app's request for a message: a text (bText YES) or a media
// message.

#include <memory>
#include <string>

#include "share/BaseResp.h"
#include "share/PYMediaMessage.h"

class GetMessageFromPYResp : public BaseResp {
 public:
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::shared_ptr<PYMediaMessage>& message() const { return message_; }
  void setMessage(std::shared_ptr<PYMediaMessage> message) { message_ = std::move(message); }
  bool bText() const { return bText_; }
  void setBText(bool bText) { bText_ = bText; }

 private:
  std::string text_;
  std::shared_ptr<PYMediaMessage> message_;
  bool bText_ = false;
};
