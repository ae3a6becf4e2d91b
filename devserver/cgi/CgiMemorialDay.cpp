// The anniversary CGIs: the couple's list, and adding one ("name", "date").

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

CgiReply detail(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  Value list = Value::emptyArray();
  for (const auto& d : couple->memorialDays) {
    Value item = Value::emptyDictionary();
    item.set("id", static_cast<int64_t>(d.id));
    item.set("name", d.name);
    item.set("date", d.date);
    list.push(item);
  }
  Value fields = Value::emptyDictionary();
  fields.set("list", list);
  return CgiReply::ok(fields);
}

CgiReply setDay(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  auto name = request.param("name");
  auto date = request.param("date");
  if (!name || !date || name->empty() || date->size() != 10) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad day");
  if (couple->memorialDays.size() >= CgiCoupleWorld::kMaxEntries) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "too many days");
  }
  couple->memorialDays.push_back({world.nextId++, *name, *date});
  Value fields = Value::emptyDictionary();
  fields.set("id", static_cast<int64_t>(couple->memorialDays.back().id));
  return CgiReply::ok(fields);
}

}  // namespace

void addMemorialDayHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_memorialday_get_detail", detail);
  backend.setHandler("twyn_reminder_set", setDay);
}
