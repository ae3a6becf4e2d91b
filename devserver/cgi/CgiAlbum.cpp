// The album CGIs: the couple's home picture ("twyn_app_picwall_set": "cmd" 0 sets "picurl",
// "cmd" 1 removes it) and the shared album ("twyn_photo_pic_list_v2": a page by "start" and "num",
// newest first, ties by url; "twyn_photo_pic_del": the photos of "lloclist"). The couple is the
// authenticated caller's.

#include <algorithm>
#include <charconv>

#include "devserver/cgi/CgiAlbum.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/URL.h"

namespace {

// The longest picture URL kept.
constexpr size_t kMaxUrlBytes = 2048;
// The largest page the album listing gives, and the most ids one delete takes.
constexpr int64_t kMaxAlbumPage = 100;
// A longer list is refused rather than cut short.
constexpr size_t kMaxDeleteIds = 64;
// The album's refusal of a delete naming no photo of it.
constexpr int32_t kCodeNoSuchPhoto = 1101;

// cmd "1" clears the picture; cmd "0" without picurl leaves it unchanged and still succeeds; a
// missing or other cmd is a bad request.
CgiReply picwallSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const std::string cmd = request.param("cmd").value_or("");
  if (cmd == "1") {
    couple->homePicture.clear();
    return CgiReply::ok();
  }
  if (cmd != "0") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad cmd");
  if (auto url = request.param("picurl")) {
    auto parsed = platform::URL::parse(*url);
    // The URL must fit kMaxUrlBytes, parse, and pass URL::isHTTP.
    if (url->size() > kMaxUrlBytes || !parsed || !parsed->isHTTP()) {
      return CgiReply::error(CgiBackend::kCodeBadRequest, "bad picture url");
    }
    couple->homePicture = *url;
  }
  return CgiReply::ok();
}

// A whole non-negative decimal number of at most 18 digits.
std::optional<int64_t> cgiAlbumNumber(const std::optional<std::string>& text) {
  // 18 digits stay below the int64_t maximum, so from_chars cannot overflow; it accepts a leading
  // '-', which the v < 0 check turns away, while "+5", " 5" and "5x" fail the parse or the end
  // check.
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size() || v < 0) return std::nullopt;
  return v;
}

// Without a stored id, the album id derives from the uin passed in, such as "album-1001".
std::string cgiAlbumIdOf(const CgiCoupleWorld::Couple& couple, uint64_t uin) {
  return couple.albumId.empty() ? "album-" + std::to_string(uin) : couple.albumId;
}

CgiReply albumList(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const auto start = cgiAlbumNumber(request.param("start"));
  const auto num = cgiAlbumNumber(request.param("num"));
  if (!start || !num) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad start or num");
  std::vector<const CgiCoupleWorld::AlbumPhoto*> sorted;
  sorted.reserve(couple->album.size());
  for (const auto& p : couple->album) sorted.push_back(&p);
  // Newest first; equal upload times go by url ascending, so pages stay stable between calls.
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    if (a->uploadTime != b->uploadTime) return a->uploadTime > b->uploadTime;
    return a->url < b->url;
  });
  platform::Value photos = platform::Value::emptyArray();
  // With 5 photos, start 3 and num 10 give first 3 and last min(5, 13) = 5, so two photos; a start
  // past the end gives an empty page while total still reports 5, and num is capped at
  // kMaxAlbumPage.
  const size_t first = static_cast<size_t>(std::min<int64_t>(*start, static_cast<int64_t>(sorted.size())));
  const size_t last = std::min(sorted.size(), first + static_cast<size_t>(std::min(*num, kMaxAlbumPage)));
  for (size_t i = first; i < last; ++i) {
    platform::Value item = platform::Value::emptyDictionary();
    item.set("url", sorted[i]->url);
    item.set("desc", sorted[i]->desc);
    item.set("uploadtime", sorted[i]->uploadTime);
    item.set("lloc", static_cast<int64_t>(sorted[i]->lloc));
    photos.push(std::move(item));
  }
  platform::Value album = platform::Value::emptyDictionary();
  album.set("albumid", cgiAlbumIdOf(*couple, request.uin));
  album.set("total", static_cast<int64_t>(sorted.size()));
  platform::Value data = platform::Value::emptyDictionary();
  data.set("album", album);
  data.set("photos", photos);
  platform::Value fields = platform::Value::emptyDictionary();
  fields.set("data", data);
  return CgiReply::ok(fields);
}

CgiReply albumDelete(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  // A missing or empty albumid skips the check.
  const auto albumId = request.param("albumid");
  if (albumId && !albumId->empty() && *albumId != cgiAlbumIdOf(*couple, request.uin))
    return CgiReply::error(CgiBackend::kCodeForbidden, "not the couple's album");
  const std::string list = request.param("lloclist").value_or("");
  std::vector<uint64_t> ids;
  size_t from = 0;
  // Splits on commas, one id per piece: "3,5" gives ids 3 and 5. The <= passes a final empty piece
  // to parsing, so an empty list or a trailing comma ("3,") fails as bad lloclist.
  while (from <= list.size()) {
    const size_t comma = std::min(list.find(',', from), list.size());
    const auto id = cgiAlbumNumber(list.substr(from, comma - from));
    // The 65th id fails here, because the size check runs before the push.
    if (!id || ids.size() >= kMaxDeleteIds) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad lloclist");
    ids.push_back(static_cast<uint64_t>(*id));
    from = comma + 1;
  }
  // Every id is checked before anything is removed, so one unknown id leaves the album unchanged;
  // a repeated id passes.
  for (uint64_t id : ids) {
    if (std::none_of(couple->album.begin(), couple->album.end(), [&](const auto& p) { return p.lloc == id; }))
      return CgiReply::error(kCodeNoSuchPhoto, "no such photo");
  }
  std::erase_if(couple->album,
                [&](const auto& p) { return std::find(ids.begin(), ids.end(), p.lloc) != ids.end(); });
  return CgiReply::ok();
}

}  // namespace

// Registers the three CGIs under their command names.
void addAlbumHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_app_picwall_set", picwallSet);
  backend.setHandler("twyn_photo_pic_list_v2", albumList);
  backend.setHandler("twyn_photo_pic_del", albumDelete);
}

// Seeds up to kMaxPhotos photos into the caller's couple, with ids from world.nextId and upload
// times firstUploadTime, +1, and so on, so the last seeded photo lists first. Each photo's url is
// a base to which the resources server adds "800" (large) and "200" (small) images, and both
// partners' head URLs point at the portrait. Returns 0 and stores nothing when the uin is unpaired
// or unknown.
size_t CgiAlbumSeed::seed(CgiBackend& backend, HttpResourceServer& resources, uint64_t uin, size_t count,
                          int64_t firstUploadTime, const platform::Data& large, const platform::Data& small,
                          const platform::Data& portrait) {
  count = std::min(count, kMaxPhotos);
  std::vector<std::string> bases;
  std::pair<uint64_t, uint64_t> couple{0, 0};
  const size_t added = backend.withWorld([&](CgiCoupleWorld& world) -> size_t {
    CgiCoupleWorld::Couple* album = world.coupleOf(uin);
    CgiCoupleWorld::User* user = world.user(uin);
    if (!album || !user) return 0;
    couple = {uin, user->partner};
    for (size_t i = 0; i < count; ++i) {
      const uint64_t lloc = world.nextId++;
      const std::string base = resources.urlFor("/album/" + std::to_string(lloc) + "_");
      album->album.push_back({lloc, base, "照片 " + std::to_string(lloc), firstUploadTime + static_cast<int64_t>(i)});
      bases.push_back("/album/" + std::to_string(lloc) + "_");
    }
    for (uint64_t who : {couple.first, couple.second}) {
      if (CgiCoupleWorld::User* u = world.user(who)) u->headUrl = resources.urlFor("/head/" + std::to_string(who) + ".png");
    }
    return count;
  });
  // Images are stored after withWorld returns, from the bases gathered inside it.
  for (const auto& base : bases) {
    resources.put(base + "800", large, "image/png");
    resources.put(base + "200", small, "image/png");
  }
  if (added) {
    // A zero partner id gets no portrait.
    for (uint64_t who : {couple.first, couple.second}) {
      if (who) resources.put("/head/" + std::to_string(who) + ".png", portrait, "image/png");
    }
  }
  return added;
}
