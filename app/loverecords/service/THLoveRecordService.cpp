/*
 * Sends love-record requests (write, delete, fetch by id, by time or by range, delete an album
 * picture) and stores the records their replies carry. Every request goes through send, which
 * either hands back the THLoveServiceCall so the caller can cancel it, or answers the block at
 * once with -404. The fill helper maps each reply element to an existing record by server id, then
 * by client id, or else to a new record, filling each record at most once per reply.
 * initialLoveRecordFromDic bounds each field and rebuilds the record's pictures from its richval
 * JSON. Change entries with optype 3 are grouped into '|'-joined id batches for the updater.
 */
#include "app/loverecords/service/THLoveRecordService.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/service/THLoveServiceCall.h"
#include "app/richtext/SNSEmojiUtil.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Utf8.h"

namespace {

using platform::Value;

// Lazily filled by sharedService and emptied by resetForTesting.
platform::Immortal<std::shared_ptr<THLoveRecordService>> gLoveRecordService;

// A string value of a reply (a number gives its decimal text); none for other kinds.
std::optional<std::string> loveRecordServiceString(const Value& v) {
  if (v.isString()) return v.string();
  // Only integral numbers become text: 42 gives "42", while 42.5, a boolean or a list gives none.
  if (v.isNumber() && v.isIntegral()) return std::to_string(v.int64Value());
  return std::nullopt;
}

std::optional<std::string> loveRecordServiceId(const Value& v) {
  return THLoveRecordService::replyId(v);
}

// "id" and "localid" of a record dictionary are texts: another kind counts as absent.
std::optional<std::string> loveRecordServiceTextId(const Value& v) {
  // Record dictionaries must carry their ids as text; a numeric id here counts as absent, although
  // replyId itself would accept it.
  if (!v.isString()) return std::nullopt;
  return THLoveRecordService::replyId(v);
}

// A finite number of seconds within the bound; none otherwise.
std::optional<int64_t> loveRecordServiceSeconds(const Value& v) {
  if (!v.isNumber()) return std::nullopt;
  const double d = v.doubleValue();
  // The bound applies to both signs, so negative times within it are kept. Values are truncated
  // toward zero: 12.9 gives 12 and -3.7 gives -3.
  if (!std::isfinite(d) || std::fabs(d) > THLoveRecordService::kMaxSeconds) return std::nullopt;
  return static_cast<int64_t>(std::trunc(d));
}

// "width", "height" and "emojitype": the integer value of a text (its leading digits), or of a number.
int32_t loveRecordServiceInt(const Value& v) {
  if (v.isNumber()) {
    const double d = v.doubleValue();
    if (!std::isfinite(d)) return 0;
    // The value is clamped before the cast, because casting a double outside the int32 range is
    // undefined; 1e12 gives INT32_MAX.
    return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
  }
  if (!v.isString()) return 0;
  const std::string& s = v.string();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  // Only one sign is read; for "  -12px" the spaces are skipped, the sign makes it negative, and
  // the digits stop at 'p', giving -12.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // The cap of 2^31 keeps n from overflowing however many digits follow, and lets "-2147483648"
    // reach INT32_MIN while "2147483648" clamps to INT32_MAX.
    n = std::min<int64_t>(n * 10 + (s[i] - '0'), 2147483648LL);
  }
  n = negative ? -n : n;
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

std::string loveRecordServiceBounded(std::string text, size_t bound) {
  return THLoveRecordService::boundedText(std::move(text), bound);
}

Value loveRecordServiceParams() {
  return THLoveRecordService::requestParams();
}

// Fills the store from a reply's record list, and answers how many records were made. Each
// element goes to the record holding its server id, else to the first record in the store's
// order holding its client id, else to a new record. A record is filled at most once per reply:
// an element repeating a server id already filled is dropped, one repeating a client id whose
// record is already filled gets a record of its own. Elements without a server id are dropped,
// or (with `keepWithoutId`) stored as new records. The lookups are two fetches in all.
int32_t loveRecordServiceFill(const Value& records, bool keepWithoutId) {
  // The first pass only gathers the ids, so that each kind of id needs a single batched store
  // lookup.
  if (!records.isArray()) return 0;
  auto db = THLoveRecordDataBase::sharedDataBase();
  const size_t count = std::min(records.size(), THLoveRecordService::kMaxRecordsPerReply);
  std::vector<std::string> ids, locals;
  for (size_t i = 0; i < count; ++i) {
    const Value& element = records.at(i);
    if (!element.isDictionary()) continue;
    if (auto id = loveRecordServiceTextId(element["id"]); id && !id->empty()) ids.push_back(*id);
    if (auto local = loveRecordServiceTextId(element["localid"]); local && !local->empty()) locals.push_back(*local);
  }
  // emplace keeps the first record met, in the store's order.
  std::unordered_map<std::string, std::shared_ptr<THLoveRecord>> byId, byLocal;
  // Records without an id are keyed under "", which find never looks up because it rejects empty
  // keys.
  for (auto& r : db->loveRecordsWithIdentifiers(ids)) byId.emplace(r->recordID().value_or(""), r);
  for (auto& r : db->loveRecordsWithLocalIDs(locals)) byLocal.emplace(r->localId().value_or(""), r);
  std::unordered_set<const THLoveRecord*> filled;
  // The key check matters because a record filled earlier in this reply may have taken a new id
  // while its old key still points to it; such an entry no longer matches and is ignored.
  auto find = [](const auto& map, const std::optional<std::string>& key, bool local) -> std::shared_ptr<THLoveRecord> {
    if (!key || key->empty()) return nullptr;
    auto found = map.find(*key);
    if (found == map.end() || found->second->isDeleted()) return nullptr;
    return (local ? found->second->localId() : found->second->recordID()) == key ? found->second : nullptr;
  };
  int32_t inserted = 0;
  for (size_t i = 0; i < count; ++i) {
    const Value& element = records.at(i);
    if (!element.isDictionary()) continue;
    const auto id = loveRecordServiceTextId(element["id"]);
    const bool hasId = id && !id->empty();
    if (!hasId && !keepWithoutId) continue;
    std::shared_ptr<THLoveRecord> target = find(byId, id, false);
    // A second element with a server id already filled in this reply is dropped. The local-id case
    // below instead falls through to a new record.
    if (target && filled.count(target.get())) continue;  // the same record twice in one reply
    if (!target) {
      target = find(byLocal, loveRecordServiceTextId(element["localid"]), true);
      if (target && filled.count(target.get())) target = nullptr;
    }
    if (!target) {
      target = db->newLoveRecord();
      if (!target) continue;
      // Only new records count toward the returned number; refilled ones do not.
      ++inserted;
    }
    THLoveRecordService::initialLoveRecordFromDic(target, element);
    filled.insert(target.get());
    // Records are registered under their ids after filling, so later elements of the same reply
    // find them; emplace keeps an earlier entry under the same key.
    if (auto v = target->recordID(); v && !v->empty()) byId.emplace(*v, target);
    if (auto v = target->localId(); v && !v->empty()) byLocal.emplace(*v, target);
  }
  return inserted;
}

// The record a removed or changed entry names: by server id, else by client id.
std::shared_ptr<THLoveRecord> loveRecordServiceEntryRecord(const Value& entry) {
  // An entry without a readable "id" names no record, even when its localid would match one.
  auto db = THLoveRecordDataBase::sharedDataBase();
  auto id = loveRecordServiceId(entry["id"]);
  if (!id) return nullptr;
  if (auto r = db->loveRecordWithIdentifier(*id)) return r;
  return db->loveRecordWithLocalID(loveRecordServiceId(entry["localid"]));
}

}  // namespace

std::optional<std::string> THLoveRecordService::replyId(const Value& v) {
  auto s = loveRecordServiceString(v);
  // Ids longer than kMaxIdBytes are refused whole rather than cut.
  if (!s || s->size() > kMaxIdBytes) return std::nullopt;
  return s;
}

std::string THLoveRecordService::boundedText(std::string text, size_t bound) {
  if (text.size() <= bound) return text;
  size_t cut = bound;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

// Every request carries plat "1"; when an account uin is known it is sent both as uin and as
// opuin, and otherwise both are left out.
Value THLoveRecordService::requestParams() {
  Value params = Value::emptyDictionary();
  params.set("plat", "1");
  if (auto uin = THAccount::uin()) {
    params.set("uin", *uin);
    params.set("opuin", *uin);
  }
  return params;
}

std::shared_ptr<THLoveRecordService> THLoveRecordService::sharedService() {
  if (!*gLoveRecordService) *gLoveRecordService = std::make_shared<THLoveRecordService>();
  return *gLoveRecordService;
}

void THLoveRecordService::resetForTesting() {
  gLoveRecordService->reset();
}

std::string THLoveRecordService::secondsText(double seconds) {
  if (!std::isfinite(seconds)) return "0";
  // Non-finite seconds give "0"; other values are clamped to the bound and truncated, so 12.9
  // gives "12".
  return fmt::format("{}", static_cast<int64_t>(std::trunc(std::clamp(seconds, -kMaxSeconds, kMaxSeconds))));
}

THLoveRecordService::Request THLoveRecordService::send(const char* cgi, const char* command, Value params,
                                                       Block block) {
  // The returned call is the Request handle: cancelRequest passes it back to the request service.
  auto call = std::make_shared<THLoveServiceCall<THLoveRecordService>>(shared_from_this(), cgi, block);
  auto requests = SNSRequestService::sharedService();
  if (!requests || !requests->requestToURL(cgiPathWithCgiName(cgi), std::string(command), "POST", params, call)) {
    // Nothing went out: the caller is answered at once, as for a failed transfer.
    auto response = std::make_shared<THLoveRecordServiceResponse>();
    response->setCode(kTransferFailedCode);
    if (block) block(response);
    return nullptr;
  }
  return call;
}

void THLoveRecordService::cancelRequest(const Request& request) {
  // A null handle, as send returns when nothing went out, is ignored.
  if (!request) return;
  if (auto requests = SNSRequestService::sharedService()) requests->cancelRequestWithDelegate(request);
}

THLoveRecordService::Request THLoveRecordService::addLoveRecordWithBlock(const std::shared_ptr<THLoveRecord>& record,
                                                                         const std::optional<Value>& imageInfoDics,
                                                                         Block block) {
  Value params = loveRecordServiceParams();
  if (record) {
    // Privacy 1 is sent as "1", and any other value, or none, as "3". A non-zero type is sent as
    // "600", and zero or none as "501". Without a record the same defaults are used.
    params.set("priv", record->priv().value_or(0) == 1 ? "1" : "3");
    params.set("type", record->type().value_or(0) != 0 ? "600" : "501");
    if (auto text = record->contentInfo()) {
      params.set("content", SNSEmojiUtil::tagStringWithTextString(SNSLumoEmojiUtil::codeStringWithEmojiString(*text)));
    }
    if (auto local = record->localId()) params.set("localid", *local);
  } else {
    params.set("priv", "3");
    params.set("type", "501");
  }
  // The picture list travels as JSON text; if it cannot be written, "[]" is sent.
  if (imageInfoDics) params.set("richval", platform::Json::write(*imageInfoDics).value_or("[]"));
  return send(kWriteCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::deleteLoveRecordWithBlock(const std::shared_ptr<THLoveRecord>& record, Block block) {
  // With no record, or a record without a server id, the delete goes out with no "id" at all.
  deleteLoveRecordWithID(record ? record->recordID() : std::nullopt, std::move(block));
}

void THLoveRecordService::deleteLoveRecordWithID(const std::optional<std::string>& recordID, Block block) {
  Value params = loveRecordServiceParams();
  if (recordID) params.set("id", *recordID);
  send(kDeleteCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::deleteLoveRecordImageWithAlbumID(const std::optional<std::string>& albumId,
                                                           const std::optional<std::string>& imageId, Block block) {
  Value params = loveRecordServiceParams();
  if (albumId) params.set("albumid", *albumId);
  if (imageId) params.set("lloclist", *imageId);
  send(kPictureDeleteCgi, kPhotoCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getRecordsWithIDs(const std::optional<std::string>& ids, Block block) {
  Value params = loveRecordServiceParams();
  // cmd "1" with a '|'-joined id list is the form refetchBatches produces.
  params.set("cmd", "1");
  if (ids) params.set("id", *ids);
  send(kGetByIdCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getRecordsWithRecordsAmountBaseIdsWithBlock(const std::optional<std::string>& rmlist,
                                                                      double time, int32_t amount, int32_t order,
                                                                      Block block) {
  Value params = loveRecordServiceParams();
  // cmd "2" asks for a number of records from one time on; rmlist, when given, is passed through
  // as the caller built it.
  params.set("cmd", "2");
  params.set("ts", secondsText(time));
  if (rmlist) params.set("rmlist", *rmlist);
  params.set("num", std::to_string(amount));
  params.set("order", std::to_string(order));
  send(kGetByHouseCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getLastestRecordsWithRecordsAmountBaseIdsWithBlock(const std::optional<std::string>& rmlist,
                                                                             double start, double end, int32_t amount,
                                                                             int32_t order, Block block) {
  Value params = loveRecordServiceParams();
  // cmd "3" asks for a time range, with begints and endts.
  params.set("cmd", "3");
  params.set("begints", secondsText(start));
  params.set("endts", secondsText(end));
  if (rmlist) params.set("rmlist", *rmlist);
  params.set("num", std::to_string(amount));
  params.set("order", std::to_string(order));
  send(kGetByHouseCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getRecordsWithTimeIntevalWithBlock(double start, double end, Block block) {
  Value params = loveRecordServiceParams();
  params.set("cmd", "3");
  params.set("tsbegin", secondsText(start));
  // An end of 0 leaves tsend out, so only the start is sent.
  if (end != 0) params.set("tsend", secondsText(end));
  send(kGetByHouseCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getRecordsWithRecordsAmountBaseTimeWithBlock(double time, int32_t amount, int32_t order,
                                                                       Block block) {
  Value params = loveRecordServiceParams();
  params.set("cmd", "2");
  params.set("ts", secondsText(time));
  params.set("num", std::to_string(amount));
  params.set("order", std::to_string(order));
  send(kGetByHouseCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::getRecordsWithRecordsAmountBaseIdWithBlock(const std::optional<std::string>& start,
                                                                     int32_t amount, int32_t order, Block block) {
  Value params = loveRecordServiceParams();
  params.set("cmd", "1");
  // cmd "1" on the house cgi pages from a record id; without one, no start is sent.
  if (start) params.set("start", *start);
  params.set("num", std::to_string(amount));
  params.set("order", std::to_string(order));
  send(kGetByHouseCgi, kShareCommand, std::move(params), std::move(block));
}

void THLoveRecordService::handleResponse(const std::string& cgi, const std::shared_ptr<SNSResponseProtocol>& protocol,
                                         Block block) {
  auto response = std::make_shared<THLoveRecordServiceResponse>();
  if (!protocol || !protocol->isSuccess()) {
    response->setCode(kTransferFailedCode);
  } else {
    correctServerTimeWithResponseProtocal(*protocol);
    const Value json = protocol->jsonData();
    response->setSourceData(json);
    response->setTime(protocol->time());
    // recordCount counts every element of "data", dictionaries or not, and only for house fetches
    // with code 0; other cgis leave it unset.
    if (response->code() == 0 && cgi == kGetByHouseCgi) {
      const Value& data = json["data"];
      response->recordCount = data.isArray() ? static_cast<int64_t>(data.size()) : 0;
    }
  }
  if (block) block(response);
}

std::string THLoveRecordService::cleanedText(std::string_view text) {
  static const platform::CharacterSet space = platform::CharacterSet::whitespaceAndNewlines();
  // One walk: keep every character but white space; white space other than U+0020 goes, and
  // plain spaces stay only between two kept characters (which trims both ends).
  std::string out;
  out.reserve(text.size());
  size_t pendingSpaces = 0;
  for (size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    // Example: "  a \n b  " gives "a  b". The leading spaces come before any kept character, the
    // newline is dropped without counting, the two spaces around it are kept, and the trailing
    // spaces are never flushed.
    const size_t n = platform::Utf8::decodeOne(text, at, cp);
    if (space.contains(cp)) {
      if (cp == U' ' && !out.empty()) ++pendingSpaces;
    } else {
      out.append(pendingSpaces, ' ');
      pendingSpaces = 0;
      out.append(text.substr(at, n));
    }
    at += n;
  }
  return out;
}

std::optional<std::string> THLoveRecordService::portraitUrlForUin(const std::string& uin) {
  // Only 1 to 20 decimal digits are accepted. The first placeholder gets value mod 4 plus one, so
  // uin "10005" gives 2; the uin fills the other two.
  if (uin.empty() || uin.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : uin) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');  // wraps only past 20 digits' worth; mod 4 is kept
  }
  return fmt::format(fmt::runtime(kPortraitUrlFormat), value % 4 + 1, uin, uin);
}

void THLoveRecordService::initialLoveRecordFromDic(const std::shared_ptr<THLoveRecord>& record, const Value& dic) {
  if (!record || !dic.isDictionary()) return;
  // The comment total may come as text or as a number. It passes the same finite, truncating bound
  // as seconds, and a value outside it leaves the count unchanged.
  const Value total = SNSConvertUtil::numberWithObject(dic["com_total"]);
  if (!total.isNull()) {
    if (auto n = loveRecordServiceSeconds(total)) record->setCommentNum(*n);
  }
  // Lists and dictionaries are not taken as content; a scalar is converted to text, cleaned and
  // then cut to kMaxTextBytes.
  if (const Value& content = dic["content"]; !content.isNull() && !content.isArray() && !content.isDictionary()) {
    if (auto text = SNSConvertUtil::stringWithObject(content))
      record->setContentInfo(loveRecordServiceBounded(cleanedText(*text), kMaxTextBytes));
  }
  if (auto id = loveRecordServiceTextId(dic["id"])) record->setRecordID(*id);
  if (auto local = loveRecordServiceTextId(dic["localid"])) record->setLocalId(*local);
  if (dic["nick"].isString()) record->setNickName(loveRecordServiceBounded(dic["nick"].string(), kMaxIdBytes * 4));
  if (auto seconds = loveRecordServiceSeconds(dic["time"]))
    record->setDate(platform::Date(static_cast<double>(*seconds)));
  if (auto uin = loveRecordServiceId(dic["uin"])) {
    record->setUin(*uin);
    record->setHeadUrl(portraitUrlForUin(*uin));
  }
  // Any number other than 1 makes the record non-private (0); a non-number leaves the privacy as
  // it was.
  if (dic["priv"].isNumber()) record->setPriv(dic["priv"].doubleValue() == 1.0 ? 1 : 0);

  auto db = THLoveRecordDataBase::sharedDataBase();
  // The stored images are deleted before richval is read, so they go even when richval is missing,
  // too long or not valid JSON.
  for (const auto& image : record->contentImages()) db->deleteImage(image);
  const Value& richval = dic["richval"];
  // The length is checked before parsing, so an oversized richval is never parsed.
  if (richval.isString() && richval.string().size() <= kMaxRichvalBytes) {
    auto parsed = platform::Json::parse(std::string_view(richval.string()));
    if (parsed && parsed->isArray()) {
      const size_t count = std::min(parsed->size(), kMaxPicturesPerRecord);
      for (size_t i = 0; i < count; ++i) {
        const Value& element = parsed->at(i);
        // Elements without a text url are skipped but still use up an index: if element 1 is
        // skipped, the images get indices 0 and 2.
        if (!element.isDictionary() || !element["url"].isString()) continue;
        auto image = db->newImageInfo();
        if (!image) continue;
        image->setImageUrl(loveRecordServiceBounded(element["url"].string(), kMaxTextBytes));
        image->setImageWidth(loveRecordServiceInt(element["width"]));
        image->setImageHeight(loveRecordServiceInt(element["height"]));
        if (auto album = loveRecordServiceId(element["albumid"])) image->setAlbumID(*album);
        if (auto photo = loveRecordServiceId(element["lloclist"])) image->setImageID(*photo);
        image->setImageIndex(static_cast<int64_t>(i));
        const bool emoji = element["type"].isString() && element["type"].string() == "emoji";
        image->setImageType(emoji ? THRecordImageInfoData::kImageTypeEmoji : THRecordImageInfoData::kImageTypePhoto);
        // emojitype may be a number or text, so both 2 and "2" mark a GIF; anything else,
        // including a missing value, is a still image.
        image->setEmojiType(loveRecordServiceInt(element["emojitype"]) == 2 ? THRecordImageInfoData::kEmojiTypeGif
                                                                            : THRecordImageInfoData::kEmojiTypeStill);
        record->addContentImagesObject(image);
      }
    }
  }
  // A filled record always counts as synced and not failed, whatever state it had before.
  record->setIfSync(1);
  record->setIfUploadFailed(0);
}

void THLoveRecordService::saveNewRecordList(const Value& list) {
  // A record the store already holds (by server id, or the unsent local one by client id) is
  // filled again rather than stored a second time.
  loveRecordServiceFill(list, true);
  // One save covers the whole fill.
  THLoveRecordDataBase::sharedDataBase()->save();
}

int32_t THLoveRecordService::updateLoveRecordInCoreData(const Value& records, const Value& syncArray,
                                                        const Value& modifyArray, bool ifSync) {
  auto size = [](const Value& v) { return v.isArray() ? v.size() : 0; };
  // Only when all three are empty or not lists does it return 0 without saving; with ifSync false
  // the sync and modify lists are ignored, yet still count here.
  if (size(records) == 0 && size(syncArray) == 0 && size(modifyArray) == 0) return 0;
  auto db = THLoveRecordDataBase::sharedDataBase();
  if (ifSync) {
    for (size_t i = 0; i < std::min(size(syncArray), kMaxSyncEntries); ++i) {
      const Value& entry = syncArray.at(i);
      if (!entry.isDictionary()) continue;
      // Entries of the sync list delete the record they name, looked up by server id and then by
      // client id.
      if (auto r = loveRecordServiceEntryRecord(entry)) db->deleteRecord(r);
    }
    for (size_t i = 0; i < std::min(size(modifyArray), kMaxSyncEntries); ++i) {
      const Value& entry = modifyArray.at(i);
      if (!entry.isDictionary()) continue;
      if (auto r = loveRecordServiceEntryRecord(entry)) {
        const double n = SNSConvertUtil::doubleFromValue(entry["cmtnum"], 0);
        // cmtnum is read with 0 as its default and clamped to 0 through 1e15; NaN or infinity
        // gives 0.
        r->setCommentNum(std::isfinite(n) ? static_cast<int64_t>(std::clamp(n, 0.0, 1e15)) : 0);
      }
    }
  }
  // Elements without a server id are dropped here; only saveNewRecordList keeps them.
  const int32_t inserted = loveRecordServiceFill(records, false);
  db->save();
  return inserted;
}

void THLoveRecordService::handleAddRecordResult(const std::shared_ptr<THLoveRecord>& record, const Value& dic) {
  if (!record || !dic.isDictionary()) return;
  // Only what the server assigns on a write is taken: id, uin with its portrait, nick and time.
  // Content and pictures stay as the local record has them.
  if (auto id = loveRecordServiceId(dic["id"])) record->setRecordID(*id);
  if (auto uin = loveRecordServiceId(dic["uin"])) {
    record->setUin(*uin);
    record->setHeadUrl(portraitUrlForUin(*uin));
  }
  if (dic["nick"].isString()) record->setNickName(dic["nick"].string());
  if (auto seconds = loveRecordServiceSeconds(dic["time"]))
    record->setDate(platform::Date(static_cast<double>(*seconds)));
  record->setIfSync(1);
  THLoveRecordDataBase::sharedDataBase()->save();
}

std::vector<std::string> THLoveRecordService::refetchBatches(const Value& modifyArray) {
  std::vector<std::string> batches;
  if (!modifyArray.isArray()) return batches;
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  const size_t count = std::min(modifyArray.size(), kMaxSyncEntries);
  for (size_t i = 0; i < count; ++i) {
    const Value& entry = modifyArray.at(i);
    // Only entries with optype 3 ask for a refetch; other optypes are ignored here.
    if (!entry.isDictionary() || SNSConvertUtil::intFromValue(entry["optype"], 0) != 3) continue;
    const std::string id = loveRecordServiceId(entry["id"]).value_or("");
    // Duplicates are dropped in first-seen order; an entry without a readable id adds "" once.
    if (!seen.insert(id).second) continue;
    ids.push_back(id);
  }
  // Ids are joined with '|' in groups of kBatchSize; with a size of 2, the ids a, b, c would give
  // "a|b" and "c".
  for (size_t i = 0; i < ids.size(); i += kBatchSize) {
    std::string batch;
    for (size_t j = i; j < std::min(ids.size(), i + kBatchSize); ++j) {
      if (j > i) batch += '|';
      batch += ids[j];
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

void THLoveRecordService::updateLocalRecordsByIDs(const Value& modifyArray) {
  // Each batch goes to the updater as one request for ids.
  for (auto& batch : refetchBatches(modifyArray)) THLoveRecordsUpdater::shareUpdater()->addUpdateBatchIDs(batch);
}

bool THLoveRecordService::ifIDAlreadyInArray(const std::string& id, const Value& array) {
  if (!array.isArray()) return false;
  for (size_t i = 0; i < array.size(); ++i) {
    // Matches a text id or an integral-number id by its decimal text; no length bound applies
    // here.
    if (array.at(i).isDictionary() && loveRecordServiceString(array.at(i)["id"]) == id) return true;
  }
  return false;
}
