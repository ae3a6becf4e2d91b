/*
 * Keeps the SDK's runtime settings in one never-destroyed State, guarded by gMutex, which every
 * public accessor takes before touching it. The host list starts with the default upload address's
 * host and only grows, without duplicates, through setDefaultUploadURL and addUploadHost, until
 * resetForTesting restores every default. hostOfURL is the shared parser: it lower-cases, so hosts
 * are stored and compared lower-case. isUploadURLAllowed needs an exact match, not a suffix.
 */
#include "crashreport/util/AnalyticsSettings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {

struct State {
  std::string requestKey = AnalyticsSettings::kDefaultRequestKey;
  std::string replyKey = AnalyticsSettings::kDefaultReplyKey;
  std::string uploadURL = AnalyticsSettings::kDefaultUploadURL;
  std::vector<std::string> hosts{"analytics.twynhome.local"};
};

std::mutex gMutex;
// Returns the state without locking; callers must hold gMutex.
State& state() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<State> sHolder;
  State& s = *sHolder;
  return s;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string AnalyticsSettings::defaultRequestKey() {
  std::lock_guard lock(gMutex);
  return state().requestKey;
}

bool AnalyticsSettings::setDefaultRequestKey(const std::string& key) {
  if (key.size() < 8) return false;
  std::lock_guard lock(gMutex);
  state().requestKey = key;
  return true;
}

std::string AnalyticsSettings::defaultReplyKey() {
  std::lock_guard lock(gMutex);
  return state().replyKey;
}

bool AnalyticsSettings::setDefaultReplyKey(const std::string& key) {
  if (key.size() < 8) return false;
  std::lock_guard lock(gMutex);
  state().replyKey = key;
  return true;
}

std::string AnalyticsSettings::defaultUploadURL() {
  std::lock_guard lock(gMutex);
  return state().uploadURL;
}

bool AnalyticsSettings::setDefaultUploadURL(const std::string& url) {
  auto host = hostOfURL(url);
  if (!host) return false;
  std::lock_guard lock(gMutex);
  state().uploadURL = url;
  auto& hosts = state().hosts;
  // hostOfURL has already lower-cased the host, so it matches entries added through addUploadHost.
  if (std::find(hosts.begin(), hosts.end(), *host) == hosts.end()) hosts.push_back(*host);
  return true;
}

std::vector<std::string> AnalyticsSettings::uploadHosts() {
  std::lock_guard lock(gMutex);
  return state().hosts;
}

void AnalyticsSettings::addUploadHost(const std::string& host) {
  if (host.empty()) return;
  // Lower-cased to match what hostOfURL returns; an empty host is ignored above.
  std::string h = lower(host);
  std::lock_guard lock(gMutex);
  auto& hosts = state().hosts;
  if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
}

bool AnalyticsSettings::isUploadURLAllowed(const std::string& url) {
  auto host = hostOfURL(url);
  if (!host) return false;
  std::lock_guard lock(gMutex);
  const auto& hosts = state().hosts;
  return std::find(hosts.begin(), hosts.end(), *host) != hosts.end();
}

std::optional<std::string> AnalyticsSettings::hostOfURL(const std::string& url) {
  std::string text = lower(url);
  size_t start;
  if (text.rfind("http://", 0) == 0) {
    start = 7;
  } else if (text.rfind("https://", 0) == 0) {
    start = 8;
  } else {
    return std::nullopt;
  }
  size_t end = text.find_first_of("/?#", start);
  std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return host;
}

void AnalyticsSettings::resetForTesting() {
  std::lock_guard lock(gMutex);
  state() = State{};
}
