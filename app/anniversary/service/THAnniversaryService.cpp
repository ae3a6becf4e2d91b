/*
 * Builds the requests of the anniversary CGIs, sends each through the shared request service with
 * its own THAnniversaryCall delegate, and turns every reply into a THAnniversaryResponse in
 * handleResponse, which tells the request apart by its URL and updates the anniversary store. A
 * request the request service refuses is answered at once, through the same handleResponse, with a
 * response that carries only its URL and parameters. Sharing runs in two steps:
 * sharedAnniversaryWithImage starts the card's upload and keeps the block and texts, and
 * successUpload posts the share once the upload of that index answers. The service also counts
 * list requests in flight and marks the anniversary whose detail or save is waiting.
 */
#include "app/anniversary/service/THAnniversaryService.h"

#include <fmt/format.h>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using platform::Value;

// The one service instance: sharedService creates it on first use, and resetForTesting drops it so
// that the next call creates a fresh one.
platform::Immortal<std::shared_ptr<THAnniversaryService>> gAnniversaryService;

// The failure a request the request service refused to send is answered with, at once.
std::shared_ptr<SNSResponseProtocol> annivServiceRefused(const std::string& url, const Value& params) {
  // Only the URL and parameters are set, so handleResponse still matches this response to its CGI
  // by URL (keeping the list count and the detail marker right) and the delete path can still read
  // "subtype".
  auto refused = std::make_shared<SNSResponseProtocol>();
  refused->setUrl(url);
  refused->setRequestParam(params);
  return refused;
}

// One request of the service: it carries its caller's block (and the anniversary it reads or
// saves) to the reply of this request alone. The reply is handled only while the account, couple
// and store that asked are current; otherwise it is answered as a failed transfer and nothing of it
// is stored.
class THAnniversaryCall : public SNSRequestServiceDelegate {
 public:
  // owner_ records the account, couple and store that are current when the request is made; the
  // reply is compared against it.
  THAnniversaryCall(std::shared_ptr<THAnniversaryService> service, THAnniversaryService::Block block,
                    std::shared_ptr<THAnniversaryData> anniversary = nullptr)
      : service_(std::move(service)),
        block_(std::move(block)),
        anniversary_(std::move(anniversary)),
        owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // Moving the service out means only the first reply is handled; any later one finds service_
    // empty and returns.
    auto service = std::move(service_);
    if (!service || !response) return;
    // A cancelled reply goes through as it is even after the owner changed, so it is reported as
    // cancelled. Any other stale reply is swapped for a refused-style response with the same URL
    // and parameters, so nothing of it is parsed or stored.
    if (owner_.isCurrent() || response->isCancelled()) {
      service->handleResponse(response, std::move(block_), std::move(anniversary_));
    } else {
      service->handleResponse(annivServiceRefused(response->url().value_or(""), response->requestParam()),
                              std::move(block_), std::move(anniversary_));
    }
  }

 private:
  std::shared_ptr<THAnniversaryService> service_;
  THAnniversaryService::Block block_;
  std::shared_ptr<THAnniversaryData> anniversary_;
  THRequestOwner owner_;
};

// Clears the slot before calling, so a block that starts a new share can set sharedBlock_ without
// it being wiped afterwards. An empty slot calls nothing.
void annivServiceCall(THAnniversaryService::Block& slot, const std::shared_ptr<THAnniversaryResponse>& response) {
  if (!slot) return;
  THAnniversaryService::Block block = std::move(slot);
  slot = nullptr;
  block(response);
}

}  // namespace

std::shared_ptr<THAnniversaryService> THAnniversaryService::sharedService() {
  if (!*gAnniversaryService) *gAnniversaryService = std::make_shared<THAnniversaryService>();
  return *gAnniversaryService;
}

void THAnniversaryService::resetForTesting() {
  gAnniversaryService->reset();
}

// "uin" and "opuin" are both the account's uin, or empty when there is none. The list, save,
// delete and festival-reminder requests pass withPlat; the two detail requests do not.
Value THAnniversaryService::baseParameters(bool withPlat) const {
  Value params = Value::emptyDictionary();
  if (withPlat) params.set("plat", "1");
  const std::string uin = THAccount::uin().value_or("");
  params.set("uin", uin);
  params.set("opuin", uin);
  return params;
}

void THAnniversaryService::send(const char* cgi, const char* method, const Value& params, Block block,
                                std::shared_ptr<THAnniversaryData> anniversary) {
  const std::string url = cgiPathWithCgiName(cgi);
  // The call gets a copy of the block, so the refused path below can still answer the caller with
  // the original.
  auto call = std::make_shared<THAnniversaryCall>(shared_from_this(), block, anniversary);
  if (SNSRequestService::sharedService()->requestToURL(url, std::string(kCommand), method, params, call)) return;
  handleResponse(annivServiceRefused(url, params), std::move(block), std::move(anniversary));
}

// Love, birthday and wedding share server type "1". Every kind not listed, including custom ones,
// falls to "3".
std::string THAnniversaryService::detailServerType(int32_t kind) {
  switch (kind) {
    case kTHAnniversaryLove:
    case kTHAnniversaryBirthday:
    case kTHAnniversaryWedding:
      return "1";
    case kTHAnniversaryFestival:
      return "2";
    case kTHAnniversaryRecommended:
      return "5";
    default:
      return "3";
  }
}

std::string THAnniversaryService::saveServerType(int32_t kind) {
  // Save and delete differ from detail only for festivals, which are sent as "3" rather than "2".
  return kind == kTHAnniversaryFestival ? "3" : detailServerType(kind);
}

// Offsets are seconds before the day (0 or negative). Each is negated, divided by kSecondsPerDay
// and truncated toward zero: {0, -1 day, -7 days} gives "1" and "0_1_7", and -1.5 days gives 1. An
// empty list turns reminders off with "0" and "".
std::pair<std::string, std::string> THAnniversaryService::remindParameters(const std::vector<double>& offsets) {
  if (offsets.empty()) return {"0", ""};
  std::string days;
  for (double offset : offsets) {
    if (!days.empty()) days += "_";
    days += fmt::format("{}", static_cast<int32_t>(-offset / THAnniversaryData::kSecondsPerDay));
  }
  return {"1", days};
}

Value THAnniversaryService::saveParameters(const std::shared_ptr<THAnniversaryData>& anniversary) {
  Value params = Value::emptyDictionary();
  std::string time;
  std::string leap = "0";
  std::string lunar = "0";
  // Without a date, "time" is sent empty. A lunar date whose lunar conversion fails is also sent
  // with an empty "time", but with "lunar" set to "1".
  if (auto date = anniversary->date()) {
    if (anniversary->isLunarDate()) {
      lunar = "1";
      if (auto l = SLLunarCalendarUtil::lunarDateFromSolarDate(*date)) {
        // A lunar anniversary is sent as its lunar year-month-day, zero-padded, with the
        // leap-month flag in "leap".
        time = fmt::format("{:04d}-{:02d}-{:02d}", l->year(), l->month(), l->day());
        leap = l->isLeapMonth() ? "1" : "0";
      }
    } else {
      time = SLDateUtil::convertToStringFromDate(*date, std::string("yyyy-MM-dd"));
    }
  }
  params.set("time", time);
  params.set("name", anniversary->name().value_or(""));
  params.set("type", saveServerType(anniversary->type()));
  params.set("subtype", std::to_string(anniversary->identifier()));
  params.set("leap", leap);
  params.set("lunar", lunar);
  std::vector<double> offsets;
  // The reminders go out as the same "reminder"/"remind" pair that the festival reminders use.
  for (const auto& r : anniversary->reminders()) offsets.push_back(r->offsetTimeInterval());
  auto [reminder, remind] = remindParameters(offsets);
  params.set("reminder", reminder);
  params.set("remind", remind);
  return params;
}

void THAnniversaryService::getAnniversarieswithOption(int32_t option, Block block) {
  Value params = baseParameters(true);
  params.set("begin", "0");
  params.set("end", "-1");
  params.set("option", std::to_string(option));
  // Incremented before sending. handleResponse decrements it for every list answer, including a
  // refused or stale one, and never lets it go below zero.
  ++pendingLists_;
  auto request = std::make_shared<THAnniversaryCall>(shared_from_this(), block);
  const std::string url = cgiPathWithCgiName(kListCgi);
  if (SNSRequestService::sharedService()->requestToURL(url, std::string(kCommand), "GET", params, request)) return;
  handleResponse(annivServiceRefused(url, params), std::move(block));
}

void THAnniversaryService::getAnniversaryDetailWithAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary,
                                                               Block block) {
  // Without an anniversary nothing is sent and the block is never called. The same holds for save
  // and delete.
  if (!anniversary) return;
  // handleResponse clears this marker only when the reply carries this same anniversary, so the
  // reply to an earlier request leaves a newer marker in place.
  currentDetailAnniversary_ = anniversary;
  Value params = baseParameters(false);
  params.set("type", detailServerType(anniversary->type()));
  params.set("subtype", std::to_string(anniversary->identifier()));
  send(kDetailCgi, "GET", params, std::move(block), anniversary);
}

void THAnniversaryService::getFestivalDetailWithBlock(Block block) {
  currentDetailAnniversary_ = nullptr;
  Value params = baseParameters(false);
  params.set("type", "2");
  params.set("subtype", "201");
  // No anniversary goes with this request, and that is what makes handleResponse read the festival
  // reminder offsets instead of one anniversary's reminders.
  send(kDetailCgi, "GET", params, std::move(block));
}

void THAnniversaryService::setAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block) {
  if (!anniversary) return;
  currentDetailAnniversary_ = anniversary;
  Value params = baseParameters(true);
  const Value values = saveParameters(anniversary);
  // The save fields are merged over "plat", "uin" and "opuin"; where a key is repeated, the save
  // field wins.
  for (const auto& [key, value] : values.dictionary()) params.set(key, value);
  send(kSetCgi, "POST", params, std::move(block), anniversary);
}

void THAnniversaryService::removeAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block) {
  if (!anniversary) return;
  Value params = baseParameters(true);
  params.set("type", saveServerType(anniversary->type()));
  params.set("subtype", std::to_string(anniversary->identifier()));
  // The anniversary is not passed on. handleResponse removes the stored one by the "subtype" it
  // reads back from the request parameters.
  send(kDeleteCgi, "POST", params, std::move(block));
}

void THAnniversaryService::enableFestivalRemindWithReminders(const std::vector<double>& offsets, Block block) {
  Value params = baseParameters(true);
  params.set("type", "2");
  auto [reminder, remind] = remindParameters(offsets);
  params.set("reminder", reminder);
  params.set("remind", remind);
  TWYN_LOG_INFO("Enable Remind");
  send(kReminderSetCgi, "POST", params, std::move(block));
}

void THAnniversaryService::disableFestivalRemindWithBlock(Block block) {
  Value params = baseParameters(true);
  params.set("type", "2");
  send(kReminderDeleteCgi, "POST", params, std::move(block));
}

void THAnniversaryService::sharedAnniversaryWithImage(const std::shared_ptr<platform::Image>& image, int32_t shareType,
                                                      const std::string& reason, const std::string& title,
                                                      const std::string& content, Block block) {
  // Without a picture nothing happens and the block is never called.
  if (!image) return;
  // One share at a time: one still waiting for its card's upload is withdrawn, and its caller hears
  // so once (its upload's answer no longer matches and is dropped).
  if (shareUploadIndex_) {
    shareUploadIndex_.reset();
    auto withdrawn = std::make_shared<THAnniversaryResponse>();
    withdrawn->setCode(THBaseServiceResponse::kCancelledCode);
    annivServiceCall(sharedBlock_, withdrawn);
  }
  // Kept until the upload answers. successUpload builds the share post from these fields.
  sharedBlock_ = std::move(block);
  shareOwner_ = THRequestOwner::current();
  shareType_ = shareType;
  shareReason_ = reason;
  shareTitle_ = title;
  shareContent_ = content;
  if (!imageUploader_) imageUploader_ = SNSFileUploader::sharedUploader();
  // A negative index means the uploader did not start the upload, so the caller is answered at
  // once with a failed transfer.
  const int32_t index = imageUploader_->uploadImage(image, kShareUseType, "", shared_from_this());
  if (index < 0) {
    shareUploadIndex_.reset();
    auto response = std::make_shared<THAnniversaryResponse>();
    response->setCode(kTransferFailedCode);
    annivServiceCall(sharedBlock_, response);
    return;
  }
  shareUploadIndex_ = index;
}

void THAnniversaryService::successUpload(SNSFileUploader&, const std::shared_ptr<THUploadInfoResp>& result,
                                         int32_t uploadType, int64_t index) {
  // Answers for another upload, for a share that was withdrawn, or of a type other than picture
  // are ignored.
  if (!shareUploadIndex_ || index != *shareUploadIndex_ || uploadType != SNSFileUploader::kTypePicture) return;
  shareUploadIndex_.reset();
  auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(result);
  // The card of an account, couple or store that is gone is not posted for the one of now.
  if (!picture || !picture->sUrl || !shareOwner_.isCurrent()) {
    auto response = std::make_shared<THAnniversaryResponse>();
    response->setCode(kTransferFailedCode);
    annivServiceCall(sharedBlock_, response);
    return;
  }
  Value params = Value::emptyDictionary();
  params.set("share_ctrl", shareType_);
  params.set("reason", shareReason_);
  params.set("title", shareTitle_);
  params.set("content", shareContent_);
  params.set("pic_url", *picture->sUrl + "800");
  params.set("kestrel", "1");
  params.set("picID", picture->sPhotoId.value_or(""));
  params.set("albumID", picture->sAlbumId.value_or(""));
  const std::string url = cgiPathWithCgiName(kShareCgi);
  // The block is taken out of the slot before posting, so a new share can start while this post is
  // still pending. Unlike the other requests, the post goes out without the feature's command.
  Block block = std::move(sharedBlock_);
  sharedBlock_ = nullptr;
  auto call = std::make_shared<THAnniversaryCall>(shared_from_this(), block);
  if (SNSRequestService::sharedService()->requestToURL(url, std::nullopt, "POST", params, call)) return;
  handleResponse(annivServiceRefused(url, params), std::move(block));
}

void THAnniversaryService::failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>&, int64_t index) {
  // Only the failure of the upload now waited for is answered. Failures of withdrawn uploads are
  // dropped.
  if (!shareUploadIndex_ || index != *shareUploadIndex_) return;
  shareUploadIndex_.reset();
  auto response = std::make_shared<THAnniversaryResponse>();
  response->setCode(kTransferFailedCode);
  annivServiceCall(sharedBlock_, response);
}

void THAnniversaryService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                              const std::shared_ptr<SNSResponseProtocol>& protocol) {
  // A reply that reaches the service directly carries no block and no anniversary, so it can
  // update the store but answers no caller.
  handleResponse(protocol, nullptr);
}

void THAnniversaryService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block,
                                          std::shared_ptr<THAnniversaryData> anniversary) {
  // The server time is corrected before anything else, for every reply, whether it failed or was
  // refused.
  correctServerTimeWithResponseProtocal(*protocol);
  auto response = std::make_shared<THAnniversaryResponse>();
  const std::string url = protocol->url().value_or("");
  const bool isList = url == cgiPathWithCgiName(kListCgi);
  const bool isDelete = url == cgiPathWithCgiName(kDeleteCgi);
  const bool isDetail = url == cgiPathWithCgiName(kDetailCgi);
  const bool isSave = url == cgiPathWithCgiName(kSetCgi);
  auto db = THAnniversaryDataBase::sharedDataBase();
  // Success takes two checks: the transfer succeeded, and the server's code in the reply is a
  // success. A reply with a server error code keeps that code and nothing is parsed.
  if (protocol->isSuccess()) {
    const Value json = protocol->jsonData();
    response->setSourceData(json);
    if (response->success()) {
      if (isList) {
        response->anniversaries = THAnniversaryParser::anniversariesWithSourceData(json, true);
        // The parser has already replaced the stored anniversaries, and this writes the store out.
        db->save();
      } else if (isDelete) {
        const Value subtype = protocol->requestParam()["subtype"];
        // A non-string "subtype" removes nothing, but the update notification is still posted.
        if (subtype.isString()) db->removeAnniversaryWithIdentifier(Value(subtype.string()).int64Value());
        platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateNotification);
      } else if (isDetail) {
        if (anniversary) {
          auto a = THAnniversaryParser::anniversaryDetailDataWithSourceData(json, anniversary);
          // A detail whose parse yields nothing answers with an empty list rather than no list.
          response->anniversaries = a ? std::vector<std::shared_ptr<THAnniversaryData>>{a}
                                      : std::vector<std::shared_ptr<THAnniversaryData>>{};
        } else {
          response->festivalOffsets = THAnniversaryParser::festivalAnniversaryDetailDataWithSourceData(json);
        }
      } else if (isSave && anniversary) {
        if (anniversary->type() == kTHAnniversaryLove) {
          // A saved love anniversary also moves the home screen's love date.
          if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->loveDate = anniversary->date();
        }
        // The reply's reminders are applied to the caller's own object, which is the anniversary
        // the response returns.
        THAnniversaryParser::anniversaryDetailDataWithSourceData(json, anniversary);
        response->anniversaries = std::vector<std::shared_ptr<THAnniversaryData>>{anniversary};
        platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateNotification);
      }
    }
  } else {
    response->setCode(protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode : kTransferFailedCode);
    // A failed list falls back to every anniversary in the store.
    if (isList) response->anniversaries = db->allAnniversary();
  }
  if (isList) {
    if (pendingLists_ > 0) --pendingLists_;
  } else if ((isDetail || isSave) && currentDetailAnniversary_ == anniversary) {
    currentDetailAnniversary_ = nullptr;
  }
  // Replies handed to the service directly have no block and answer no one.
  if (block) block(response);
}
