/*
 * Keeps a process-wide registry that maps lower-cased URL schemes to named applications, plus a
 * running record of every URL opened. openURL finds the owner under the mutex, appends a record
 * entry, then posts delivery to the main run loop. There the handler is looked up again and its
 * answer is written back into the entry. recordBase_ lets a delivery find its entry after
 * clearOpenedURLs, and generation_ lets it drop itself after resetForTesting. registerApplication
 * keeps schemeOwners_ in step with each Application's scheme list, so unregistering frees exactly
 * the schemes an application holds.
 */
#include "platform/foundation/URLOpener.h"

#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

bool isSchemeStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSchemeChar(char c) {
  return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Checks the scheme grammar (a letter, then letters, digits, '+', '-', '.') and lower-cases ASCII
// letters, so "HTTP" and "http" reach the same owner; "1ab" or "a b" yield nullopt.
std::optional<std::string> normalizedScheme(const std::string& scheme) {
  if (scheme.empty() || !isSchemeStart(scheme.front())) return std::nullopt;
  std::string out;
  out.reserve(scheme.size());
  for (char c : scheme) {
    if (!isSchemeChar(c)) return std::nullopt;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace

URLOpener& URLOpener::shared() {
  static Immortal<URLOpener> opener;
  return *opener;
}

void URLOpener::resetForTesting() {
  URLOpener& o = shared();
  std::lock_guard lock(o.mutex_);
  o.applications_.clear();
  o.schemeOwners_.clear();
  // Advancing the base by the cleared count keeps absolute indexes growing, so a new entry never
  // takes the index of an earlier one.
  o.recordBase_ += o.opened_.size();
  o.opened_.clear();
  ++o.generation_;
}

std::optional<std::string> URLOpener::schemeOfURL(const std::string& url) {
  // Only the first ':' counts: "mailto:a:b" gives "mailto", while "/a:b" yields nullopt because
  // '/' is outside the scheme grammar.
  auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return normalizedScheme(url.substr(0, colon));
}

bool URLOpener::registerApplication(const std::string& application, const std::vector<std::string>& schemes,
                                    Handler handler) {
  if (application.empty()) return false;
  std::vector<std::string> normalized;
  // Every scheme is validated before the lock is taken, so one bad scheme rejects the whole call
  // with nothing changed.
  for (const std::string& s : schemes) {
    auto n = normalizedScheme(s);
    if (!n) return false;
    normalized.push_back(*n);
  }
  std::lock_guard lock(mutex_);
  // All conflicts are checked before any map is touched, keeping the call all-or-nothing; a scheme
  // already owned by this same application passes.
  for (const std::string& s : normalized) {
    auto owner = schemeOwners_.find(s);
    if (owner != schemeOwners_.end() && owner->second != application) return false;
  }
  auto old = applications_.find(application);
  // Re-registration drops the old schemes first, so any scheme missing from the new list becomes
  // free for others.
  if (old != applications_.end()) {
    for (const std::string& s : old->second.schemes) schemeOwners_.erase(s);
  }
  for (const std::string& s : normalized) schemeOwners_[s] = application;
  // The handler is shared so a delivery can keep calling it outside the lock even if
  // re-registration replaces it; an empty function is stored as null.
  applications_[application] =
      Application{normalized, handler ? std::make_shared<Handler>(std::move(handler)) : nullptr};
  return true;
}

void URLOpener::unregisterApplication(const std::string& application) {
  std::lock_guard lock(mutex_);
  auto it = applications_.find(application);
  if (it == applications_.end()) return;
  for (const std::string& s : it->second.schemes) schemeOwners_.erase(s);
  applications_.erase(it);
}

std::string URLOpener::applicationForScheme(const std::string& scheme) const {
  auto n = normalizedScheme(scheme);
  if (!n) return "";
  std::lock_guard lock(mutex_);
  auto it = schemeOwners_.find(*n);
  return it == schemeOwners_.end() ? "" : it->second;
}

bool URLOpener::canOpenURL(const std::string& url) const {
  auto scheme = schemeOfURL(url);
  if (!scheme) return false;
  std::lock_guard lock(mutex_);
  return schemeOwners_.count(*scheme) != 0;
}

bool URLOpener::openURL(const std::string& url, const std::string& sourceApplication) {
  auto scheme = schemeOfURL(url);
  std::string target;
  uint64_t index;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (scheme) {
      auto owner = schemeOwners_.find(*scheme);
      if (owner != schemeOwners_.end()) target = owner->second;
    }
    // The absolute position of the new entry: after 3 entries were cleared and 2 remain, the next
    // URL gets index 5.
    index = recordBase_ + opened_.size();
    opened_.push_back(OpenedURL{url, sourceApplication, target, std::nullopt});
    generation = generation_;
  }
  // The URL stays recorded even without a target, with targetApplication empty and handled left
  // unset.
  if (target.empty()) return false;
  // The handler is looked up when the URL arrives: an application unregistered meanwhile (or a
  // reset) gets nothing.
  RunLoop::main()->post([this, url, sourceApplication, target, index, generation] {
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return;
      auto app = applications_.find(target);
      if (app == applications_.end()) return;
      handler = app->second.handler;
    }
    // The handler runs without the mutex, so it may itself open URLs or register applications
    // without deadlocking on mutex_.
    bool handled = handler && *handler ? (*handler)(url, sourceApplication) : false;
    std::lock_guard lock(mutex_);
    // The answer is stored only if no reset happened and the entry was not cleared: with base 3
    // and index 5 it lands in opened_[2].
    if (generation == generation_ && index >= recordBase_ && index - recordBase_ < opened_.size())
      opened_[index - recordBase_].handled = handled;
  });
  return true;
}

std::vector<URLOpener::OpenedURL> URLOpener::openedURLs() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void URLOpener::clearOpenedURLs() {
  std::lock_guard lock(mutex_);
  recordBase_ += opened_.size();
  opened_.clear();
}

}  // namespace platform
