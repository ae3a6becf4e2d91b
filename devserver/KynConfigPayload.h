#pragma once
// The server configuration map of the network service as the devserver hands it out (the
// "kyn.getconfig" reply's map, and the heartbeat reply's "conf_info_rsp"): key text -> value
// bytes. The service's own entries are attribute sets whose values are texts:
//   "KYNSettting"    setting name -> decimal text (or a comma list for "AccPort", "CdnPort")
//   "KYNServerList"  list name ("OptimumIP", "Speed4Test", "BackupServer", "BackupReportServer",
//                    "BackupPicReportServer") -> JSON text {"<any>": [{"ip","port","apn","remark"}]}
//   "WifiOptimalSer" "ip" -> address text, "port" -> decimal text
// Other keys (the app's own, such as "PhotoSvrList") carry whatever bytes the app expects.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

class KynConfigPayload {
 public:
  struct Server {
    std::string ip;
    int32_t port = 0;
    int32_t apn = 0;
    std::string remark;
  };

  KynConfigPayload& setting(const std::string& name, const std::string& text);
  // Stores the list as JSON text under the name.
  KynConfigPayload& serverList(const std::string& name, const std::vector<Server>& servers);
  // Stores any text under the list's name (malformed lists for tests).
  KynConfigPayload& serverListText(const std::string& name, const std::string& text);
  KynConfigPayload& wifiOptimalServer(const std::string& ip, const std::string& port);
  KynConfigPayload& entry(const std::string& key, platform::Data bytes);

  // The map; the three service entries are present only when something was put in them.
  std::map<std::string, platform::Data> map() const;

  // An encoded attribute set of texts.
  static platform::Data textAttributes(const std::map<std::string, std::string>& values);
  static std::string serverListJson(const std::vector<Server>& servers);

 private:
  std::map<std::string, std::string> settings_;
  std::map<std::string, std::string> serverLists_;
  std::map<std::string, std::string> wifi_;
  std::map<std::string, platform::Data> entries_;
};
