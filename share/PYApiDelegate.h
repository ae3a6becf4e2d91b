#pragma once
// What the app implements to receive the messaging app's requests and responses. Both calls are
// optional: the defaults do nothing.

#include <memory>

#include "share/BaseReq.h"
#include "share/BaseResp.h"

class PYApiDelegate {
 public:
  virtual ~PYApiDelegate() = default;
  // A request from the messaging app (show a message, give a message, launched from it).
  virtual void onReq(const std::shared_ptr<BaseReq>& req) { (void)req; }
  // The messaging app's answer to a request of this app.
  virtual void onResp(const std::shared_ptr<BaseResp>& resp) { (void)resp; }
};
