/*
 * Sends composed chat messages: sendMessage records a request for each message, marks it sending,
 * and either posts the send command at once (text or big emoji) or first uploads a picture or
 * voice file. For uploads, the uploader's callback builds the uploaded "richval" and then posts
 * the command. Requests live in requests_ and are found again by their send index (echoed back as
 * the reply's "index"), by their upload index or by their message. A reply or a failure sets the
 * message's state, saves the store and announces the message with kStateChangedNotification.
 * Results whose owner is no longer current only drop their request.
 */
#include "app/chat/service/THMessageSendService.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SNSLib/Foundation/SNSUUID.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THMessageParser.h"
#include "app/chat/parser/THMessageServiceResponse.h"
#include "app/chat/parser/THRichval.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/settings/THScore.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

using platform::Value;

// Holds the one service that sharedService makes on first use; resetForTesting empties it, so the
// next call builds a new one.
platform::Immortal<std::shared_ptr<THMessageSendService>> gMessageSendService;

std::string sendServiceJson(const Value& v) {
  // When Json::write yields nothing, the text falls back to "[]", an empty JSON array.
  return platform::Json::write(v).value_or("[]");
}

// The paired partner's uin for the send command's "luin"; empty when there is no home info or no
// pair yet.
std::string sendServicePartnerUin() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home || !home->pairInfo) return "";
  return home->pairInfo->uin().value_or("");
}

int64_t sendServicePixels(const platform::Image& image, bool width) {
  const auto size = image.size();
  return static_cast<int64_t>(std::lround((width ? size.width : size.height) * image.scale()));
}

// The "richval" a picture was sent with once its upload answered (an "image" at the attachment's
// own address); nothing while it holds the local description of an upload not yet answered.
std::optional<std::string> sendServiceUploadedPicture(const THMessageAttachment& attachment) {
  const auto text = attachment.paramString();
  const Value last = THRichval::lastElement(text);
  const auto url = attachment.url();
  // Only the answered form qualifies: the last element must be a dictionary of type "image" whose
  // "url" equals the attachment's non-empty url. The local form from localPictureRichval has type
  // "pic", so it never matches here.
  if (!last.isDictionary() || last["type"] != Value("image") || !url || url->empty() || last["url"] != Value(*url))
    return std::nullopt;
  return text;
}

}  // namespace

// For logs: the request's send and upload indexes and its message's client id, or "(null)" when it
// has no message.
std::string THMessageServiceRequest::description() const {
  return fmt::format("THMessageServiceRequest: {}, uploadIndex: {}\n {}", index, uploadIndex,
                     message ? message->clientIdentifier().value_or("") : std::string("(null)"));
}

std::shared_ptr<THMessageSendService> THMessageSendService::sharedService() {
  // Built on first use; each instance made registers its own background observer in the
  // constructor.
  if (!*gMessageSendService) *gMessageSendService = std::make_shared<THMessageSendService>();
  return *gMessageSendService;
}

void THMessageSendService::resetForTesting() {
  gMessageSendService->reset();
}

THMessageSendService::THMessageSendService() {
  // The service is held by the process for its whole life; the observer ends with it.
  backgroundObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Application::kDidEnterBackgroundNotification, Value(),
      [this](const platform::Notification&) { handleApplicationDidEnterBackground(); });
}

// The description written while a picture uploads: one "pic" element whose url is the placeholder
// address the cached files sit under. Width and height go as strings. sendServiceUploadedPicture
// refuses this form, so a resend from it uploads again.
std::string THMessageSendService::localPictureRichval(const std::string& uin, int64_t width, int64_t height,
                                                      const std::string& placeholder) {
  Value item = Value::emptyDictionary();
  item.set("type", "pic");
  item.set("uin", uin);
  item.set("height", std::to_string(height));
  item.set("width", std::to_string(width));
  item.set("url", placeholder);
  return sendServiceJson(Value(Value::Array{item}));
}

// Voice counterpart: the cache key serves as both "url" and "id", and duration stays the exact
// number, unlike the rounded-up whole seconds of the uploaded form.
std::string THMessageSendService::localVoiceRichval(const std::string& uin, double duration, const std::string& key) {
  Value item = Value::emptyDictionary();
  item.set("type", "audio");
  item.set("uin", uin);
  item.set("duration", duration);
  item.set("url", key);
  item.set("id", key);
  return sendServiceJson(Value(Value::Array{item}));
}

// Each of these lookups scans requests_ in order and returns the first match, or null.
std::shared_ptr<THMessageServiceRequest> THMessageSendService::requestWithIndex(int32_t index) const {
  for (const auto& r : requests_) {
    if (r->index == index) return r;
  }
  return nullptr;
}

std::shared_ptr<THMessageServiceRequest> THMessageSendService::requestWithUploadIndex(int64_t uploadIndex) const {
  for (const auto& r : requests_) {
    if (r->uploadIndex == uploadIndex) return r;
  }
  return nullptr;
}

std::shared_ptr<THMessageServiceRequest> THMessageSendService::requestWithMessage(
    const std::shared_ptr<THMessage>& message) const {
  for (const auto& r : requests_) {
    // Compared by pointer: a different object holding the same message does not match.
    if (r->message == message) return r;
  }
  return nullptr;
}

void THMessageSendService::sendMessage(const std::shared_ptr<THMessage>& message) {
  if (!message) return;
  auto request = std::make_shared<THMessageServiceRequest>();
  // A message sent again keeps its client id: the server keeps one message per client id, so a
  // send whose answer was lost (the app killed, the connection dropped after the server kept it)
  // and that is sent again is not delivered twice.
  if (message->clientIdentifier().value_or("").empty()) message->setClientIdentifier(SNSUUID::UUID());
  // The sender is always the current account, also on a resend.
  message->setUin(THAccount::uin());
  // Indexes start at 0 and grow by one per send; the reply is matched through this number echoed
  // in its "index" parameter.
  request->index = nextIndex_++;
  request->message = message;
  // Records the current account, couple and store, so that late answers can be recognised through
  // isCurrentOwner.
  request->owner = THRequestOwner::current();
  request->type = 0;
  request->requestState = THMessageServiceRequest::kCreated;
  message->setState(kTHMessageStateSending);
  // Listed before any upload or post: the callbacks and failRequest look the request up in, and
  // remove it from, requests_.
  requests_.push_back(request);

  auto attachment = message->attachment();
  // A big emoji has nothing to upload: it skips this branch and goes out with its attachment's
  // stored richval, like text.
  if (attachment && attachment->type() != kTHAttachmentBigEmoji) {
    if (attachment->type() == kTHAttachmentPicture) {
      uploadPicture(request, *attachment);
    } else if (attachment->type() == kTHAttachmentVoice) {
      uploadVoice(request, *attachment);
    } else {
      // A kind this client cannot upload would wait for nothing.
      failRequest(request, false);
    }
    return;
  }
  // The text is converted by the Lumo emoji helper and then by the emoji tag helper. The converted
  // text replaces the message's stored content before it is sent.
  std::string content = message->content().value_or("");
  content = SNSLumoEmojiUtil::codeStringWithEmojiString(content);
  content = SNSEmojiUtil::tagStringWithTextString(content);
  message->setContent(content);
  // Plain text has no attachment and sends an empty richval.
  const std::string richval = attachment ? attachment->paramString().value_or("") : "";
  sendCommand(request, content, richval);
}

void THMessageSendService::uploadPicture(const std::shared_ptr<THMessageServiceRequest>& request,
                                         THMessageAttachment& attachment) {
  // A picture whose upload has answered before holds its uploaded description (stored with it):
  // it goes out from there.
  if (auto uploaded = sendServiceUploadedPicture(attachment)) {
    // Marked uploaded without calling the uploader, so no upload index is recorded for this
    // request.
    request->requestState = THMessageServiceRequest::kUploaded;
    sendCommand(request, request->message->content().value_or(""), *uploaded);
    return;
  }
  // Each attempt gets a fresh placeholder address; the local files are cached under it until
  // successUpload moves them to the uploaded address.
  const std::string placeholder = fmt::format("http://{}/", SNSUUID::UUID());
  // The decoded form is reused when present; otherwise it is decoded from the attachment and kept
  // on it.
  auto picture = std::dynamic_pointer_cast<THImageAttachment>(attachment.parsedAttachment);
  if (!picture) {
    picture = std::make_shared<THImageAttachment>(attachment);
    attachment.parsedAttachment = picture;
  }
  // The full image is encoded at kJpegQuality; a missing image or a failed encoding fails the
  // message.
  std::optional<platform::Data> full = picture->image ? picture->image->jpegData(kJpegQuality) : std::nullopt;
  if (!full) {
    // Nothing that decodes: the message cannot go out.
    failRequest(request, false);
    return;
  }
  // Without a thumbnail, the full image is encoded again for the thumbnail slot. A failed
  // thumbnail encoding only skips that cache entry.
  const auto& thumbSource = picture->thumbImage ? picture->thumbImage : picture->image;
  std::optional<platform::Data> thumb = thumbSource->jpegData(kJpegQuality);
  const int64_t width = sendServicePixels(*picture->image, true);
  const int64_t height = sendServicePixels(*picture->image, false);
  picture->url = placeholder + THImageAttachment::kFullSizeSuffix;
  picture->thumbUrl = placeholder + THImageAttachment::kThumbnailSuffix;
  auto cache = SLResourceManager::sharedManager();
  // Cached under the placeholder addresses, so the message can show its picture while it uploads.
  cache->cacheData(*full, *picture->url);
  if (thumb) cache->cacheData(*thumb, *picture->thumbUrl);
  attachment.setData(full);
  attachment.setParamString(localPictureRichval(THAccount::uin().value_or(""), width, height, placeholder));
  // successUpload reads this placeholder url back from the attachment to move the cached files.
  attachment.setUrl(placeholder);
  // The upload sends an image decoded again from the JPEG bytes, not the image held in memory.
  auto upload = platform::Image::imageWithData(*full);
  // The uploader answers through successUpload or failUpload with this index; a negative index
  // means it refused at once.
  const int32_t index = SNSFileUploader::sharedUploader()->uploadImage(upload, 0, "", shared_from_this());
  request->uploadIndex = index;
  if (index < 0) {
    failRequest(request, false);
    return;
  }
  request->requestState = THMessageServiceRequest::kUploading;
}

void THMessageSendService::uploadVoice(const std::shared_ptr<THMessageServiceRequest>& request,
                                       THMessageAttachment& attachment) {
  auto clip = std::dynamic_pointer_cast<THSoundAttachment>(attachment.parsedAttachment);
  // The bytes come from the attachment first, then from the decoded clip; both the clip and some
  // bytes are required.
  std::optional<platform::Data> bytes = attachment.data() ? attachment.data() : clip ? clip->data : std::nullopt;
  if (!clip || !bytes) {
    // Without the clip there is nothing to upload: the message fails now, not at the background.
    failRequest(request, false);
    return;
  }
  // A fresh key names the cached clip and serves as its identifier until the upload returns a
  // server id.
  const std::string key = SNSUUID::UUID();
  clip->identifier = key;
  SLResourceManager::sharedManager()->cacheData(*bytes, key);
  attachment.setParamString(localVoiceRichval(THAccount::uin().value_or(""), clip->duration, key));
  attachment.setUrl(key);
  // The uploader gets whole seconds rounded up: 3.2 s becomes 4.
  const auto seconds = static_cast<int32_t>(std::ceil(clip->duration));
  const int32_t index = SNSFileUploader::sharedUploader()->uploadAudio(bytes, 1, seconds, shared_from_this());
  request->uploadIndex = index;
  if (index < 0) {
    failRequest(request, false);
    return;
  }
  request->requestState = THMessageServiceRequest::kUploading;
}

void THMessageSendService::successUpload(SNSFileUploader&, const std::shared_ptr<THUploadInfoResp>& result,
                                         int32_t uploadType, int64_t index) {
  // Indexes with no listed request (dropped already, for example at the background) are ignored.
  auto request = requestWithUploadIndex(index);
  if (!request || !request->message) return;
  // A stale owner only drops the request; the message and store are left untouched.
  if (!isCurrentOwner(*request)) {
    removeRequest(request);
    return;
  }
  request->requestState = THMessageServiceRequest::kUploaded;
  auto message = request->message;
  auto attachment = message->attachment();
  if (!attachment) {
    failRequest(request, true);
    return;
  }
  const std::string uin = THAccount::uin().value_or("");
  std::string richval;
  if (uploadType == SNSFileUploader::kTypeVoice) {
    // The decoded clip lives in memory only: an attachment read back from the store meanwhile has
    // none, and is decoded again from the local description written when the upload began.
    if (!std::dynamic_pointer_cast<THSoundAttachment>(attachment->parsedAttachment) &&
        !attachment->paramString().value_or("").empty())
      attachment->parsedAttachment = std::make_shared<THSoundAttachment>(*attachment);
    if (auto clip = std::dynamic_pointer_cast<THSoundAttachment>(attachment->parsedAttachment)) {
      auto sound = std::dynamic_pointer_cast<THUploadSoundInfoResp>(result);
      // A reply without a server id fails the message; that id becomes both the cache key and the
      // richval's "id".
      if (!sound || !sound->sId || sound->sId->empty()) {
        failRequest(request, true);
        return;
      }
      const std::string address = sound->sUrl.value_or("");
      Value item = Value::emptyDictionary();
      item.set("type", "audio");
      item.set("uin", uin);
      // The sent duration is whole seconds rounded up, for example 2.1 becomes 3.
      item.set("duration", static_cast<int64_t>(std::ceil(clip->duration)));
      item.set("url", address);
      item.set("id", *sound->sId);
      item.set("audioType", "amr");
      richval = sendServiceJson(Value(Value::Array{item}));
      auto cache = SLResourceManager::sharedManager();
      // The clip's bytes are cached again under the server id, taken from memory, from the
      // attachment or from the old key's cache entry. The old entry is then dropped, unless the
      // old key equals the id.
      std::optional<platform::Data> bytes = clip->data ? clip->data : attachment->data();
      if (!bytes && clip->identifier) bytes = cache->cachedDataWithUrl(*clip->identifier);
      if (bytes) cache->cacheData(*bytes, *sound->sId);
      if (clip->identifier && *clip->identifier != *sound->sId) cache->removeCachedResourceByUrl(*clip->identifier);
      clip->identifier = *sound->sId;
      clip->url = address;
      attachment->setUrl(address);
    } else {
      // With no clip to describe, the url is cleared and an empty array goes out as the richval.
      attachment->setUrl(std::string());
      richval = "[]";
    }
  } else {
    auto picture = std::dynamic_pointer_cast<THUploadPicInfoResp>(result);
    // An answer without an address fails the message.
    if (!picture || !picture->sUrl) {
      failRequest(request, true);
      return;
    }
    const std::string& address = *picture->sUrl;
    Value item = Value::emptyDictionary();
    item.set("type", "image");
    item.set("uin", uin);
    item.set("albumid", picture->sAlbumId.value_or(""));
    item.set("lloc", picture->sPhotoId.value_or(""));
    // Height and width go as strings, as in the local form.
    item.set("height", std::to_string(picture->iHeight));
    item.set("width", std::to_string(picture->iWidth));
    item.set("url", address);
    richval = sendServiceJson(Value(Value::Array{item}));
    // The cached files move from the placeholder to the uploaded address, read from the stored
    // attachment itself (the decoded form may be gone when the store handed back a fresh object),
    // so that a message the server then refuses finds its picture again for a resend.
    const std::string placeholder = attachment->url().value_or("");
    attachment->setUrl(address);
    auto cache = SLResourceManager::sharedManager();
    auto move = [&](const std::string& suffix) {
      const std::string from = placeholder + suffix, to = address + suffix;
      // Skipped when there is no placeholder or the address did not change. Otherwise, for
      // example, placeholder plus the full-size suffix is moved to address plus the same suffix,
      // and the old entry is removed.
      if (placeholder.empty() || from == to) return;
      auto bytes = cache->cachedDataWithUrl(from);
      if (!bytes) return;
      cache->cacheData(*bytes, to);
      cache->removeCachedResourceByUrl(from);
    };
    move(THImageAttachment::kFullSizeSuffix);
    move(THImageAttachment::kThumbnailSuffix);
    // The decoded form, when still attached, is pointed at the new cache addresses as well.
    if (auto parsed = std::dynamic_pointer_cast<THImageAttachment>(attachment->parsedAttachment)) {
      parsed->url = address + THImageAttachment::kFullSizeSuffix;
      parsed->thumbUrl = address + THImageAttachment::kThumbnailSuffix;
    }
  }
  // Replaces the local description, so a later resend takes the uploaded path in uploadPicture.
  attachment->setParamString(richval);
  // The uploaded address is stored before the send goes out: the file is on the server now, and a
  // message sent again after the app ended here goes out from that address, not uploaded twice.
  THMessageDataBase::sharedDataBase()->save();
  sendCommand(request, message->content().value_or(""), richval);
}

// Same owner check as successUpload; otherwise the message fails and the uploader's delegate is
// cleared.
void THMessageSendService::failUpload(SNSFileUploader&, const std::optional<SNSFileUploadError>&, int64_t index) {
  auto request = requestWithUploadIndex(index);
  if (!request || !request->message) return;
  if (!isCurrentOwner(*request)) {
    removeRequest(request);
    return;
  }
  failRequest(request, true);
}

bool THMessageSendService::isCurrentOwner(const THMessageServiceRequest& request) {
  return request.owner.isCurrent();
}

void THMessageSendService::sendCommand(const std::shared_ptr<THMessageServiceRequest>& request,
                                       const std::string& content, const std::string& richval) {
  Value params = Value::emptyDictionary();
  // Every parameter goes as a string. "index" lets the reply find this request, and "localid"
  // carries the client id the server keys on.
  params.set("type", std::to_string(request->message->type()));
  params.set("content", content);
  params.set("index", std::to_string(request->index));
  params.set("localid", request->message->clientIdentifier().value_or(""));
  params.set("luin", sendServicePartnerUin());
  params.set("richval", richval);
  // postRequestToURL reports whether the request was accepted; the reply arrives through
  // requestServiceResponseWithProtocol.
  if (SNSRequestService::sharedService()->postRequestToURL(cgiPathWithCgiName(kSendCgi), std::string(kCommand), params,
                                                           shared_from_this()))
    return;
  // Refused before it went out (no loader, a veto): the message fails now and can be resent.
  failRequest(request, false);
}

void THMessageSendService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                              const std::shared_ptr<SNSResponseProtocol>& protocol) {
  // Replies of other cgis reach this delegate too and are ignored, as are replies whose echoed
  // "index" is not a string.
  if (!protocol || protocol->url().value_or("") != cgiPathWithCgiName(kSendCgi)) return;
  const Value index = protocol->requestParam()["index"];
  if (!index.isString()) return;
  // The echoed string is read as a number: "7" finds the request with index 7.
  auto request = requestWithIndex(index.intValue());
  if (!request || !request->message) return;
  // Sent by an account or couple that is gone since: its message is in a store no longer open.
  if (!isCurrentOwner(*request)) {
    removeRequest(request);
    return;
  }
  // The reply's server time is applied only once the owner has been checked as current.
  correctServerTimeWithResponseProtocal(*protocol);
  auto message = request->message;
  THMessageServiceResponse response;
  response.messages = {message};
  auto db = THMessageDataBase::sharedDataBase();
  if (protocol->isSuccess()) {
    const Value json = protocol->jsonData();
    response.setSourceData(json);
    response.setTime(protocol->time());
    THMessageParser::parseSourceDataToSendResponse(json, response);
    // A refusal is not a delivery: the message fails and can be resent.
    message->setState(response.success() ? kTHMessageStateSent : kTHMessageStateFailed);
    db->save();
  } else {
    message->setState(kTHMessageStateFailed);
    db->save();
    // A transfer failure records the protocol's error code on the response after the store is
    // saved.
    response.setCode(protocol->errorCode());
  }
  // A score is taken only from a successful response and is stored in the data center under the
  // score key.
  if (response.success() && response.score) {
    THDataCenter::defaultDataCenter()->saveDataModel(std::static_pointer_cast<platform::ValueObject>(response.score),
                                                     THDataCenter::kScoreDataModelKey);
  }
  // Announced in every outcome; the request then goes.
  announce(message);
  removeRequest(request);
}

void THMessageSendService::failRequest(const std::shared_ptr<THMessageServiceRequest>& request,
                                       bool clearUploaderDelegate) {
  auto message = request->message;
  // The store is saved even when the request has no message; the announcement needs one.
  if (message) message->setState(kTHMessageStateFailed);
  THMessageDataBase::sharedDataBase()->save();
  // Only the upload callbacks pass true, which clears the shared uploader's delegate.
  if (clearUploaderDelegate) SNSFileUploader::sharedUploader()->setMUploadDelegate(nullptr);
  if (message) announce(message);
  removeRequest(request);
}

void THMessageSendService::announce(const std::shared_ptr<THMessage>& message) {
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kStateChangedNotification, Value(std::static_pointer_cast<platform::ValueObject>(message)));
}

void THMessageSendService::removeRequest(const std::shared_ptr<THMessageServiceRequest>& request) {
  // Erases every entry equal to this pointer; removing a request already gone changes nothing.
  requests_.erase(std::remove(requests_.begin(), requests_.end(), request), requests_.end());
}

void THMessageSendService::handleApplicationDidEnterBackground() {
  auto db = THMessageDataBase::sharedDataBase();
  // Fails every stored message still sending, whether or not this process made its request, and
  // saves without announcing. Dropping every request then makes late replies and upload answers
  // find nothing, so they are ignored.
  if (auto sending = db->messagesWithState(kTHMessageStateSending)) {
    for (const auto& m : *sending) m->setState(kTHMessageStateFailed);
  }
  db->save();
  requests_.clear();
}

void THMessageSendService::failAbandonedMessages() {
  auto db = THMessageDataBase::sharedDataBase();
  auto sending = db->messagesWithState(kTHMessageStateSending);
  if (!sending) return;
  bool changed = false;
  for (const auto& m : *sending) {
    // A message that a listed request still holds (matched by pointer) keeps its sending state.
    if (requestWithMessage(m)) continue;
    m->setState(kTHMessageStateFailed);
    changed = true;
  }
  if (changed) db->save();
}

void THMessageSendService::showAlert(const std::string& text) {
  // No delegate is given: the alert only shows the text with its single button.
  auto alert = std::make_shared<platform::AlertView>(kAlertTitle, text, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string(kAlertButton));
  alert->show();
}

bool THMessageSendService::resendMessage(const std::shared_ptr<THMessage>& message) {
  if (!message) return false;
  // Only a failed message may be resent; any other state gets an alert and false.
  if (message->state() != kTHMessageStateFailed) {
    showAlert(kNotFailedText);
    return false;
  }
  auto attachment = message->attachment();
  const int32_t kind = attachment ? attachment->type() : kTHAttachmentNone;
  std::optional<std::string> error;
  if (kind == kTHAttachmentPicture) {
    auto picture = std::dynamic_pointer_cast<THImageAttachment>(attachment->parsedAttachment);
    // Without a decoded picture, one is decoded from the stored attachment when it has a url. The
    // resend is refused unless an image results.
    if (!picture) {
      if (!attachment->url()) {
        error = kNoPictureUrlText;
      } else {
        picture = std::make_shared<THImageAttachment>(*attachment);
        attachment->parsedAttachment = picture;
      }
    }
    if (!picture || !picture->image) error = kNoPictureText;
  } else if (kind == kTHAttachmentVoice) {
    auto clip = std::dynamic_pointer_cast<THSoundAttachment>(attachment->parsedAttachment);
    if (!clip) {
      if (!attachment->url()) {
        error = kNoVoiceUrlText;
      } else {
        clip = std::make_shared<THSoundAttachment>(*attachment);
        attachment->parsedAttachment = clip;
      }
    }
    // A voice resend needs the clip's bytes in memory after decoding.
    if (!clip || !clip->data) error = kNoVoiceText;
  }
  if (error) {
    showAlert(*error);
    return false;
  }
  // sendMessage keeps the existing client id, and a picture whose upload had answered goes out
  // from its stored address without uploading again.
  sendMessage(message);
  return true;
}
