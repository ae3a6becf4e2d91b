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

platform::Immortal<std::shared_ptr<THAnniversaryService>> gAnniversaryService;

// The failure a request the request service refused to send is answered with, at once.
std::shared_ptr<SNSResponseProtocol> annivServiceRefused(const std::string& url, const Value& params) {
  auto refused = std::make_shared<SNSResponseProtocol>();
  refused->setUrl(url);
  refused->setRequestParam(params);
  return refused;
}

// One request of the service: a list request carries its caller's block to the reply of this
// request alone. The reply is handled only while the account, couple and store that asked are
// current; otherwise it is answered as a failed transfer and nothing of it is stored.
class THAnniversaryCall : public SNSRequestServiceDelegate {
 public:
  THAnniversaryCall(std::shared_ptr<THAnniversaryService> service, THAnniversaryService::Block block)
      : service_(std::move(service)), block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (!service || !response) return;
    if (owner_.isCurrent() || response->isCancelled()) {
      service->handleResponse(response, std::move(block_));
    } else {
      service->handleResponse(annivServiceRefused(response->url().value_or(""), response->requestParam()),
                              std::move(block_));
    }
  }

 private:
  std::shared_ptr<THAnniversaryService> service_;
  THAnniversaryService::Block block_;
  THRequestOwner owner_;
};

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

void THAnniversaryService::resetForTesting() { gAnniversaryService->reset(); }

Value THAnniversaryService::baseParameters(bool withPlat) const {
  Value params = Value::emptyDictionary();
  if (withPlat) params.set("plat", "1");
  const std::string uin = THAccount::uin().value_or("");
  params.set("uin", uin);
  params.set("opuin", uin);
  return params;
}


void THAnniversaryService::send(const char* cgi, const char* method, const Value& params) {
  const std::string url = cgiPathWithCgiName(cgi);
  auto call = std::make_shared<THAnniversaryCall>(shared_from_this(), nullptr);
  if (SNSRequestService::sharedService()->requestToURL(url, std::string(kCommand), method, params, call)) return;
  handleResponse(annivServiceRefused(url, params), nullptr);
}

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
  return kind == kTHAnniversaryFestival ? "3" : detailServerType(kind);
}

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
  if (auto date = anniversary->date()) {
    if (anniversary->isLunarDate()) {
      lunar = "1";
      if (auto l = SLLunarCalendarUtil::lunarDateFromSolarDate(*date)) {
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
  ++pendingLists_;
  auto request = std::make_shared<THAnniversaryCall>(shared_from_this(), block);
  const std::string url = cgiPathWithCgiName(kListCgi);
  if (SNSRequestService::sharedService()->requestToURL(url, std::string(kCommand), "GET", params, request)) return;
  handleResponse(annivServiceRefused(url, params), std::move(block));
}

void THAnniversaryService::getAnniversaryDetailWithAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary,
                                                               Block block) {
  if (!anniversary) return;
  getDetailBlock_ = std::move(block);
  currentDetailAnniversary_ = anniversary;
  Value params = baseParameters(false);
  params.set("type", detailServerType(anniversary->type()));
  params.set("subtype", std::to_string(anniversary->identifier()));
  send(kDetailCgi, "GET", params);
}

void THAnniversaryService::getFestivalDetailWithBlock(Block block) {
  getDetailBlock_ = std::move(block);
  currentDetailAnniversary_ = nullptr;
  Value params = baseParameters(false);
  params.set("type", "2");
  params.set("subtype", "201");
  send(kDetailCgi, "GET", params);
}

void THAnniversaryService::setAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block) {
  if (!anniversary) return;
  setAnniversariesBlock_ = std::move(block);
  currentDetailAnniversary_ = anniversary;
  Value params = baseParameters(true);
  const Value values = saveParameters(anniversary);
  for (const auto& [key, value] : values.dictionary()) params.set(key, value);
  send(kSetCgi, "POST", params);
}

void THAnniversaryService::removeAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary, Block block) {
  if (!anniversary) return;
  removeAnniversaryBlock_ = std::move(block);
  Value params = baseParameters(true);
  params.set("type", saveServerType(anniversary->type()));
  params.set("subtype", std::to_string(anniversary->identifier()));
  send(kDeleteCgi, "POST", params);
}

void THAnniversaryService::enableFestivalRemindWithReminders(const std::vector<double>& offsets, Block block) {
  enableFestivalRemindBlock_ = std::move(block);
  Value params = baseParameters(true);
  params.set("type", "2");
  auto [reminder, remind] = remindParameters(offsets);
  params.set("reminder", reminder);
  params.set("remind", remind);
  TWYN_LOG_INFO("Enable Remind");
  send(kReminderSetCgi, "POST", params);
}

void THAnniversaryService::disableFestivalRemindWithBlock(Block block) {
  disableFestivalRemindBlock_ = std::move(block);
  Value params = baseParameters(true);
  params.set("type", "2");
  send(kReminderDeleteCgi, "POST", params);
}

void THAnniversaryService::sharedAnniversaryWithImage(const std::shared_ptr<platform::Image>& image, int32_t shareType,
                                                      const std::string& reason, const std::string& title,
                                                      const std::string& content, Block block) {
  if (!image) return;
  sharedBlock_ = std::move(block);
  shareType_ = shareType;
  shareReason_ = reason;
  shareTitle_ = title;
  shareContent_ = content;
  if (!imageUploader_) imageUploader_ = SNSFileUploader::sharedUploader();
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
  if (!shareUploadIndex_ || index != *shareUploadIndex_ || uploadType != SNSFileUploader::kTypePicture) return;
  shareUploadIndex_.reset();
  auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(result);
  if (!picture || !picture->sUrl) {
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
  auto call = std::make_shared<THAnniversaryCall>(shared_from_this(), nullptr);
  if (SNSRequestService::sharedService()->requestToURL(url, std::nullopt, "POST", params, call)) return;
  handleResponse(annivServiceRefused(url, params), nullptr);
}

void THAnniversaryService::failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>&, int64_t index) {
  if (!shareUploadIndex_ || index != *shareUploadIndex_) return;
  shareUploadIndex_.reset();
  auto response = std::make_shared<THAnniversaryResponse>();
  response->setCode(kTransferFailedCode);
  annivServiceCall(sharedBlock_, response);
}

void THAnniversaryService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                              const std::shared_ptr<SNSResponseProtocol>& protocol) {
  handleResponse(protocol, nullptr);
}

void THAnniversaryService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block listBlock) {
  correctServerTimeWithResponseProtocal(*protocol);
  auto response = std::make_shared<THAnniversaryResponse>();
  const std::string url = protocol->url().value_or("");
  const bool isList = url == cgiPathWithCgiName(kListCgi);
  const bool isDelete = url == cgiPathWithCgiName(kDeleteCgi);
  const bool isDetail = url == cgiPathWithCgiName(kDetailCgi);
  const bool isSave = url == cgiPathWithCgiName(kSetCgi);
  auto db = THAnniversaryDataBase::sharedDataBase();
  if (protocol->isSuccess()) {
    const Value json = protocol->jsonData();
    response->setSourceData(json);
    if (response->success()) {
      if (isList) {
        response->anniversaries = THAnniversaryParser::anniversariesWithSourceData(json, true);
        db->save();
      } else if (isDelete) {
        const Value subtype = protocol->requestParam()["subtype"];
        if (subtype.isString()) db->removeAnniversaryWithIdentifier(Value(subtype.string()).int64Value());
        platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateNotification);
      } else if (isDetail) {
        if (currentDetailAnniversary_) {
          auto a = THAnniversaryParser::anniversaryDetailDataWithSourceData(json, currentDetailAnniversary_);
          response->anniversaries = a ? std::vector<std::shared_ptr<THAnniversaryData>>{a}
                                      : std::vector<std::shared_ptr<THAnniversaryData>>{};
        } else {
          response->festivalOffsets = THAnniversaryParser::festivalAnniversaryDetailDataWithSourceData(json);
        }
      } else if (isSave && currentDetailAnniversary_) {
        if (currentDetailAnniversary_->type() == kTHAnniversaryLove) {
          if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->loveDate = currentDetailAnniversary_->date();
        }
        THAnniversaryParser::anniversaryDetailDataWithSourceData(json, currentDetailAnniversary_);
        response->anniversaries = std::vector<std::shared_ptr<THAnniversaryData>>{currentDetailAnniversary_};
        platform::NotificationCenter::defaultCenter().postNotificationName(kUpdateNotification);
      }
    }
  } else {
    response->setCode(protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode : kTransferFailedCode);
    if (isList) response->anniversaries = db->allAnniversary();
  }
  if (isList) {
    if (pendingLists_ > 0) --pendingLists_;
    if (listBlock) listBlock(response);
    return;
  }
  currentDetailAnniversary_ = nullptr;
  if (isDelete) {
    annivServiceCall(removeAnniversaryBlock_, response);
  } else if (isDetail) {
    annivServiceCall(getDetailBlock_, response);
  } else if (isSave) {
    annivServiceCall(setAnniversariesBlock_, response);
  } else if (url == cgiPathWithCgiName(kReminderSetCgi)) {
    annivServiceCall(enableFestivalRemindBlock_, response);
  } else if (url == cgiPathWithCgiName(kReminderDeleteCgi)) {
    annivServiceCall(disableFestivalRemindBlock_, response);
  } else if (url == cgiPathWithCgiName(kShareCgi)) {
    annivServiceCall(sharedBlock_, response);
  }
}
