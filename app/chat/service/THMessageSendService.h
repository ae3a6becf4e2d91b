#pragma once
// THMessageSendService: delivers the messages the user composes. A text, big-emoji or poke message
// goes out at once with "twyn_chat_sendmsg"; a picture or voice message first uploads its file
// through the app's uploader and goes out once the upload has given the file's address. Each
// message in flight has one request; the message moves through 1 sending, 2 sent and 3 failed,
// the store is saved and every change is announced with kStateChangedNotification (object: the
// message). A reply the server refuses (a "code" other than 0), a file the uploader refuses, a
// failed upload or transfer, a send withdrawn by the request service (a relogin), and the app
// entering the background while a message is still sending all leave it failed, so it can be
// resent; a message sent again keeps its client id, which the server keeps once. Results that
// come after their request was dropped, or once the account, couple or store that sent it is gone,
// are ignored. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/service/THMessageServiceRequest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

class THMessageAttachment;

class THMessageSendService : public THBaseService,
                             public SNSRequestServiceDelegate,
                             public SNSFileUploaderDelegate,
                             public std::enable_shared_from_this<THMessageSendService> {
 public:
  static constexpr const char* kCommand = "twyn.cgireq.chat";
  static constexpr const char* kSendCgi = "twyn_chat_sendmsg";
  static constexpr const char* kStateChangedNotification = "__THMessageStateChangedNotification";
  static constexpr double kJpegQuality = 0.7;
  static constexpr const char* kAlertTitle = "提示";
  static constexpr const char* kAlertButton = "确定";
  static constexpr const char* kNotFailedText = "信息的状态不为失败，不能重新发送。";
  static constexpr const char* kNoPictureUrlText = "没有找到URL，无法重发图片信息。";
  static constexpr const char* kNoPictureText = "没有找到缓存的图片，无法重发图片信息。";
  static constexpr const char* kNoVoiceUrlText = "没有找到URL，无法重发语音信息。";
  static constexpr const char* kNoVoiceText = "没有找到缓存语音文件，无法重发语音信息。";

  static std::shared_ptr<THMessageSendService> sharedService();
  static void resetForTesting();

  THMessageSendService();

  // Starts sending a message that is in the store (with its attachment, if any); null is ignored.
  void sendMessage(const std::shared_ptr<THMessage>& message);
  // Sends a failed message again; false (after an alert saying why) when it cannot be.
  bool resendMessage(const std::shared_ptr<THMessage>& message);

  std::shared_ptr<THMessageServiceRequest> requestWithIndex(int32_t index) const;
  std::shared_ptr<THMessageServiceRequest> requestWithUploadIndex(int64_t uploadIndex) const;
  std::shared_ptr<THMessageServiceRequest> requestWithMessage(const std::shared_ptr<THMessage>& message) const;
  const std::vector<std::shared_ptr<THMessageServiceRequest>>& requests() const { return requests_; }

  // SNSRequestServiceDelegate: the send command's reply.
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;
  // SNSFileUploaderDelegate
  void successUpload(SNSFileUploader& uploader, const std::shared_ptr<THUploadInfoResp>& result, int32_t uploadType,
                     int64_t index) override;
  void failUpload(SNSFileUploader& uploader, const std::optional<SNSFileUploadError>& error, int64_t index) override;

  // Every message still sending fails; every request is dropped.
  void handleApplicationDidEnterBackground();
  // Every stored message left sending without a request of this process (the app ended while it
  // was sending) fails, so it shows the failed mark and can be resent; saved when any changed.
  void failAbandonedMessages();

  // The "richval" texts of the upload steps (the local forms are never sent).
  static std::string localPictureRichval(const std::string& uin, int64_t width, int64_t height,
                                         const std::string& placeholder);
  static std::string localVoiceRichval(const std::string& uin, double duration, const std::string& key);

 private:
  void uploadPicture(const std::shared_ptr<THMessageServiceRequest>& request, THMessageAttachment& attachment);
  void uploadVoice(const std::shared_ptr<THMessageServiceRequest>& request, THMessageAttachment& attachment);
  // Fails the request at once when the request service refuses to send it.
  void sendCommand(const std::shared_ptr<THMessageServiceRequest>& request, const std::string& content,
                   const std::string& richval);
  // The request belongs to the account, couple and store of now (its answers may act on the store).
  static bool isCurrentOwner(const THMessageServiceRequest& request);
  // The message fails (state 3, saved, announced) and its request goes.
  void failRequest(const std::shared_ptr<THMessageServiceRequest>& request, bool clearUploaderDelegate);
  void announce(const std::shared_ptr<THMessage>& message);
  void removeRequest(const std::shared_ptr<THMessageServiceRequest>& request);
  void showAlert(const std::string& text);

  std::vector<std::shared_ptr<THMessageServiceRequest>> requests_;
  int32_t nextIndex_ = 0;
  platform::NotificationCenter::ObserverToken backgroundObserver_;
};
