#pragma once
// The couple's anniversaries in the CGI backend ("twyn.cgireq.memoralday"): the list the app
// reads (also the main page's "memoralday"), and the anniversary reminder pushes (types 89-92)
// the server sends on the day's offsets, here on demand.

#include <cstdint>
#include <string>

#include "devserver/cgi/CgiCoupleWorld.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class KynDevServer;

// Result codes of the anniversary CGIs.
constexpr int32_t kCgiMemorialNotPaired = -61700;
constexpr int32_t kCgiMemorialBadRequest = -61705;
// The longest anniversary name kept (bytes), and the most reminders one anniversary has.
constexpr size_t kCgiMemorialMaxNameBytes = 256;
constexpr size_t kCgiMemorialMaxReminders = 3;

// {"festremind", "memos", "top", "recommend"} of the couple.
platform::Value memorialDayListFields(const CgiCoupleWorld::Couple& couple);
// One list item of an anniversary.
platform::Value memorialDayItem(const CgiCoupleWorld::MemorialDay& day);
// The bytes of one reminder push (an attribute set: "type", "alert", "ts", "data" {"id"}).
platform::Data memorialDayReminderPushBytes(int32_t type, uint64_t id, const std::string& alert);
// Sends a reminder push of the type (89-92) for the anniversary over the account's long
// connections; answers how many connections it went to.
size_t pushMemorialDayReminder(KynDevServer& server, uint64_t uin, int32_t type, uint64_t id,
                               const std::string& alert);
