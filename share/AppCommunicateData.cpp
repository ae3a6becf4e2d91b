/*
 * Translates between request and response objects and the string-keyed record dictionary that
 * AppCommunicate puts on pasteboards. Writing starts with initCommonField, which resets the
 * dictionary and stamps the header fields. A Make* method then checks and adds the content, and
 * any failed check clears the dictionary through refuse. Reading starts in the constructor, which
 * keeps a dictionary only when it has a command, and the typed getters check the command number
 * and the same limits before building objects. Numbers are written as decimal strings, and where a
 * payload goes depends on the system version.
 */
#include "share/AppCommunicateData.h"

#include <string_view>

#include "platform/graphics/Image.h"
#include "share/GetMessageFromPYReq.h"
#include "share/GetMessageFromPYResp.h"
#include "share/LaunchFromPYReq.h"
#include "share/PYAppExtendObject.h"
#include "share/PYAuthInternal.h"
#include "share/PYEmoticonObject.h"
#include "share/PYFileObject.h"
#include "share/PYImageObject.h"
#include "share/PYMediaInternalMessage.h"
#include "share/PYMediaMessage.h"
#include "share/PYMusicObject.h"
#include "share/PYVideoObject.h"
#include "share/PYWebpageObject.h"
#include "share/ParleyApiUtil.h"
#include "share/SendAuthReq.h"
#include "share/SendAuthResp.h"
#include "share/SendMessageToPYReq.h"
#include "share/SendMessageToPYResp.h"
#include "share/ShowMessageFromPYReq.h"
#include "share/ShowMessageFromPYResp.h"

using platform::Data;
using platform::Value;

namespace {

// Limits are inclusive and measured with ParleyApiUtil::utf16Length: with a limit of 10, a length
// of 10 passes and 11 fails.
bool within(const std::string& text, size_t limit) {
  return ParleyApiUtil::utf16Length(text) <= limit;
}

// A media object in the record's terms.
struct Link {
  uint32_t type = 0;
  // Each media type fills only some of these and leaves the rest empty; for example, a webpage
  // sets only mainUrl.
  std::string mainUrl, lowBandUrl, dataUrl, lowBandDataUrl, extInfo, fileExt;
  // Holds the bytes of an image, file, app-extend or emoticon object, and stays empty for the
  // other types.
  Data payload;
};

// The first cast that matches decides the type. A null or unknown object fails every cast and
// yields nullopt, which MakeLinkObject refuses.
std::optional<Link> linkOf(const std::shared_ptr<PYMediaObject>& object) {
  Link l;
  if (auto image = std::dynamic_pointer_cast<PYImageObject>(object)) {
    l.type = AppCommunicateData::kObjectImage;
    l.mainUrl = image->imageUrl();
    l.payload = image->imageData();
  } else if (auto music = std::dynamic_pointer_cast<PYMusicObject>(object)) {
    l.type = AppCommunicateData::kObjectMusic;
    l.mainUrl = music->musicUrl();
    l.lowBandUrl = music->musicLowBandUrl();
    l.dataUrl = music->musicDataUrl();
    l.lowBandDataUrl = music->musicLowBandDataUrl();
  } else if (auto video = std::dynamic_pointer_cast<PYVideoObject>(object)) {
    l.type = AppCommunicateData::kObjectVideo;
    l.mainUrl = video->videoUrl();
    l.lowBandUrl = video->videoLowBandUrl();
  } else if (auto page = std::dynamic_pointer_cast<PYWebpageObject>(object)) {
    l.type = AppCommunicateData::kObjectWebpage;
    l.mainUrl = page->webpageUrl();
  } else if (auto file = std::dynamic_pointer_cast<PYFileObject>(object)) {
    l.type = AppCommunicateData::kObjectFile;
    l.fileExt = file->fileExtension();
    l.payload = file->fileData();
  } else if (auto ext = std::dynamic_pointer_cast<PYAppExtendObject>(object)) {
    l.type = AppCommunicateData::kObjectAppExtend;
    l.mainUrl = ext->url();
    l.extInfo = ext->extInfo();
    l.payload = ext->fileData();
  } else if (auto emoticon = std::dynamic_pointer_cast<PYEmoticonObject>(object)) {
    l.type = AppCommunicateData::kObjectEmoticon;
    l.payload = emoticon->emoticonData();
  } else {
    return std::nullopt;
  }
  return l;
}

// The media object of a type number, filled from the record's terms; null for another number.
std::shared_ptr<PYMediaObject> objectOf(const Link& l) {
  // The inverse of linkOf. Only the fields a type carries are copied back, so a music object gets
  // no payload even if the record held one.
  switch (l.type) {
    case AppCommunicateData::kObjectImage: {
      auto o = PYImageObject::object();
      o->setImageUrl(l.mainUrl);
      o->setImageData(l.payload);
      return o;
    }
    case AppCommunicateData::kObjectMusic: {
      auto o = PYMusicObject::object();
      o->setMusicUrl(l.mainUrl);
      o->setMusicLowBandUrl(l.lowBandUrl);
      o->setMusicDataUrl(l.dataUrl);
      o->setMusicLowBandDataUrl(l.lowBandDataUrl);
      return o;
    }
    case AppCommunicateData::kObjectVideo: {
      auto o = PYVideoObject::object();
      o->setVideoUrl(l.mainUrl);
      o->setVideoLowBandUrl(l.lowBandUrl);
      return o;
    }
    case AppCommunicateData::kObjectWebpage: {
      auto o = PYWebpageObject::object();
      o->setWebpageUrl(l.mainUrl);
      return o;
    }
    case AppCommunicateData::kObjectFile: {
      auto o = PYFileObject::object();
      o->setFileExtension(l.fileExt);
      o->setFileData(l.payload);
      return o;
    }
    case AppCommunicateData::kObjectAppExtend: {
      auto o = PYAppExtendObject::object();
      o->setUrl(l.mainUrl);
      o->setExtInfo(l.extInfo);
      o->setFileData(l.payload);
      return o;
    }
    case AppCommunicateData::kObjectEmoticon: {
      auto o = PYEmoticonObject::object();
      o->setEmoticonData(l.payload);
      return o;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// A non-dictionary, or a dictionary without "command", leaves every member at its default. Because
// command_ then matches none of the getters' checks, they all return null.
AppCommunicateData::AppCommunicateData(const Value& propertList) {
  if (!propertList.isDictionary()) return;
  const Value* command = propertList.find("command");
  if (!command) return;
  command_ = static_cast<uint32_t>(command->int64Value());
  dictionaryData_ = propertList;
  conversationAccount_ = stringFor("account").value_or("");
  // Only the exact string "1" counts as true; a missing key, a non-string or "0" gives false.
  returnFromApp_ = stringFor("returnFromApp") == std::optional<std::string>("1");
  openID_ = stringFor("openID").value_or("");
  sdkVer_ = stringFor("sdkver").value_or("");
  // result and scene are read with intValue and keep their defaults when the key is absent.
  if (const Value* result = propertList.find("result")) result_ = result->intValue();
  if (const Value* scene = propertList.find("scene")) scene_ = scene->intValue();
}

// A value of another kind reads as absent, just like a missing key.
std::optional<std::string> AppCommunicateData::stringFor(const char* key) const {
  const Value* v = dictionaryData_.find(key);
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

std::optional<Data> AppCommunicateData::dataFor(const char* key) const {
  const Value* v = dictionaryData_.find(key);
  if (!v || !v->isData()) return std::nullopt;
  return v->data();
}

void AppCommunicateData::set(const char* key, Value value) {
  dictionaryData_.set(key, std::move(value));
}

// An empty payload is not stored at all. On iOS 7 and later the payload goes inside the dictionary
// under "fileData", where AppCommunicate's iOS 7 read looks for it. On earlier systems it is held
// in fileData_ for the separate payload pasteboard.
void AppCommunicateData::putPayload(const Data& payload) {
  if (payload.empty()) return;
  if (ParleyApiUtil::isiOS7plus()) {
    set("fileData", payload);
  } else {
    fileData_ = payload;
  }
}

// Dropping the whole dictionary means a record refused halfway leaves nothing to store. Returning
// false lets each check end with return refuse().
bool AppCommunicateData::refuse() {
  dictionaryData_ = Value();
  return false;
}

// Must run before any Make* step because it replaces the dictionary. It stamps returnFromApp_,
// result_ and conversationAccount_ as they stand, so those must be set first. A result of -2, for
// example, is written as the string "-2".
void AppCommunicateData::initCommonField(uint32_t command) {
  command_ = command;
  dictionaryData_ = Value::emptyDictionary();
  set("command", std::to_string(command));
  set("returnFromApp", returnFromApp_ ? "1" : "0");
  set("result", std::to_string(result_));
  if (!conversationAccount_.empty()) set("account", conversationAccount_);
  set("sdkver", kSDKVersion);
}

// Builds a header-only record for responses that carry no content.
bool AppCommunicateData::MakeCommand(uint32_t command) {
  initCommonField(command);
  return true;
}

bool AppCommunicateData::MakeAuthRequest(const PYAuthInternal& auth) {
  // Scope is required and bounded, so an empty scope is refused. State is optional and is written
  // only when non-empty.
  if (auth.scope().empty() || !within(auth.scope(), kMaxScopeLength) || !within(auth.state(), kMaxStateLength))
    return refuse();
  set("scope", auth.scope());
  if (!auth.state().empty()) set("state", auth.state());
  return true;
}

bool AppCommunicateData::MakeAuthResp(const SendAuthResp& resp) {
  if (!within(resp.state(), kMaxStateLength)) return refuse();
  // An empty state is left out, and authResp reads a missing state back as empty.
  if (!resp.state().empty()) set("state", resp.state());
  return true;
}

bool AppCommunicateData::MakeTextMessage(const std::string& text) {
  // The text goes under "title" but uses the text limit, not the title limit; empty text is
  // refused.
  if (text.empty() || !within(text, kMaxTextLength)) return refuse();
  set("title", text);
  return true;
}

bool AppCommunicateData::MakeMediaMessage(const std::shared_ptr<PYMediaMessage>& message) {
  if (!message) return refuse();
  const Data& thumb = message->thumbData();
  // Every size check runs before anything is written.
  if (!within(message->title(), kMaxTitleLength) || !within(message->description(), kMaxDescriptionLength) ||
      thumb.size() > kMaxThumbDataSize || !within(message->mediaTagName(), kMaxMediaTagNameLength))
    return refuse();
  // A non-empty thumbnail must also decode as an image, so arbitrary bytes within the size limit
  // are still refused.
  if (!thumb.empty() && !platform::Image::imageWithData(thumb)) return refuse();
  if (!message->title().empty()) set("title", message->title());
  if (!message->description().empty()) set("description", message->description());
  if (!thumb.empty()) set("thumbData", thumb);
  if (!message->mediaTagName().empty()) set("mediaTagName", message->mediaTagName());
  // The message succeeds only if its media object does, so a null, unknown or empty object refuses
  // the whole message.
  return MakeLinkObject(message->mediaObject());
}

bool AppCommunicateData::MakeLinkObject(const std::shared_ptr<PYMediaObject>& object) {
  auto link = linkOf(object);
  if (!link) return refuse();
  // At least one of URL, payload or extInfo must be present; a video with only a low-band URL is
  // refused.
  if (link->mainUrl.empty() && link->payload.empty() && link->extInfo.empty()) return refuse();
  // All four URL slots share kMaxUrlLength, and empty ones pass.
  for (const std::string* url : {&link->mainUrl, &link->lowBandUrl, &link->dataUrl, &link->lowBandDataUrl}) {
    if (!within(*url, kMaxUrlLength)) return refuse();
  }
  if (!within(link->extInfo, kMaxExtInfoLength) || !within(link->fileExt, kMaxFileExtLength) ||
      link->payload.size() > kMaxFileDataSize)
    return refuse();
  set("objectType", std::to_string(link->type));
  if (!link->mainUrl.empty()) set("mediaUrl", link->mainUrl);
  if (!link->lowBandUrl.empty()) set("mediaLowBandUrl", link->lowBandUrl);
  if (!link->dataUrl.empty()) set("mediaDataUrl", link->dataUrl);
  if (!link->lowBandDataUrl.empty()) set("mediaLowBandDataUrl", link->lowBandDataUrl);
  if (!link->extInfo.empty()) set("extInfo", link->extInfo);
  if (!link->fileExt.empty()) set("fileExt", link->fileExt);
  putPayload(link->payload);
  return true;
}

bool AppCommunicateData::MakeMediaInternalMessage(const std::shared_ptr<PYMediaInternalMessage>& message) {
  if (!message) return false;
  // Starts a media record only when none exists, so it can add to a record already begun. It
  // copies fields without length checks and always writes objectType; mediaInternalMessage applies
  // the limits on reading.
  if (!dictionaryData_.isDictionary()) initCommonField(kCommandMediaMessage);
  const PYMediaInternalMessage& m = *message;
  if (!m.title().empty()) set("title", m.title());
  if (!m.description().empty()) set("description", m.description());
  if (!m.thumbData().empty()) set("thumbData", m.thumbData());
  set("objectType", std::to_string(m.objectType()));
  if (!m.mediaTagName().empty()) set("mediaTagName", m.mediaTagName());
  if (!m.mediaUrl().empty()) set("mediaUrl", m.mediaUrl());
  if (!m.mediaLowBandUrl().empty()) set("mediaLowBandUrl", m.mediaLowBandUrl());
  if (!m.mediaDataUrl().empty()) set("mediaDataUrl", m.mediaDataUrl());
  if (!m.mediaLowBandDataUrl().empty()) set("mediaLowBandDataUrl", m.mediaLowBandDataUrl());
  if (!m.extInfo().empty()) set("extInfo", m.extInfo());
  if (!m.fileExt().empty()) set("fileExt", m.fileExt());
  putPayload(m.fileData());
  return true;
}

std::shared_ptr<PYAuthInternal> AppCommunicateData::authRequest() const {
  // Each getter first checks command_, so a record of another kind yields null.
  if (command_ != kCommandAuthRequest) return nullptr;
  auto scope = stringFor("scope");
  std::string state = stringFor("state").value_or("");
  // A missing state reads as empty, but a missing or empty scope rejects the request.
  if (!scope || scope->empty() || !within(*scope, kMaxScopeLength) || !within(state, kMaxStateLength)) return nullptr;
  auto auth = std::make_shared<PYAuthInternal>();
  auth->setScope(*scope);
  auth->setState(state);
  return auth;
}

std::shared_ptr<SendAuthResp> AppCommunicateData::authResp() const {
  if (command_ != kCommandAuthResponse) return nullptr;
  std::string state = stringFor("state").value_or("");
  if (!within(state, kMaxStateLength)) return nullptr;
  auto resp = std::make_shared<SendAuthResp>();
  resp->setState(state);
  return resp;
}

std::optional<std::string> AppCommunicateData::textMessage() const {
  if (command_ != kCommandTextMessage) return std::nullopt;
  auto text = stringFor("title");
  // A missing title and a too-long title both give nullopt.
  if (!text || !within(*text, kMaxTextLength)) return std::nullopt;
  return text;
}

std::shared_ptr<PYMediaMessage> AppCommunicateData::mediaMessage() const {
  if (command_ != kCommandMediaMessage) return nullptr;
  const Value* type = dictionaryData_.find("objectType");
  if (!type) return nullptr;
  Link l;
  // objectType is read with int64Value, and a number objectOf does not know gives null below.
  l.type = static_cast<uint32_t>(type->int64Value());
  l.mainUrl = stringFor("mediaUrl").value_or("");
  l.lowBandUrl = stringFor("mediaLowBandUrl").value_or("");
  l.dataUrl = stringFor("mediaDataUrl").value_or("");
  l.lowBandDataUrl = stringFor("mediaLowBandDataUrl").value_or("");
  l.extInfo = stringFor("extInfo").value_or("");
  l.fileExt = stringFor("fileExt").value_or("");
  // The payload comes from fileData_, which the iOS 7 read fills from the record's "fileData" and
  // the earlier read fills from the payload board.
  l.payload = fileData_;
  auto object = objectOf(l);
  if (!object) return nullptr;
  auto message = PYMediaMessage::message();
  message->setTitle(stringFor("title").value_or(""));
  message->setDescription(stringFor("description").value_or(""));
  message->setThumbData(dataFor("thumbData").value_or(Data{}));
  message->setMediaTagName(stringFor("mediaTagName").value_or(""));
  message->setMediaObject(std::move(object));
  return message;
}

std::shared_ptr<PYMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const {
  // Unlike mediaMessage, this fills every field whatever the object type and then applies all
  // limits at once.
  if (command_ != kCommandMediaMessage) return nullptr;
  auto m = PYMediaInternalMessage::message();
  m->setTitle(stringFor("title").value_or(""));
  m->setDescription(stringFor("description").value_or(""));
  m->setThumbData(dataFor("thumbData").value_or(Data{}));
  m->setMediaTagName(stringFor("mediaTagName").value_or(""));
  m->setMediaUrl(stringFor("mediaUrl").value_or(""));
  m->setMediaLowBandUrl(stringFor("mediaLowBandUrl").value_or(""));
  m->setMediaDataUrl(stringFor("mediaDataUrl").value_or(""));
  m->setMediaLowBandDataUrl(stringFor("mediaLowBandDataUrl").value_or(""));
  m->setExtInfo(stringFor("extInfo").value_or(""));
  m->setFileExt(stringFor("fileExt").value_or(""));
  m->setFileData(fileData_);
  if (!within(m->title(), kMaxTitleLength) || !within(m->description(), kMaxDescriptionLength) ||
      m->thumbData().size() > kMaxThumbDataSize || !within(m->mediaTagName(), kMaxMediaTagNameLength) ||
      !within(m->mediaUrl(), kMaxUrlLength) || !within(m->mediaLowBandUrl(), kMaxUrlLength) ||
      !within(m->mediaDataUrl(), kMaxUrlLength) || !within(m->mediaLowBandDataUrl(), kMaxUrlLength) ||
      !within(m->extInfo(), kMaxExtInfoLength) || !within(m->fileExt(), kMaxFileExtLength) ||
      m->fileData().size() > kMaxFileDataSize)
    return nullptr;
  // Uses the same presence rule as MakeLinkObject.
  if (m->mediaUrl().empty() && m->fileData().empty() && m->extInfo().empty()) return nullptr;
  // objectType is optional here and stays at the message's default when absent.
  if (const Value* type = dictionaryData_.find("objectType"))
    m->setObjectType(static_cast<uint32_t>(type->int64Value()));
  return m;
}

bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& req) {
  // This overload passes no internal message, so a ShowMessageFromPYReq gets only the header.
  return ReqToData(req, nullptr);
}

bool AppCommunicateData::ReqToData(const std::shared_ptr<BaseReq>& req,
                                   const std::shared_ptr<PYMediaInternalMessage>& internal) {
  // The fields are copied into a PYAuthInternal so that MakeAuthRequest's checks apply.
  if (auto auth = std::dynamic_pointer_cast<SendAuthReq>(req)) {
    initCommonField(kCommandAuthRequest);
    PYAuthInternal fields;
    fields.setScope(auth->scope());
    fields.setState(auth->state());
    return MakeAuthRequest(fields);
  }
  if (auto share = std::dynamic_pointer_cast<SendMessageToPYReq>(req)) {
    bool written;
    // bText chooses between text and media. Scene and openID are added only after the content is
    // written, so a refused message leaves no record at all.
    if (share->bText()) {
      initCommonField(kCommandTextMessage);
      written = MakeTextMessage(share->text());
    } else {
      initCommonField(kCommandMediaMessage);
      written = MakeMediaMessage(share->message());
    }
    if (!written) return false;
    set("scene", std::to_string(share->scene()));
    if (!share->openID().empty()) set("openID", share->openID());
    return true;
  }
  if (std::dynamic_pointer_cast<GetMessageFromPYReq>(req)) {
    // This request and LaunchFromPYReq carry only the header and an optional openID.
    initCommonField(kCommandGetMessageRequest);
  } else if (std::dynamic_pointer_cast<ShowMessageFromPYReq>(req)) {
    initCommonField(kCommandMediaMessage);
    // The internal message, when given, fills the media fields. Its result is ignored because it
    // fails only for null.
    if (internal) MakeMediaInternalMessage(internal);
  } else if (std::dynamic_pointer_cast<LaunchFromPYReq>(req)) {
    initCommonField(kCommandLaunchRequest);
  } else {
    // An unknown request writes nothing and leaves the dictionary as it was.
    return false;
  }
  if (!req->openID().empty()) set("openID", req->openID());
  return true;
}

bool AppCommunicateData::RespToData(const std::shared_ptr<BaseResp>& resp) {
  if (auto auth = std::dynamic_pointer_cast<SendAuthResp>(resp)) {
    initCommonField(kCommandAuthResponse);
    return MakeAuthResp(*auth);
  }
  if (auto get = std::dynamic_pointer_cast<GetMessageFromPYResp>(resp)) {
    if (get->bText()) {
      initCommonField(kCommandTextMessage);
      return MakeTextMessage(get->text());
    }
    initCommonField(kCommandMediaMessage);
    return MakeMediaMessage(get->message());
  }
  // Show and send responses are header only.
  if (std::dynamic_pointer_cast<ShowMessageFromPYResp>(resp)) return MakeCommand(kCommandShowMessageResponse);
  if (std::dynamic_pointer_cast<SendMessageToPYResp>(resp)) return MakeCommand(kCommandSendMessageResponse);
  return false;
}

std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const {
  // Only three commands map to requests. openID_ is filled only by the constructor, so this serves
  // records read from a property list.
  switch (command_) {
    case kCommandGetMessageRequest: {
      auto req = std::make_shared<GetMessageFromPYReq>();
      req->setOpenID(openID_);
      return req;
    }
    case kCommandLaunchRequest: {
      auto req = std::make_shared<LaunchFromPYReq>();
      req->setOpenID(openID_);
      return req;
    }
    case kCommandMediaMessage: {
      auto message = mediaMessage();
      // A media record becomes a ShowMessageFromPYReq only when its object is an app-extend
      // object. Other types, or a message mediaMessage rejects, give null.
      if (!message || !std::dynamic_pointer_cast<PYAppExtendObject>(message->mediaObject())) return nullptr;
      auto req = std::make_shared<ShowMessageFromPYReq>();
      req->setOpenID(openID_);
      req->setMessage(std::move(message));
      return req;
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const {
  std::shared_ptr<BaseResp> resp;
  switch (command_) {
    case kCommandAuthResponse:
      resp = std::make_shared<SendAuthResp>();
      break;
    // Both share-answer and send-message-response records map to SendMessageToPYResp.
    case kCommandShareAnswer:
    case kCommandSendMessageResponse:
      resp = std::make_shared<SendMessageToPYResp>();
      break;
    default:
      return nullptr;
  }
  // The error code is result_ as the constructor read it from the "result" key.
  resp->setErrCode(result_);
  return resp;
}
