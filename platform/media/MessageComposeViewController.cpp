/*
 * Keeps the process-wide can-send flag and a mutex-guarded log of every message finished as sent.
 * A test can read back the recipients and body after the delegate has been told the result.
 */
#include "platform/media/MessageComposeViewController.h"

#include <atomic>
#include <mutex>


namespace platform {

namespace {
std::atomic<bool> gCanSendText{true};
std::mutex gSentMutex;
std::vector<MessageComposeViewController::SentMessage> gSent;
}  // namespace

MessageComposeViewController::MessageComposeViewController() : NavigationController(std::make_shared<ViewController>()) {}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::create() {
  return std::make_shared<MessageComposeViewController>();
}

bool MessageComposeViewController::canSendText() { return gCanSendText; }
void MessageComposeViewController::setCanSendText(bool can) { gCanSendText = can; }

void MessageComposeViewController::resetForTesting() {
  gCanSendText = true;
  std::lock_guard lock(gSentMutex);
  gSent.clear();
}

void MessageComposeViewController::finishWithResult(MessageComposeResult result) {
  if (result == MessageComposeResult::Sent) {
    std::lock_guard lock(gSentMutex);
    // Only a Sent result is logged, with the recipients and body as they stand when it finishes.
    gSent.push_back({recipients_, body_});
  }
  // Keeps the controller alive while its delegate runs.
  auto keep = std::static_pointer_cast<MessageComposeViewController>(shared_from_this());
  if (auto d = messageComposeDelegate()) d->messageComposeViewController(*this, result);
}

std::vector<MessageComposeViewController::SentMessage> MessageComposeViewController::sentMessages() {
  std::lock_guard lock(gSentMutex);
  // Returns a copy taken under the lock.
  return gSent;
}

}  // namespace platform
