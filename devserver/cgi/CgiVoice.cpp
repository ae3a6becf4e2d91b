// The voice CGI: the download addresses of voice clips by clip id ("idlist", ids joined by ","),
// answered as "idurl" entries {"id", "url"} in the order asked, unknown ids left out. Scripted
// faults from the world: an entry naming another id, or a refusal.

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

CgiReply voiceUrls(const CgiRequest& request, CgiCoupleWorld& world) {
  if (world.voiceRefusalsNext > 0) {
    --world.voiceRefusalsNext;
    return CgiReply::error(world.voiceRefusalCode, "voice refused");
  }
  auto idlist = request.param("idlist");
  if (!idlist || idlist->empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "no idlist");
  std::vector<std::string> ids;
  size_t start = 0;
  while (start <= idlist->size()) {
    const size_t comma = idlist->find(',', start);
    const size_t end = comma == std::string::npos ? idlist->size() : comma;
    if (end > start) ids.push_back(idlist->substr(start, end - start));
    if (ids.size() > CgiCoupleWorld::kMaxVoiceIds) return CgiReply::error(CgiBackend::kCodeBadRequest, "too many ids");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const bool mismatch = world.voiceMismatchesNext > 0;
  if (mismatch) --world.voiceMismatchesNext;
  Value list = Value::emptyArray();
  for (const auto& id : ids) {
    auto it = world.voiceClips.find(id);
    if (it == world.voiceClips.end()) continue;
    Value entry = Value::emptyDictionary();
    entry.set("id", mismatch ? id + "-other" : id);
    entry.set("url", it->second);
    list.push(entry);
  }
  Value fields = Value::emptyDictionary();
  fields.set("idurl", list);
  return CgiReply::ok(fields);
}

}  // namespace

void addVoiceHandlers(CgiBackend& backend) { backend.setHandler("twyn_voiceurl_get", voiceUrls); }
