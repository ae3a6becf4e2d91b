// The couple's favourites box: "twyn_earwordbox_write" cmd "1" (POST: a chat message kept with its
// "content", "richval", "type", "author" — "0" the caller wrote it, "1" the partner — "localid"
// and "orgts"; answered with "newid"; the same "localid" is kept once) and cmd "2" (GET: the ids
// of "idlist", joined by "|", removed; "data"."retmap" answers each with its "srcid" and a
// "retcode", 0 when it is gone), and "twyn_earwordbox_read" cmd "3" (a page of "num" from
// "startindex", newest first by "ts", as "data"."earwords", with "syncdata", the ids removed
// lately, and "newnextts", the server's time). Scripted faults come from the world: refusals of
// the next requests, and ids whose next removal is refused.

#include <algorithm>
#include <cstdlib>

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

constexpr size_t kFavouritesMaxPage = 100;
constexpr size_t kFavouritesMaxContentBytes = 8 * 1024;
constexpr size_t kFavouritesMaxRichvalBytes = 16 * 1024;
constexpr size_t kFavouritesMaxIdBytes = 128;
constexpr size_t kFavouritesMaxRemovals = 100;
constexpr size_t kFavouritesKeptRemovals = 100;
constexpr int32_t kFavouritesNotRemoved = 1;

// A whole decimal number of at most 19 digits (a leading "-" allowed); nothing otherwise.
std::optional<int64_t> favouritesNumber(const std::string& text) {
  // Refuses empty text, text over 19 characters (the sign included), a lone "-", and any non-digit
  // such as "+5" or "1.0". "-42" gives -42.
  if (text.empty() || text.size() > 19) return std::nullopt;
  size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return std::strtoll(text.c_str(), nullptr, 10);
}

// A missing parameter and a malformed one both give nullopt, so a caller's value_or default covers
// both cases.
std::optional<int64_t> favouritesParam(const CgiRequest& request, const char* name) {
  auto text = request.param(name);
  return text ? favouritesNumber(*text) : std::nullopt;
}

// Each call uses up one refusal, writes the error into reply and returns true; once the count
// reaches 0 it returns false and leaves reply alone.
bool favouritesScriptedRefusal(CgiCoupleWorld& world, CgiReply& reply) {
  if (world.favouriteRefusalsNext <= 0) return false;
  --world.favouriteRefusalsNext;
  reply = CgiReply::error(world.favouriteRefusalCode, "favourites box busy");
  return true;
}

CgiReply favouritesAdd(const CgiRequest& request, CgiCoupleWorld& world, CgiCoupleWorld::Couple& couple) {
  // The method is checked before any parameter is read.
  if (request.method != "POST") return CgiReply::error(CgiBackend::kCodeBadRequest, "an add is a POST");
  CgiCoupleWorld::User* me = world.user(request.uin);
  const std::string content = request.param("content").value_or("");
  const std::string richval = request.param("richval").value_or("");
  const std::string localId = request.param("localid").value_or("");
  const std::string author = request.param("author").value_or("");
  // The size limits are checked before emptiness and are counted in bytes.
  if (content.size() > kFavouritesMaxContentBytes || richval.size() > kFavouritesMaxRichvalBytes ||
      localId.size() > kFavouritesMaxIdBytes) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "favourite too large");
  }
  if (content.empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty favourite");
  // "0" stores the caller as author and "1" stores the caller's partner.
  if (author != "0" && author != "1") return CgiReply::error(CgiBackend::kCodeBadRequest, "author is 0 or 1");
  // A missing or malformed type reads as 1; anything outside 0 to 1000 is refused.
  const auto type = favouritesParam(request, "type").value_or(1);
  if (type < 0 || type > 1000) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad type");
  const auto orgts = favouritesParam(request, "orgts");
  // orgts is required; a negative value is accepted.
  if (!orgts) return CgiReply::error(CgiBackend::kCodeBadRequest, "orgts is whole seconds");
  const CgiCoupleWorld::Favourite* kept = nullptr;
  // Deduplication by localId keeps the last matching entry. A repeated add answers with that
  // entry's id and ignores the new fields. An empty localId is never deduplicated.
  if (!localId.empty()) {
    for (const auto& f : couple.favourites) {
      if (f.localId == localId) kept = &f;
    }
  }
  if (!kept) {
    CgiCoupleWorld::Favourite f;
    // nextId is shared across the world, so favourite ids never equal ids that other kinds of
    // entries drew from it.
    f.id = world.nextId++;
    // favouritesWrite has already checked through coupleOf that the caller is paired, so me points
    // at the caller's account.
    f.author = author == "0" ? request.uin : me->partner;
    f.content = content;
    f.time = *orgts;
    f.type = static_cast<int32_t>(type);
    f.richval = richval;
    f.localId = localId;
    couple.favourites.push_back(std::move(f));
    // After the 1001st entry is pushed, the oldest is dropped so 1000 remain; back() is still the
    // new entry.
    if (couple.favourites.size() > CgiCoupleWorld::kMaxEntries) couple.favourites.erase(couple.favourites.begin());
    kept = &couple.favourites.back();
  }
  Value fields = Value::emptyDictionary();
  fields.set("data", Value::emptyDictionary());
  fields.set("newid", std::to_string(kept->id));
  return CgiReply::ok(fields);
}

CgiReply favouritesRemove(const CgiRequest& request, CgiCoupleWorld& world, CgiCoupleWorld::Couple& couple) {
  const std::string ids = request.param("idlist").value_or("");
  Value retmap = Value::emptyArray();
  size_t start = 0;
  size_t seen = 0;
  // Splitting on '|': "5||7|" yields "5", "" and "7" and then stops. The empty piece is skipped
  // and not counted.
  while (start < ids.size()) {
    size_t end = ids.find('|', start);
    if (end == std::string::npos) end = ids.size();
    const std::string srcid = ids.substr(start, end - start);
    start = end + 1;
    if (srcid.empty()) continue;
    // The 101st non-empty id refuses the whole request. Removals made earlier in this loop stay in
    // effect.
    if (++seen > kFavouritesMaxRemovals) return CgiReply::error(CgiBackend::kCodeBadRequest, "too many ids");
    Value entry = Value::emptyDictionary();
    entry.set("srcid", srcid.substr(0, kFavouritesMaxIdBytes));
    const auto id = favouritesNumber(srcid);
    int32_t code = 0;
    // Zero, negative and malformed ids get a bad-request code in their own entry, and the loop
    // goes on with the rest.
    if (!id || *id <= 0) {
      code = CgiBackend::kCodeBadRequest;
    } else if (world.favouriteRemovalsRefused.erase(static_cast<uint64_t>(*id))) {
      code = kFavouritesNotRemoved;
    } else {
      // An id the box does not hold (any more) is gone: confirmed.
      const auto removed = std::erase_if(couple.favourites, [&](const auto& f) { return f.id == static_cast<uint64_t>(*id); });
      // Only ids that were actually held are recorded for syncdata. That record keeps the latest
      // 100 and drops the oldest.
      if (removed) {
        couple.removedFavourites.push_back(static_cast<uint64_t>(*id));
        if (couple.removedFavourites.size() > kFavouritesKeptRemovals) {
          couple.removedFavourites.erase(couple.removedFavourites.begin());
        }
      }
    }
    entry.set("retcode", code);
    retmap.push(entry);
  }
  Value data = Value::emptyDictionary();
  data.set("retmap", retmap);
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}

// The pairing and cmd checks come before the scripted refusal, so an unpaired caller or a bad cmd
// never uses one up.
CgiReply favouritesWrite(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd != "1" && cmd != "2") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
  CgiReply refused;
  if (favouritesScriptedRefusal(world, refused)) return refused;
  return cmd == "1" ? favouritesAdd(request, world, *couple) : favouritesRemove(request, world, *couple);
}

CgiReply favouritesRead(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  // A missing cmd counts as "3".
  if (request.param("cmd").value_or("3") != "3") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
  const auto startIndex = favouritesParam(request, "startindex").value_or(0);
  // A malformed startindex or num falls back to 0 or 20, the same as a missing one.
  const auto num = favouritesParam(request, "num").value_or(20);
  if (startIndex < 0 || num < 0) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad page");
  CgiReply refused;
  // A refusal is used up only after the page has passed validation.
  if (favouritesScriptedRefusal(world, refused)) return refused;
  std::vector<const CgiCoupleWorld::Favourite*> order;
  order.reserve(couple->favourites.size());
  for (const auto& f : couple->favourites) order.push_back(&f);
  // Newest first by time; entries with the same time put the higher id first.
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    return a->time != b->time ? a->time > b->time : a->id > b->id;
  });
  Value earwords = Value::emptyArray();
  // num is capped at 100, and num 0 gives an empty page. A startindex past the end is clamped to
  // the size. For example, 5 favourites with startindex 3 and num 20 give the 4th and 5th.
  const size_t page = std::min<size_t>(static_cast<size_t>(num), kFavouritesMaxPage);
  for (size_t i = static_cast<size_t>(std::min<int64_t>(startIndex, static_cast<int64_t>(order.size())));
       i < order.size() && earwords.size() < page; ++i) {
    const auto& f = *order[i];
    Value item = Value::emptyDictionary();
    item.set("id", std::to_string(f.id));
    item.set("author", static_cast<int64_t>(f.author));
    item.set("type", f.type);
    item.set("ts", f.time);
    item.set("content", f.content);
    item.set("richval", f.richval);
    earwords.push(item);
  }
  // Every recorded removal is listed, oldest first, not only those since the caller's last read.
  Value syncdata = Value::emptyArray();
  for (uint64_t id : couple->removedFavourites) {
    Value entry = Value::emptyDictionary();
    entry.set("id", std::to_string(id));
    syncdata.push(entry);
  }
  Value data = Value::emptyDictionary();
  data.set("earwords", earwords);
  // total counts every favourite, not just the page.
  data.set("total", static_cast<int64_t>(order.size()));
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  fields.set("syncdata", syncdata);
  fields.set("newnextts", static_cast<int64_t>(platform::Clock::wallTime()));
  return CgiReply::ok(fields);
}

}  // namespace

void addFavouriteHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_earwordbox_write", favouritesWrite);
  backend.setHandler("twyn_earwordbox_read", favouritesRead);
}
