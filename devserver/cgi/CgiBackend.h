#pragma once
// The devserver's CGI backend behind the long connection: it unwraps the app's request record
// (THWA_Req_t) from a business request, reads the HTTP request text inside (CGI name from the
// path, parameters from the query or the form body), answers from a table of handlers by CGI name
// over a small stateful couple world, and wraps the JSON answer in THWA_Rsp_t (gzipped above a
// size). The caller is the account whose ticket opened the packet: a request without one is
// refused, and "uin" and "opuin" are checked against it (own uin, partner) instead of trusted.
// Each of the backend's CGIs is answered from the network only under its own network command
// (the one its client sends it under: "twyn_chat_getmsg" under "twyn.cgireq.chat", ...), so that a
// page allowed one command cannot reach the other features' CGIs through it; a CGI a test adds is
// answered from the network only under the command declared with its handler, and not at all
// without one.
//
// Handlers live one file per feature area (CgiHome.cpp, CgiPair.cpp, CgiChat.cpp, ...); later
// features add theirs with setHandler.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devserver/cgi/CgiCoupleWorld.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Value.h"

class DevWorld;

struct CgiRequest {
  std::string command;  // the network command it came under
  std::string cgi;      // "twyn_app_mainpage"
  std::string method;   // "GET" or "POST"
  std::map<std::string, std::string> params;
  uint64_t uin = 0;  // the authenticated caller

  std::optional<std::string> param(const std::string& name) const;
};

struct CgiReply {
  platform::Value json = platform::Value::emptyDictionary();
  // Bytes sent as they are instead of the JSON (a server that sends broken text).
  std::optional<platform::Data> rawBody;
  // Compression of this reply; by default above the backend's threshold.
  std::optional<bool> gzip;
  // No answer at all (a server that keeps silent).
  bool silent = false;

  static CgiReply ok(platform::Value fields = platform::Value::emptyDictionary());
  static CgiReply error(int32_t code, const std::string& message);
};

class CgiBackend {
 public:
  using Handler = std::function<CgiReply(const CgiRequest&, CgiCoupleWorld&)>;

  // Result codes of the backend itself.
  static constexpr int32_t kCodeNotLoggedIn = 1001;
  static constexpr int32_t kCodeBadRequest = 1002;
  static constexpr int32_t kCodeForbidden = 1003;
  static constexpr int32_t kCodeUnknownCgi = 1004;
  // Limits on what a request may carry.
  static constexpr size_t kMaxRequestBytes = 256 * 1024;
  static constexpr size_t kMaxParams = 128;
  // Replies of at least this many bytes go out gzipped.
  static constexpr size_t kDefaultGzipThreshold = 512;

  explicit CgiBackend(CgiCoupleWorld world = CgiCoupleWorld::standard());

  // Answers the world's business requests (and the long-connection server's).
  void installIn(DevWorld& world);
  void installIn(KynDevServer& server);

  KynDevReply handle(const KynDevRequest& request);
  // The network command a CGI of the backend is answered under (absent for CGIs it does not know:
  // a handler a test adds answers under the command declared with it).
  static std::optional<std::string> networkCommandOf(const std::string& cgi);
  // Answers a request made on the account's behalf from the server's side (the control channel's
  // "cgi"), checked as one from its app, and sends the pushes it causes.
  CgiReply act(const CgiRequest& request);
  // Replaces (or adds) the handler of a CGI. A CGI the backend does not know is answered from the
  // network only under the `commands` declared with its handler (e.g. the loader's default
  // "twyn.cgireq"), and without any only through act(); the backend's own CGIs keep their own
  // command whatever is declared.
  void setHandler(const std::string& cgi, Handler handler, std::vector<std::string> commands = {});
  void setGzipThreshold(size_t bytes);

  // Runs f on the world under the backend's lock.
  template <typename F>
  auto withWorld(F&& f) {
    std::lock_guard lock(mutex_);
    return f(world_);
  }

  // The requests the backend answered, by CGI name.
  size_t requestCount(const std::string& cgi) const;

  // ---- pushes to other accounts (the pairing answers) ----
  // Sends one push message (an attribute set: "type", "alert", "ts", "badge", "data") to the
  // account's open long connections; answers how many it reached. installIn sets it.
  using Pusher = std::function<size_t(uint64_t uin, const platform::Data& message)>;
  void setPusher(Pusher pusher);
  struct SentPush {
    uint64_t to = 0;
    int32_t type = 0;
    std::string alert;
    platform::Value data;
    size_t connections = 0;  // how many open connections of the account it reached
  };
  // The pushes sent, oldest first (at most kMaxKeptPushes).
  static constexpr size_t kMaxKeptPushes = 256;
  std::vector<SentPush> sentPushes() const;
  // The push message bytes the app's push channel reads.
  static platform::Data pushMessage(const CgiCoupleWorld::OutgoingPush& push, int64_t ts);

 private:
  // `fromNetwork`: the request came in a packet, under the packet's network command.
  CgiReply dispatch(const CgiRequest& request, bool fromNetwork);
  KynDevReply wrap(const CgiReply& reply) const;
  void sendOutbox();

  mutable std::mutex mutex_;
  CgiCoupleWorld world_;
  std::map<std::string, Handler> handlers_;
  // The commands declared with handlers of CGIs the backend does not know.
  std::map<std::string, std::vector<std::string>> declaredCommands_;
  std::map<std::string, size_t> counts_;
  size_t gzipThreshold_ = kDefaultGzipThreshold;
  Pusher pusher_;
  std::vector<SentPush> sentPushes_;
  int64_t lastPushTs_ = 0;
};

// The handler files.
void addHomeHandlers(CgiBackend& backend);
void addPairHandlers(CgiBackend& backend);
void addChatHandlers(CgiBackend& backend);
void addMemorialDayHandlers(CgiBackend& backend);
void addShareHandlers(CgiBackend& backend);
void addAlbumHandlers(CgiBackend& backend);
void addFavouriteHandlers(CgiBackend& backend);
void addPokeHandlers(CgiBackend& backend);
void addAppConfigHandlers(CgiBackend& backend);
void addSettingHandlers(CgiBackend& backend);
void addVoiceHandlers(CgiBackend& backend);
void addEmojiHandlers(CgiBackend& backend);
void addGameHandlers(CgiBackend& backend);
void addPlayTogetherHandlers(CgiBackend& backend);
void addPortraitHandlers(CgiBackend& backend);
