#pragma once
// THAnniversaryService: the anniversary feature's client of the CGI servers ("twyn.cgireq.memoralday"):
// the couple's list, the reminders of one anniversary or of the festivals, save, delete, festival
// reminders on and off. Replies reach the caller's block on the main thread as a
// THAnniversaryResponse (code 0 success, -404 a failed transfer or a request the request service
// refused, THBaseServiceResponse::kCancelledCode a request withdrawn before its answer, else the
// server's code).
//
// Every request keeps its own block (and the anniversary it reads or saves), so overlapping
// callers (the list screen, the reminder push handler, two screens saving or deleting) are each
// answered once, by their own reply. A share waits for its card's upload: one share at a time (a second withdraws the
// first, whose caller hears kCancelledCode); an upload that ends after the account, couple or store that shared changed
// posts nothing (-404).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/service/THAnniversaryResponse.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Value.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace platform {
class Image;
}

class THAnniversaryService : public THBaseService,
                             public SNSRequestServiceDelegate,
                             public SNSFileUploaderDelegate,
                             public std::enable_shared_from_this<THAnniversaryService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THAnniversaryResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.memoralday";
  static constexpr const char* kListCgi = "twyn_memorialday_get_v3";
  static constexpr const char* kDetailCgi = "twyn_memorialday_get_detail";
  static constexpr const char* kSetCgi = "twyn_memorialday_set_v2";
  static constexpr const char* kDeleteCgi = "twyn_memoralday_custom_del";
  static constexpr const char* kReminderSetCgi = "twyn_reminder_set";
  static constexpr const char* kReminderDeleteCgi = "twyn_reminder_delete";
  static constexpr const char* kShareCgi = "twyn_share_mblo_and_kestrel";
  static constexpr const char* kUpdateNotification = "__THAnniversaryDataUpdateNotification";
  static constexpr int32_t kTransferFailedCode = -404;

  static std::shared_ptr<THAnniversaryService> sharedService();
  static void resetForTesting();

  void getAnniversarieswithOption(int32_t option, Block block);
  void getAnniversaryDetailWithAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block);
  void getFestivalDetailWithBlock(Block block);
  void setAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block);
  void removeAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block);
  // Offsets in seconds (0 or negative whole days).
  void enableFestivalRemindWithReminders(const std::vector<double>& offsets, Block block);
  void disableFestivalRemindWithBlock(Block block);
  void getRecommendAnniversariesWithBlock(Block) {}
  // Uploads the card (use type 4), then posts the share with its address; without a picture
  // nothing happens. The share goes out only for the upload of this card: the answer that carries
  // the index the uploader gave it, as a picture (upload type 0).
  static constexpr int32_t kShareUseType = 4;
  void sharedAnniversaryWithImage(const std::shared_ptr<platform::Image>& image, int32_t shareType,
                                  const std::string& reason, const std::string& title, const std::string& content,
                                  Block block);
  const std::optional<int64_t>& shareUploadIndex() const { return shareUploadIndex_; }

  // SNSFileUploaderDelegate
  void successUpload(SNSFileUploader& uploader, const std::shared_ptr<THUploadInfoResp>& result, int32_t uploadType,
                     int64_t index) override;
  void failUpload(SNSFileUploader& uploader, const std::optional<SNSFileUploadError>& error, int64_t index) override;

  // The request parameters (tests and the devserver's checks).
  static platform::Value saveParameters(const std::shared_ptr<THAnniversaryData>& anniversary);
  // "1", "2", "5" or "3" by the local kind, for the detail request and for save and delete.
  static std::string detailServerType(int32_t kind);
  static std::string saveServerType(int32_t kind);
  // "reminder" and "remind" of offsets in seconds: "1" and the day counts joined by "_", or "0" and "".
  static std::pair<std::string, std::string> remindParameters(const std::vector<double>& offsets);

  std::shared_ptr<THAnniversaryData> currentDetailAnniversary() const { return currentDetailAnniversary_; }
  size_t pendingListRequests() const { return pendingLists_; }

  // SNSRequestServiceDelegate: a reply handed to the service itself.
  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;
  // A reply of one of the service's requests (each request has its own delegate, which hands the
  // reply here, with the request's block and anniversary, only while the account, couple and store
  // that asked are current; otherwise as a failed transfer).
  void handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block,
                      std::shared_ptr<THAnniversaryData> anniversary = nullptr);

 private:
  platform::Value baseParameters(bool withPlat) const;
  void send(const char* cgi, const char* method, const platform::Value& params, Block block,
            std::shared_ptr<THAnniversaryData> anniversary = nullptr);

  // The share waiting for its card's upload.
  Block sharedBlock_;
  // Whose the waiting share is: its card is posted only while they are current.
  THRequestOwner shareOwner_;
  std::shared_ptr<THAnniversaryData> currentDetailAnniversary_;
  size_t pendingLists_ = 0;
  std::shared_ptr<SNSFileUploader> imageUploader_;
  std::optional<int64_t> shareUploadIndex_;
  int32_t shareType_ = 0;
  std::string shareTitle_;
  std::string shareReason_;
  std::string shareContent_;
};
