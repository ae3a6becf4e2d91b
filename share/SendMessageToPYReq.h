#pragma once
// A share to the messaging app: a text (bText YES) or a media message (bText NO), for a target
// scene that is passed through unchanged. A new request is a media request for scene 0.

#include <cstdint>
#include <memory>
#include <string>

#include "share/BaseReq.h"
#include "share/PYMediaMessage.h"

class SendMessageToPYReq : public BaseReq {
 public:
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::shared_ptr<PYMediaMessage>& message() const { return message_; }
  void setMessage(std::shared_ptr<PYMediaMessage> message) { message_ = std::move(message); }
  bool bText() const { return bText_; }
  void setBText(bool bText) { bText_ = bText; }
  int32_t scene() const { return scene_; }
  void setScene(int32_t scene) { scene_ = scene; }

 private:
  std::string text_;
  std::shared_ptr<PYMediaMessage> message_;
  bool bText_ = false;
  int32_t scene_ = 0;
};
