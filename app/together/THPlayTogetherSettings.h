#pragma once
// What the play-together screens trust, as settings with safe defaults:
// - web hosts: pages on these hosts (or under a ".domain" entry; an entry naming a port takes only
//   that port) get the couple's identity in their start URL and may use the script bridge;
// - network commands: the only commands a page's "requestkyn" may send under;
// - CGIs: the only CGIs a page's "requestkyn" may name (those of the play-together web apps, never
//   the chat, pairing, push, album, rights, anniversary or portrait ones);
// - app schemes: the schemes (besides http and https) an external entry may open;
// - package hosts: the only hosts offline packages are downloaded from.
// Pages and packages count only over https, or over http from this machine (127.0.0.1, ::1,
// localhost): on a plain-http path anyone on the way could change them.
// Main thread only.

#include <string>
#include <vector>

class THPlayTogetherSettings {
 public:
  static const std::vector<std::string>& defaultWebHosts();
  static const std::vector<std::string>& defaultNetworkCommands();
  static const std::vector<std::string>& defaultCgis();
  static const std::vector<std::string>& defaultAppSchemes();
  static const std::vector<std::string>& defaultPackageHosts();

  static const std::vector<std::string>& allowedWebHosts();
  static void setAllowedWebHosts(std::vector<std::string> hosts);
  static const std::vector<std::string>& allowedNetworkCommands();
  static void setAllowedNetworkCommands(std::vector<std::string> commands);
  static const std::vector<std::string>& allowedCgis();
  static void setAllowedCgis(std::vector<std::string> cgis);
  static bool isAllowedCgi(const std::string& cgi);
  static const std::vector<std::string>& allowedAppSchemes();
  static void setAllowedAppSchemes(std::vector<std::string> schemes);
  static const std::vector<std::string>& packageHosts();
  static void setPackageHosts(std::vector<std::string> hosts);

  // Every setting back to its default.
  static void resetForTesting();

  // An https URL (or an http one on this machine) on an allowed web host.
  static bool isAllowedWebURL(const std::string& url);
  // An https URL (or an http one on this machine) on a package host.
  static bool isPackageURL(const std::string& url);
  // A URL an external entry may open: http, https or an allowed app scheme.
  static bool isOpenableAppURL(const std::string& url);
};
