/*
 * Keeps the play-together allow-lists in one shared struct, each starting from its default list,
 * and answers URL and CGI checks against the current values. Each setter replaces a whole list,
 * and resetForTesting restores every default at once. Web and package URLs must parse with
 * platform::URL, be secure or loopback, and sit on a listed host. App URLs need only be HTTP or
 * use a listed scheme.
 */
#include "app/together/THPlayTogetherSettings.h"

#include <algorithm>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/URL.h"

namespace {

struct PlayTogetherSettingsValues {
  // Each member copies its default when the struct is built, so changing a setting never changes
  // the default lists.
  std::vector<std::string> webHosts = THPlayTogetherSettings::defaultWebHosts();
  std::vector<std::string> commands = THPlayTogetherSettings::defaultNetworkCommands();
  std::vector<std::string> cgis = THPlayTogetherSettings::defaultCgis();
  std::vector<std::string> schemes = THPlayTogetherSettings::defaultAppSchemes();
  std::vector<std::string> packageHosts = THPlayTogetherSettings::defaultPackageHosts();
};

PlayTogetherSettingsValues& playTogetherSettings() {
  // Built on the first call; every accessor and setter goes through this one instance.
  static platform::Immortal<PlayTogetherSettingsValues> values;
  return *values;
}

// Lowercases ASCII A to Z only and passes every other byte through unchanged, so the scheme
// comparison ignores ASCII case.
std::string playTogetherLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

const std::vector<std::string>& THPlayTogetherSettings::defaultWebHosts() {
  static const platform::Immortal<std::vector<std::string>> hosts(std::vector<std::string>{"game.twynhome.com"});
  return *hosts;
}

const std::vector<std::string>& THPlayTogetherSettings::defaultNetworkCommands() {
  static const platform::Immortal<std::vector<std::string>> commands(std::vector<std::string>{"twyn.cgireq.game0"});
  return *commands;
}

const std::vector<std::string>& THPlayTogetherSettings::defaultCgis() {
  // The web apps' moves; the app's own play-together CGIs are not the pages' to send.
  static const platform::Immortal<std::vector<std::string>> cgis(std::vector<std::string>{"twyn_lovegame_move"});
  return *cgis;
}

const std::vector<std::string>& THPlayTogetherSettings::defaultAppSchemes() {
  // No extra schemes by default, so isOpenableAppURL accepts only HTTP URLs until
  // setAllowedAppSchemes adds some.
  static const platform::Immortal<std::vector<std::string>> schemes(std::vector<std::string>{});
  return *schemes;
}

const std::vector<std::string>& THPlayTogetherSettings::defaultPackageHosts() {
  static const platform::Immortal<std::vector<std::string>> hosts(std::vector<std::string>{"game.twynhome.com"});
  return *hosts;
}

const std::vector<std::string>& THPlayTogetherSettings::allowedWebHosts() {
  return playTogetherSettings().webHosts;
}
void THPlayTogetherSettings::setAllowedWebHosts(std::vector<std::string> hosts) {
  playTogetherSettings().webHosts = std::move(hosts);
}
const std::vector<std::string>& THPlayTogetherSettings::allowedNetworkCommands() {
  return playTogetherSettings().commands;
}
void THPlayTogetherSettings::setAllowedNetworkCommands(std::vector<std::string> commands) {
  playTogetherSettings().commands = std::move(commands);
}
const std::vector<std::string>& THPlayTogetherSettings::allowedCgis() {
  return playTogetherSettings().cgis;
}
void THPlayTogetherSettings::setAllowedCgis(std::vector<std::string> cgis) {
  playTogetherSettings().cgis = std::move(cgis);
}
bool THPlayTogetherSettings::isAllowedCgi(const std::string& cgi) {
  const auto& cgis = allowedCgis();
  // An empty name is refused even if the list holds an empty string.
  return !cgi.empty() && std::find(cgis.begin(), cgis.end(), cgi) != cgis.end();
}
const std::vector<std::string>& THPlayTogetherSettings::allowedAppSchemes() {
  return playTogetherSettings().schemes;
}
void THPlayTogetherSettings::setAllowedAppSchemes(std::vector<std::string> schemes) {
  playTogetherSettings().schemes = std::move(schemes);
}
const std::vector<std::string>& THPlayTogetherSettings::packageHosts() {
  return playTogetherSettings().packageHosts;
}
void THPlayTogetherSettings::setPackageHosts(std::vector<std::string> hosts) {
  playTogetherSettings().packageHosts = std::move(hosts);
}

void THPlayTogetherSettings::resetForTesting() {
  // Assigning a fresh struct copies all five defaults again.
  playTogetherSettings() = PlayTogetherSettingsValues();
}

bool THPlayTogetherSettings::isAllowedWebURL(const std::string& url) {
  auto parsed = platform::URL::parse(url);
  // Fails for a URL that does not parse, one that is neither secure nor loopback, or one whose
  // host hostIsIn does not find in allowedWebHosts.
  return parsed && parsed->isSecureOrLoopback() && parsed->hostIsIn(allowedWebHosts());
}

bool THPlayTogetherSettings::isPackageURL(const std::string& url) {
  auto parsed = platform::URL::parse(url);
  return parsed && parsed->isSecureOrLoopback() && parsed->hostIsIn(packageHosts());
}

bool THPlayTogetherSettings::isOpenableAppURL(const std::string& url) {
  auto parsed = platform::URL::parse(url);
  if (!parsed) return false;
  // HTTP URLs pass without any host or scheme-list check.
  if (parsed->isHTTP()) return true;
  const std::string scheme = playTogetherLower(parsed->scheme());
  for (const auto& allowed : allowedAppSchemes())
    if (!allowed.empty() && playTogetherLower(allowed) == scheme) return true;
  return false;
}
