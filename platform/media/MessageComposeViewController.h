#pragma once
// The text-message composer: a navigation controller holding the message form (recipients and
// body). Whether the phone can send text is a device fact a test or the host sets. The person's
// choice (cancel, send, or a send that failed) comes from the test or host through
// finishWithResult, and reaches the delegate, which dismisses the composer.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace platform {

class MessageComposeViewController;

enum class MessageComposeResult : int32_t { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  virtual void messageComposeViewController(MessageComposeViewController& controller, MessageComposeResult result) = 0;
};

class MessageComposeViewController : public NavigationController {
 public:
  static constexpr const char* kClassName = "MFMessageComposeViewController";

  static std::shared_ptr<MessageComposeViewController> create();
  MessageComposeViewController();

  static bool canSendText();
  static void setCanSendText(bool can);
  static void resetForTesting();

  const std::vector<std::string>& recipients() const { return recipients_; }
  void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
  const std::string& body() const { return body_; }
  void setBody(std::string body) { body_ = std::move(body); }

  std::shared_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const {
    return messageComposeDelegate_.lock();
  }
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> d) {
    messageComposeDelegate_ = std::move(d);
  }

  // The person cancels or sends (a failed send reports Failed).
  void finishWithResult(MessageComposeResult result);
  // Messages sent so far (recipients and body), for tests.
  struct SentMessage {
    std::vector<std::string> recipients;
    std::string body;
  };
  static std::vector<SentMessage> sentMessages();

 private:
  std::vector<std::string> recipients_;
  std::string body_;
  std::weak_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate_;
};

}  // namespace platform
