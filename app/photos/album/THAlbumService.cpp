/*
 * Sends the shared album's list and delete requests and reads their replies into stored photos and
 * album facts. send wraps each call's completion in a Request and hands it to SNSRequestService as
 * delegate. When the request cannot be started, send answers at once with kNoReplyCode. The
 * Request keeps the service alive until it answers, then drops both. The static helpers pick a
 * list reply's "data" apart, and saveNewPhotoList writes one page to THAlbumDataBase with a single
 * save.
 */
#include "app/photos/album/THAlbumService.h"

#include <charconv>
#include <set>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/NotificationCenter.h"

// One request in flight: the request framework holds it as the request's delegate until the reply
// (or the failure) and it answers its own caller once. The reply acts only for the account, couple
// and store that asked: one that comes after they changed is answered as withdrawn, so no screen
// stores, shows or announces it.
class THAlbumService::Request : public SNSRequestServiceDelegate {
 public:
  Request(std::shared_ptr<THAlbumService> service, bool isDelete, Block block)
      : service_(std::move(service)),
        isDelete_(isDelete),
        block_(std::move(block)),
        owner_(THRequestOwner::current()) {}

  void requestServiceResponseWithProtocol(SNSRequestService& /*service*/,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto reply = std::make_shared<THBaseServiceResponse>();
    // The order matters: a live reply for an owner that is no longer current is withdrawn before
    // success is looked at. A null response falls through to kNoReplyCode.
    if (response && !response->isCancelled() && !owner_.isCurrent()) {
      reply->setCode(THBaseServiceResponse::kCancelledCode);
    } else if (response && response->isSuccess()) {
      correctServerTimeWithResponseProtocal(*response);
      reply->setSourceData(SNSConvertUtil::dictionaryWithObject(response->jsonData()));
    } else {
      reply->setCode(response && response->isCancelled() ? THBaseServiceResponse::kCancelledCode : kNoReplyCode);
    }
    // Only a delete the server did is announced: the album screen takes the photo away on it.
    if (isDelete_ && reply->code() == 0) {
      platform::NotificationCenter::defaultCenter().postNotificationName(kDeleteNotification);
    }
    answer(reply);
  }

  // The completion is moved out and service_ reset before the call, so a second answer finds no
  // block and does nothing. The service can then be released as soon as the caller's block
  // returns.
  void answer(const std::shared_ptr<THBaseServiceResponse>& reply) {
    Block block = std::move(block_);
    block_ = nullptr;
    service_.reset();
    if (block) block(reply);
  }

 private:
  std::shared_ptr<THAlbumService> service_;
  bool isDelete_;
  Block block_;
  THRequestOwner owner_;
};

void THAlbumService::getAlbumIdWithstartNum(int32_t start, int32_t count, Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("albumid", "");
  params.set("start", std::to_string(start));
  params.set("num", std::to_string(count));
  params.set("uin", THAccount::uin().value_or(""));
  // The list always sends an empty "albumid" and the account's uin, or an empty one when none is
  // set; start and num go as decimal text.
  send(kListCgi, params, false, std::move(block));
}

void THAlbumService::deletePhotoWithId(const std::string& albumId, const std::string& photoId, Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("albumid", albumId);
  params.set("lloclist", photoId);
  send(kDeleteCgi, params, true, std::move(block));
}

void THAlbumService::send(const std::string& cgi, const platform::Value& params, bool isDelete, Block block) {
  // shared_from_this needs the service to be owned by a std::shared_ptr already; on a plain object
  // it throws std::bad_weak_ptr.
  auto request = std::make_shared<Request>(shared_from_this(), isDelete, std::move(block));
  // When the request framework refuses the request, the completion runs synchronously, before send
  // returns, with kNoReplyCode.
  if (!SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), "POST",
                                                        params, request)) {
    auto reply = std::make_shared<THBaseServiceResponse>();
    reply->setCode(kNoReplyCode);
    request->answer(reply);
  }
}

namespace {

// A text of the reply, or nothing when it is absent or longer than the store keeps.
std::optional<std::string> albumServiceText(const platform::Value& v) {
  auto text = SNSConvertUtil::stringWithObject(v);
  // A text over kMaxTextBytes is dropped whole rather than cut, so a field the store could not
  // keep reads as absent.
  if (text && text->size() > THAlbumDataBase::kMaxTextBytes) return std::nullopt;
  return text;
}

// The text's leading integer (optional sign, then digits), 0 when there is none.
int64_t albumServiceLeadingInteger(const std::optional<std::string>& text) {
  if (!text) return 0;
  const char* p = text->data();
  // Leading whitespace and one '+' are skipped because std::from_chars accepts neither; a '-' it
  // reads itself. For "  +42px" the result is 42. For "px", or a number beyond the int64 range,
  // from_chars leaves v untouched, so the result is 0.
  const char* end = p + text->size();
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  if (p < end && *p == '+') ++p;
  int64_t v = 0;
  std::from_chars(p, end, v);
  return v;
}

}  // namespace

void THAlbumService::saveNewPhotoList(const platform::Value& photos, const std::optional<std::string>& albumId) {
  if (!photos.isArray()) return;
  auto& db = THAlbumDataBase::sharedDataBase();
  std::set<std::string> seen;
  const size_t n = std::min(photos.size(), THAlbumDataBase::kMaxPhotosPerPage);
  for (size_t i = 0; i < n; ++i) {
    const platform::Value& element = photos.at(i);
    if (!element.isDictionary()) continue;
    const auto photoId = albumServiceText(element["lloc"]);
    // Only photos with an id are checked against the page and the store; a photo without an id
    // passes this check every time.
    if (photoId && (!seen.insert(*photoId).second || db.photoWithId(*photoId))) continue;
    auto photo = db.NewPhoto();
    // When the store cannot make a photo the loop stops and save is skipped, so the photos created
    // earlier in this call are not saved by it.
    if (!photo) return;
    const auto base = albumServiceText(element["url"]);
    // Both addresses come from the one "url" with the store's large and small suffixes; with no
    // usable "url" both stay empty.
    photo->setUrl(base ? std::optional<std::string>(*base + THAlbumDataBase::kLargeSuffix) : std::nullopt);
    photo->setSmallurl(base ? std::optional<std::string>(*base + THAlbumDataBase::kSmallSuffix) : std::nullopt);
    photo->setComment(albumServiceText(element["desc"]));
    photo->setPhotoId(photoId);
    photo->setUploadTime(albumServiceLeadingInteger(albumServiceText(element["uploadtime"])));
    photo->setAlbumId(albumId);
  }
  db.save();
}

std::optional<THAlbumInfo> THAlbumService::albumInfoWithReply(const platform::Value& json) {
  if (!json.isDictionary() || !json["data"].isDictionary()) return std::nullopt;
  const platform::Value& album = json["data"]["album"];
  if (!album.isDictionary()) return std::nullopt;
  THAlbumInfo info;
  info.setAlubmId(albumServiceText(album["albumid"]));
  info.setTotal(SNSConvertUtil::intFromValue(album["total"], 0));
  return info;
}

platform::Value THAlbumService::photosWithReply(const platform::Value& json) {
  // A reply without a "data" object gives a default Value, which is not an array, so
  // saveNewPhotoList does nothing with it.
  if (!json.isDictionary() || !json["data"].isDictionary()) return platform::Value();
  return SNSConvertUtil::arrayWithObject(json["data"]["photos"]);
}
