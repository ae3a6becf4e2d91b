/*
 * Serves the app's CGI requests against an in-memory couple world. handle() unwraps the THWA_Req_t
 * record, parses the HTTP text inside into a CgiRequest, takes the command and uin from the
 * packet, and passes it to dispatch(); act() enters dispatch() directly for requests built on the
 * server's side. dispatch() runs entirely under mutex_: it counts the request, checks login,
 * command, uin and opuin, then calls the handler. wrap() turns the reply into THWA_Rsp_t bytes.
 * Pushes that handlers queue in the world's outbox go out afterwards through sendOutbox(), which
 * calls the pusher outside the lock.
 */
#include "devserver/cgi/CgiBackend.h"

#include <algorithm>
#include <vector>

#include "Brio/UniAttribute.h"
#include "Brio/hxp/PUSHAPI.h"
#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"

namespace {

// Only targets starting with this prefix are accepted; whatever follows it is the CGI name.
constexpr const char* kCgiPrefix = "/v2/cgi-bin/";

// "a=1&b=2" into the map; false on a bad escape or too many pairs.
bool parseParams(std::string_view text, std::map<std::string, std::string>& into) {
  // Empty pairs are skipped, a pair without '=' gets an empty value, and a repeated name keeps its
  // last value: "a=1&&b&a=2" gives {a:"2", b:""}.
  size_t start = 0;
  // The `<=` reads the pair after the last '&'; `start = end + 1` passes the size once the final
  // pair is taken, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      // The limit counts names already in the map, and the query and the form body fill the same
      // map, so together they share the one limit.
      if (into.size() >= CgiBackend::kMaxParams) return false;
      size_t eq = pair.find('=');
      auto name = platform::URL::percentDecode(pair.substr(0, eq));
      auto value = platform::URL::percentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
      if (!name || !value) return false;
      into[*name] = *value;
    }
    start = end + 1;
  }
  return true;
}

// The request line, host line and body of the app's request text.
std::optional<CgiRequest> parseRequestText(std::string text) {
  // A single trailing NUL byte is dropped before the text is parsed.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  const size_t lineEnd = text.find("\r\n");
  const size_t headEnd = text.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return std::nullopt;
  const std::string line = text.substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  // The target is everything between the first and the last space, and the version after the last
  // space must be exactly "HTTP/1.1".
  const size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1 || line.compare(sp2 + 1, std::string::npos, "HTTP/1.1") != 0)
    return std::nullopt;
  CgiRequest request;
  request.method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string query;
  // The query is split off before the prefix test, so "?x" never becomes part of the CGI name.
  if (size_t q = target.find('?'); q != std::string::npos) {
    query = target.substr(q + 1);
    target.resize(q);
  }
  // rfind at position 0 is a starts-with test.
  if (target.rfind(kCgiPrefix, 0) != 0) return std::nullopt;
  request.cgi = target.substr(std::char_traits<char>::length(kCgiPrefix));
  if (request.cgi.empty() || !platform::URL::isSafePathComponent(request.cgi)) return std::nullopt;
  if (!parseParams(query, request.params)) return std::nullopt;
  if (request.method == "POST") {
    // The body starts after the blank line, and a trailing CRLF is stripped. It is parsed after
    // the query, so a body value replaces a query value of the same name.
    std::string body = text.substr(headEnd + 4);
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0) body.resize(body.size() - 2);
    if (!parseParams(body, request.params)) return std::nullopt;
  } else if (request.method != "GET") {
    return std::nullopt;
  }
  return request;
}

}  // namespace

std::optional<std::string> CgiRequest::param(const std::string& name) const {
  auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

CgiReply CgiReply::ok(platform::Value fields) {
  CgiReply reply;
  // A non-dictionary argument is replaced by an empty one. "code" is set afterwards, so it
  // overrides any "code" in the fields.
  reply.json = fields.isDictionary() ? std::move(fields) : platform::Value::emptyDictionary();
  reply.json.set("code", 0);
  return reply;
}

CgiReply CgiReply::error(int32_t code, const std::string& message) {
  CgiReply reply;
  reply.json.set("code", code);
  reply.json.set("message", message);
  return reply;
}

// Each feature file registers its handlers here. setHandler calls made later replace them by CGI
// name.
CgiBackend::CgiBackend(CgiCoupleWorld world) : world_(std::move(world)) {
  addHomeHandlers(*this);
  addPairHandlers(*this);
  addChatHandlers(*this);
  addMemorialDayHandlers(*this);
  addShareHandlers(*this);
  addAlbumHandlers(*this);
  addFavouriteHandlers(*this);
  addPokeHandlers(*this);
  addAppConfigHandlers(*this);
  addSettingHandlers(*this);
  addVoiceHandlers(*this);
  addEmojiHandlers(*this);
  addGameHandlers(*this);
  addPlayTogetherHandlers(*this);
  addPortraitHandlers(*this);
}

void CgiBackend::installIn(DevWorld& world) {
  // The lambdas capture this and the world or server by reference, so both must outlive the
  // installed handler and pusher.
  world.setBusinessHandler([this](const KynDevRequest& r) { return handle(r); });
  setPusher([&world](uint64_t uin, const platform::Data& message) { return world.push(uin, {message}); });
}

void CgiBackend::installIn(KynDevServer& server) {
  server.setBusinessHandler([this](const KynDevRequest& r) { return handle(r); });
  setPusher([&server](uint64_t uin, const platform::Data& message) { return server.pushMessages(uin, {message}); });
}

void CgiBackend::setPusher(Pusher pusher) {
  std::lock_guard lock(mutex_);
  pusher_ = std::move(pusher);
}

std::vector<CgiBackend::SentPush> CgiBackend::sentPushes() const {
  std::lock_guard lock(mutex_);
  return sentPushes_;
}

// "type" and "ts" are sent as decimal strings, "badge" is always "1", and "data" is the push data
// as JSON text, or "{}" if writing it fails.
platform::Data CgiBackend::pushMessage(const CgiCoupleWorld::OutgoingPush& push, int64_t ts) {
  UniAttribute attributes;
  UniAttribute::setInAttributes(platform::Value(std::to_string(push.type)), attributes, "type");
  UniAttribute::setInAttributes(platform::Value(push.alert), attributes, "alert");
  UniAttribute::setInAttributes(platform::Value(std::to_string(ts)), attributes, "ts");
  UniAttribute::setInAttributes(platform::Value("1"), attributes, "badge");
  UniAttribute::setInAttributes(platform::Value(platform::Json::write(push.data).value_or("{}")), attributes, "data");
  return attributes.attributeData();
}

void CgiBackend::sendOutbox() {
  // Swapping under the lock empties the world's outbox and hands its pushes to this call alone.
  std::vector<CgiCoupleWorld::OutgoingPush> outbox;
  Pusher pusher;
  std::vector<int64_t> stamps;
  {
    std::lock_guard lock(mutex_);
    outbox.swap(world_.outbox);
    pusher = pusher_;
    for (size_t i = 0; i < outbox.size(); ++i) {
      // Seconds since 1970, one apart at least, so equal pushes stay distinct.
      lastPushTs_ = std::max(static_cast<int64_t>(platform::Clock::wallTime()), lastPushTs_ + 1);
      stamps.push_back(lastPushTs_);
    }
  }
  // The pusher is called without mutex_ held, and the lock is taken again only to record each
  // push.
  for (size_t i = 0; i < outbox.size(); ++i) {
    const auto& push = outbox[i];
    // Without a pusher, a push reaches 0 connections but is still recorded.
    const size_t reached = pusher ? pusher(push.to, pushMessage(push, stamps[i])) : 0;
    TWYN_LOG_DEBUG("cgi push of type {} to {} reached {} connections", push.type, push.to, reached);
    std::lock_guard lock(mutex_);
    sentPushes_.push_back(SentPush{push.to, push.type, push.alert, push.data, reached});
    // The oldest record is dropped, keeping at most kMaxKeptPushes.
    if (sentPushes_.size() > kMaxKeptPushes) sentPushes_.erase(sentPushes_.begin());
  }
}

void CgiBackend::setHandler(const std::string& cgi, Handler handler, std::vector<std::string> commands) {
  std::lock_guard lock(mutex_);
  // An empty handler removes the CGI. Commands are kept only when a handler is added with a
  // non-empty list; otherwise any earlier declaration is erased.
  const bool adding = static_cast<bool>(handler);
  if (adding) {
    handlers_[cgi] = std::move(handler);
  } else {
    handlers_.erase(cgi);
  }
  if (adding && !commands.empty()) {
    declaredCommands_[cgi] = std::move(commands);
  } else {
    declaredCommands_.erase(cgi);
  }
}

void CgiBackend::setGzipThreshold(size_t bytes) {
  std::lock_guard lock(mutex_);
  gzipThreshold_ = bytes;
}

size_t CgiBackend::requestCount(const std::string& cgi) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(cgi);
  return it == counts_.end() ? 0 : it->second;
}

KynDevReply CgiBackend::handle(const KynDevRequest& packet) {
  // The size is checked before anything is decoded.
  if (packet.body.size() > kMaxRequestBytes) return wrap(CgiReply::error(kCodeBadRequest, "request too large"));
  auto record = THWA_Req_t::objectFromData(packet.body);
  if (!record) return wrap(CgiReply::error(kCodeBadRequest, "not a CGI request"));
  auto request = parseRequestText(std::string(record->sReqbuf.begin(), record->sReqbuf.end()));
  if (!request) return wrap(CgiReply::error(kCodeBadRequest, "bad request text"));
  // Command and uin come from the packet, never from the request text, so the text's parameters
  // cannot choose the caller.
  request->command = packet.command();
  request->uin = packet.accountUin;
  // Command, CGI and sizes only: the text carries the couple's own data.
  TWYN_LOG_DEBUG("cgi {} under {} from {} ({} bytes)", request->cgi, request->command, request->uin,
                 packet.body.size());
  // The reply is built before the pushes are sent, so the pusher runs after dispatch() has
  // released mutex_.
  KynDevReply reply = wrap(dispatch(*request, true));
  sendOutbox();
  return reply;
}

CgiReply CgiBackend::act(const CgiRequest& request) {
  // Requests built on the server's side never pass through parseParams, so the parameter limit is
  // enforced here.
  if (request.params.size() > kMaxParams) return CgiReply::error(kCodeBadRequest, "too many parameters");
  CgiReply reply = dispatch(request, false);
  sendOutbox();
  return reply;
}

std::optional<std::string> CgiBackend::networkCommandOf(const std::string& cgi) {
  // The table is built once, on first use. If a CGI were listed under two commands, emplace would
  // keep the first.
  static const std::map<std::string, std::string, std::less<>> kCommands = [] {
    const std::pair<const char*, std::vector<const char*>> areas[] = {
        {"twyn.cgireq.mainpage", {"twyn_app_mainpage"}},
        {"twyn.cgireq.setting",
         {"twyn_app_config", "twyn_app_picwall_set", "twyn_app_setting", "twyn_app_version", "twyn_applekey_set",
          "twyn_authority_get", "twyn_authority_set", "twyn_house_set"}},
        {"twyn.cgireq.relation",
         {"twyn_pair_invite", "twyn_pair_accept", "twyn_pair_byebye", "twyn_get_inviters_list", "twyn_lumofriends_list",
          "twyn_user_invite_set"}},
        {"twyn.cgireq.chat",
         {"twyn_chat_sendmsg", "twyn_chat_getmsg", "twyn_whisper_del", "twyn_earwordbox_write", "twyn_earwordbox_read",
          "twyn_get_pokeinfo"}},
        {"twyn.cgireq.voice", {"twyn_voiceurl_get"}},
        {"twyn.cgireq.share",
         {"twyn_share_comment_add", "twyn_share_comment_del", "twyn_share_getcomment", "twyn_share_respone_add",
          "twyn_share_write", "twyn_share_del", "twyn_share_getbyid", "twyn_share_getbyhouse"}},
        {"twyn.cgireq.photo", {"twyn_photo_pic_list_v2", "twyn_photo_pic_del"}},
        {"twyn.cgireq.head", {"twyn_recommend_head_list", "twyn_user_head_set"}},
        {"twyn.cgireq.suitemj", {"twyn_suitemj_store"}},
        {"twyn.cgireq.memoralday",
         {"twyn_memorialday_get_v3", "twyn_memorialday_get_detail", "twyn_memorialday_set_v2",
          "twyn_memoralday_custom_del", "twyn_reminder_set", "twyn_reminder_delete"}},
        {"twyn.cgireq.game0", {"twyn_game_list", "twyn_app_game_info", "twyn_game_update", "twyn_lovegame_move"}},
        {"twyn.cgireq.gamehm", {"twyn_hm_get", "twyn_hm_set", "twyn_hm_share"}},
        // Sent under the loader's default command.
        {"twyn.cgireq", {"twyn_share_mblo_and_kestrel", "twyn_log_upload"}},
    };
    std::map<std::string, std::string, std::less<>> table;
    for (const auto& [command, cgis] : areas)
      for (const char* cgi : cgis) table.emplace(cgi, command);
    return table;
  }();
  auto it = kCommands.find(cgi);
  if (it == kCommands.end()) return std::nullopt;
  return it->second;
}

CgiReply CgiBackend::dispatch(const CgiRequest& request, bool fromNetwork) {
  std::lock_guard lock(mutex_);
  // The count is taken before any check, so requestCount includes refused requests.
  ++counts_[request.cgi];
  if (request.uin == 0) return CgiReply::error(kCodeNotLoggedIn, "请先登录");
  if (fromNetwork) {
    // The built-in table is consulted first, so declared commands never change a built-in CGI's
    // command. A CGI with neither an entry nor a handler passes through and is answered "unknown
    // cgi" below.
    if (auto command = networkCommandOf(request.cgi)) {
      if (request.command != *command) return CgiReply::error(kCodeBadRequest, "wrong command");
    } else if (auto declared = declaredCommands_.find(request.cgi); declared != declaredCommands_.end()) {
      if (std::find(declared->second.begin(), declared->second.end(), request.command) == declared->second.end())
        return CgiReply::error(kCodeBadRequest, "wrong command");
    } else if (handlers_.contains(request.cgi)) {
      // A handler with no command of its own is not reachable from the network.
      return CgiReply::error(kCodeBadRequest, "no command for this cgi");
    }
  }
  // The caller's identity is the session's; a uin or opuin naming someone else is refused.
  if (auto uin = request.param("uin"); uin && *uin != std::to_string(request.uin)) {
    return CgiReply::error(kCodeForbidden, "uin does not match the session");
  }
  if (auto opuin = request.param("opuin")) {
    const CgiCoupleWorld::User* me = world_.user(request.uin);
    // Some CGIs name the caller itself as opuin, others the partner.
    const bool isPartner =
        *opuin == std::to_string(request.uin) || (me && me->partner && *opuin == std::to_string(me->partner));
    // Pairing CGIs name someone who is not the partner yet; they check opuin themselves.
    const bool pairing = request.cgi.rfind("twyn_pair_", 0) == 0 || request.cgi == "twyn_user_invite_set";
    if (!isPartner && !pairing) return CgiReply::error(kCodeForbidden, "opuin is not your partner");
  }
  auto it = handlers_.find(request.cgi);
  if (it == handlers_.end()) return CgiReply::error(kCodeUnknownCgi, "unknown cgi");
  // The handler runs with mutex_ held, and std::mutex is not recursive, so a handler must not call
  // any locking method of this backend.
  CgiReply reply = it->second(request, world_);
  // "ts" is added only when the handler did not set it. Refusals returned earlier in dispatch()
  // carry no "ts".
  if (reply.json.isDictionary() && !reply.json.contains("ts")) {
    reply.json.set("ts", static_cast<int64_t>(platform::Clock::wallTime()));
  }
  return reply;
}

KynDevReply CgiBackend::wrap(const CgiReply& reply) const {
  // A silent reply sends no bytes at all.
  if (reply.silent) {
    KynDevReply none;
    none.silent = true;
    return none;
  }
  platform::Data body =
      reply.rawBody ? *reply.rawBody : platform::dataFromString(platform::Json::write(reply.json).value_or("{}"));
  size_t threshold;
  {
    std::lock_guard lock(mutex_);
    // The threshold is copied under the lock because setGzipThreshold may change it from another
    // thread.
    threshold = gzipThreshold_;
  }
  // An explicit gzip choice wins. Otherwise, at the default threshold of 512, a 600-byte body is
  // gzipped and a 100-byte body is not.
  const bool gzip = reply.gzip.value_or(body.size() >= threshold);
  auto rsp = THWA_Rsp_t::object();
  rsp->cVersion = 0;
  rsp->iHttpCode = 200;
  rsp->cZip = gzip ? 1 : 0;
  if (gzip) {
    auto packed = platform::Compression::deflate(body, platform::CompressionFormat::kGzip);
    // If deflate fails, the uncompressed body is sent and cZip is reset to 0.
    rsp->sRspbuf = packed ? *packed : body;
    if (!packed) rsp->cZip = 0;
  } else {
    rsp->sRspbuf = std::move(body);
  }
  auto bytes = rsp->toData();
  // If encoding the record fails, the reply carries empty data.
  return KynDevReply::with(bytes.value_or(platform::Data{}));
}
