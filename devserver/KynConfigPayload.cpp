/*
 * Collects the network service's configuration through chainable setters and builds the key to
 * bytes map only when map() runs. Settings, server lists and the Wi-Fi server are held as name to
 * text maps, so calls made before map() still change its result. Server lists given as structs
 * become JSON text at once.
 */
#include "devserver/KynConfigPayload.h"

#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

KynConfigPayload& KynConfigPayload::setting(const std::string& name, const std::string& text) {
  settings_[name] = text;
  return *this;
}

// Each list name holds one text, so this call and serverListText replace each other's text for the
// same name.
KynConfigPayload& KynConfigPayload::serverList(const std::string& name, const std::vector<Server>& servers) {
  serverLists_[name] = serverListJson(servers);
  return *this;
}

KynConfigPayload& KynConfigPayload::serverListText(const std::string& name, const std::string& text) {
  serverLists_[name] = text;
  return *this;
}

KynConfigPayload& KynConfigPayload::wifiOptimalServer(const std::string& ip, const std::string& port) {
  wifi_["ip"] = ip;
  wifi_["port"] = port;
  return *this;
}

KynConfigPayload& KynConfigPayload::entry(const std::string& key, platform::Data bytes) {
  entries_[key] = std::move(bytes);
  return *this;
}

// Starts from the raw entries. If a key passed to entry() equals one of the three service keys,
// the service entry overwrites it whenever that service map is non-empty.
std::map<std::string, platform::Data> KynConfigPayload::map() const {
  std::map<std::string, platform::Data> out = entries_;
  if (!settings_.empty()) out["KYNSettting"] = textAttributes(settings_);
  if (!serverLists_.empty()) out["KYNServerList"] = textAttributes(serverLists_);
  if (!wifi_.empty()) out["WifiOptimalSer"] = textAttributes(wifi_);
  return out;
}

// Every name and text pair becomes one attribute, and the whole set is encoded into a single byte
// value.
platform::Data KynConfigPayload::textAttributes(const std::map<std::string, std::string>& values) {
  uvo::UniAttribute<> attributes;
  for (const auto& [name, text] : values) attributes.put(name, text);
  std::vector<char> bytes;
  attributes.encode(bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

// One server gives a root object whose "list" array holds a single object with ip, port, apn and
// remark. If writing the JSON fails, the text is "{}".
std::string KynConfigPayload::serverListJson(const std::vector<Server>& servers) {
  platform::Value list = platform::Value::emptyArray();
  for (const Server& s : servers) {
    platform::Value entry = platform::Value::emptyDictionary();
    entry.set("ip", s.ip);
    entry.set("port", s.port);
    entry.set("apn", s.apn);
    entry.set("remark", s.remark);
    list.push(entry);
  }
  platform::Value root = platform::Value::emptyDictionary();
  root.set("list", list);
  return platform::Json::write(root).value_or("{}");
}
