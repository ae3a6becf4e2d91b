#pragma once
// The exchange record: one request or response between this app and the messaging app, as the
// property list that travels on a pasteboard. Writers fill the record from request, response and
// media objects within the record's limits; readers turn a received record back into them.
//
// A writer that refuses (a broken limit, an unknown kind) answers NO and drops the dictionary,
// so a refused record can never be stored. Texts and data count as absent when empty.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BaseReq;
class BaseResp;
class PYAuthInternal;
class PYMediaInternalMessage;
class PYMediaMessage;
class PYMediaObject;
class SendAuthResp;

class AppCommunicateData {
 public:
  // Command numbers.
  enum : uint32_t {
    kCommandMediaMessage = 1010,
    kCommandTextMessage = 1020,
    kCommandAuthRequest = 1030,
    kCommandShowMessageResponse = 1070,
    kCommandGetMessageRequest = 2000,
    kCommandShareAnswer = 2010,
    kCommandSendMessageResponse = 2020,
    kCommandAuthResponse = 2030,
    kCommandLaunchRequest = 2040,
  };
  // Media object type numbers.
  enum : uint32_t {
    kObjectImage = 2,
    kObjectMusic = 3,
    kObjectVideo = 4,
    kObjectWebpage = 5,
    kObjectFile = 6,
    kObjectAppExtend = 7,
    kObjectEmoticon = 8,
  };
  // Limits: texts in UTF-16 units, data in bytes.
  static constexpr size_t kMaxTextLength = 10240;
  static constexpr size_t kMaxTitleLength = 512;
  static constexpr size_t kMaxDescriptionLength = 1024;
  static constexpr size_t kMaxThumbDataSize = 0x8000;
  static constexpr size_t kMaxMediaTagNameLength = 64;
  static constexpr size_t kMaxUrlLength = 10240;
  static constexpr size_t kMaxExtInfoLength = 2048;
  static constexpr size_t kMaxFileExtLength = 64;
  static constexpr size_t kMaxFileDataSize = 10485760;
  static constexpr size_t kMaxScopeLength = 1024;
  static constexpr size_t kMaxStateLength = 1024;
  // The SDK version every record carries.
  static constexpr const char* kSDKVersion = "1.4";

  // An empty record: command 0, result 1, no dictionary.
  AppCommunicateData() = default;
  // A received record. Without "command" (or when the value is not a dictionary) the record
  // keeps command 0 and no dictionary. Values of the wrong kind count as absent.
  explicit AppCommunicateData(const platform::Value& propertList);

  // The dictionary that is exchanged; null when there is none.
  const platform::Value& propertList() const { return dictionaryData_; }
  const platform::Value& dictionaryData() const { return dictionaryData_; }
  void setDictionaryData(platform::Value dictionary) { dictionaryData_ = std::move(dictionary); }

  uint32_t command() const { return command_; }
  void setCommand(uint32_t command) { command_ = command; }
  const platform::Data& fileData() const { return fileData_; }
  void setFileData(platform::Data fileData) { fileData_ = std::move(fileData); }
  bool returnFromApp() const { return returnFromApp_; }
  void setReturnFromApp(bool returnFromApp) { returnFromApp_ = returnFromApp; }
  const std::string& conversationAccount() const { return conversationAccount_; }
  void setConversationAccount(std::string account) { conversationAccount_ = std::move(account); }
  int32_t result() const { return result_; }
  void setResult(int32_t result) { result_ = result; }
  int32_t scene() const { return scene_; }
  void setScene(int32_t scene) { scene_ = scene; }
  const std::string& openID() const { return openID_; }
  void setOpenID(std::string openID) { openID_ = std::move(openID); }
  const std::string& sdkVer() const { return sdkVer_; }

  // Starts a new dictionary with the common keys of the command.
  void initCommonField(uint32_t command);
  bool MakeCommand(uint32_t command);

  // Writers.
  bool MakeAuthRequest(const PYAuthInternal& auth);
  bool MakeAuthResp(const SendAuthResp& resp);
  bool MakeTextMessage(const std::string& text);
  bool MakeMediaMessage(const std::shared_ptr<PYMediaMessage>& message);
  bool MakeLinkObject(const std::shared_ptr<PYMediaObject>& object);
  bool MakeMediaInternalMessage(const std::shared_ptr<PYMediaInternalMessage>& message);

  // Readers; absent when the command does not fit or a limit is broken.
  std::shared_ptr<PYAuthInternal> authRequest() const;
  std::shared_ptr<SendAuthResp> authResp() const;
  std::optional<std::string> textMessage() const;
  std::shared_ptr<PYMediaMessage> mediaMessage() const;
  std::shared_ptr<PYMediaInternalMessage> mediaInternalMessage() const;

  // Conversions. RespToData expects result, returnFromApp and conversationAccount already set.
  bool ReqToData(const std::shared_ptr<BaseReq>& req);
  bool ReqToData(const std::shared_ptr<BaseReq>& req, const std::shared_ptr<PYMediaInternalMessage>& internal);
  bool RespToData(const std::shared_ptr<BaseResp>& resp);
  std::shared_ptr<BaseReq> DataToReq() const;
  std::shared_ptr<BaseResp> DataToResp() const;

 private:
  void set(const char* key, platform::Value value);
  void putPayload(const platform::Data& payload);
  bool refuse();
  std::optional<std::string> stringFor(const char* key) const;
  std::optional<platform::Data> dataFor(const char* key) const;

  uint32_t command_ = 0;
  platform::Value dictionaryData_;
  platform::Data fileData_;
  bool returnFromApp_ = false;
  std::string conversationAccount_;
  int32_t result_ = 1;
  int32_t scene_ = 0;
  std::string openID_;
  std::string sdkVer_;
};
