#pragma once
// THMessageReceiveService: the chat screen's receiver. On every chat push it syncs up to the
// push's time through its own THMessageService, and it hands every sync's new messages (from any
// service) to its delegate. It stops listening when it goes.

#include <memory>
#include <vector>

#include "SNSLib/Service/THBaseService.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/service/THMessageService.h"
#include "platform/foundation/NotificationCenter.h"

class THMessageReceiveService;

class THMessageReceiveServiceDelegate {
 public:
  virtual ~THMessageReceiveServiceDelegate() = default;
  // The new messages, oldest first.
  virtual void serviceReceviceMessages(THMessageReceiveService& service,
                                       const std::vector<std::shared_ptr<THMessage>>& messages) = 0;
};

class THMessageReceiveService : public THBaseService {
 public:
  static constexpr const char* kLoadedLogFormat = "MESSAGE LOADED WITH MESSAGE NUM: {}";

  THMessageReceiveService();
  ~THMessageReceiveService() override;

  std::weak_ptr<THMessageReceiveServiceDelegate> delegate;
  const std::shared_ptr<THMessageService>& loadMsgService() const { return loadMsgService_; }

 private:
  std::shared_ptr<THMessageService> loadMsgService_;
  platform::NotificationCenter::ObserverToken pushObserver_;
  platform::NotificationCenter::ObserverToken loadedObserver_;
};
