#include "app/chat/service/THMessageReceiveService.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "app/chat/service/THMessageReceiveHandler.h"

THMessageReceiveService::THMessageReceiveService() : loadMsgService_(std::make_shared<THMessageService>()) {
  auto& center = platform::NotificationCenter::defaultCenter();
  pushObserver_ = center.addObserverForName(
      THMessageReceiveHandler::kReceivedNotification, platform::Value(), [this](const platform::Notification& n) {
        auto object = n.object.objectAs<THMessagePushObject>();
        if (!object || !object->push) return;
        const platform::Date until = object->push->receiveDate().value_or(platform::Date::now());
        loadMsgService_->loadNewMessagesToDate(until, [](const std::shared_ptr<THMessageServiceResponse>& r) {
          KYN_LOG(2, "MESSAGE LOADED WITH MESSAGE NUM: {}", r ? r->messages.size() : 0);
        });
      });
  loadedObserver_ = center.addObserverForName(
      THMessageService::kNewMessageReceivedNotification, platform::Value(), [this](const platform::Notification& n) {
        if (!n.object.isArray()) return;
        auto target = delegate.lock();
        if (!target) return;
        std::vector<std::shared_ptr<THMessage>> messages;
        for (const auto& v : n.object.array()) {
          if (auto m = v.objectAs<THMessage>()) messages.push_back(std::move(m));
        }
        target->serviceReceviceMessages(*this, messages);
      });
}

THMessageReceiveService::~THMessageReceiveService() = default;
