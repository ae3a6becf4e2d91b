/*
 * Keeps settings in a mutex-guarded dictionary Value, loaded once from a property-list file and
 * written back as a binary property list. Each change bumps generation_ and calls changed(), which
 * schedules at most one background synchronize. That save holds only a weak pointer, so a pending
 * save never keeps the object alive. synchronize() runs one save at a time under saveMutex_: it
 * snapshots the values under mutex_, writes the file outside that lock, then records the saved
 * generation. The standard instance is created lazily in the sandbox's Library/Preferences folder
 * and kept in a never-destroyed holder; resetForTesting detaches it and marks it closed.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace {

std::mutex gStandardMutex;
// Never destroyed: threads may still use it while the process exits.
constinit Immortal<std::shared_ptr<UserDefaults>> gStandardHolder;
constinit std::shared_ptr<UserDefaults>& gStandard = *gStandardHolder;

// Recursive check. Null and object values fail, texts may hold no NUL, dictionary keys must be
// texts, and nesting deeper than PropertyList::kMaxDepth fails; every other type passes.
bool isPropertyListValue(const Value& v, int depth = 0) {
  if (depth > PropertyList::kMaxDepth) return false;
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
      return false;
    case Value::Type::String:
      return v.string().find('\0') == std::string::npos;
    case Value::Type::Array:
      for (const Value& e : v.array()) {
        if (!isPropertyListValue(e, depth + 1)) return false;
      }
      return true;
    case Value::Type::Dictionary:
      for (const auto& [k, e] : v.dictionary()) {
        // Keys go through the same check, so a key text containing NUL is rejected too.
        if (!k.isString() || !isPropertyListValue(k, depth + 1) || !isPropertyListValue(e, depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
  std::lock_guard lock(gStandardMutex);
  if (!gStandard) {
    std::string folder = Sandbox::libraryPath() + "/Preferences";
    std::string error;
    // A failed folder creation is only logged; create() still runs and, with no file present,
    // starts empty.
    if (!FileManager::createDirectory(folder, true, &error)) TWYN_LOG_ERROR("user defaults: {}", error);
    gStandard = create(folder + "/" + kStandardFileName);
  }
  return *gStandard;
}

void UserDefaults::resetForTesting() {
  std::shared_ptr<UserDefaults> old;
  {
    std::lock_guard lock(gStandardMutex);
    old = std::move(gStandard);
  }
  if (!old) return;
  // Wait for a save in progress and stop later ones: the test's folder is about to go.
  std::lock_guard save(old->saveMutex_);
  // Taking saveMutex_ first waits for a running synchronize; once closed_ is set, every later save
  // returns false without writing.
  old->closed_ = true;
}

// Loading follows construction because weak_from_this only works once a shared_ptr owns the
// object; objects made here are the ones that can save in the background.
std::shared_ptr<UserDefaults> UserDefaults::create(const std::string& path) {
  auto defaults = std::make_shared<UserDefaults>(path);
  defaults->load();
  return defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {}

void UserDefaults::load() {
  // A missing file is not an error: the defaults simply start as the empty dictionary.
  if (!FileManager::fileExists(path_)) return;
  std::string error;
  auto stored = PropertyList::readFromFile(path_, &error);
  // A file that parses but whose root is not a dictionary is treated like an unreadable one.
  if (stored && stored->isDictionary()) {
    std::lock_guard lock(mutex_);
    values_ = std::move(*stored);
    return;
  }
  // Keep the unreadable file for inspection rather than overwriting it with the next save.
  TWYN_LOG_ERROR("user defaults \"{}\" unreadable ({}); starting empty", path_,
                 error.empty() ? "root is not a dictionary" : error);
  std::string aside = path_ + ".corrupt";
  // An earlier .corrupt copy is removed, so the aside holds only the latest unreadable file.
  FileManager::removeItem(aside);
  FileManager::moveItem(path_, aside);
}

Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_[Value(key)];
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  // A null value means removal, so setObject(Value(), key) acts as removeObjectForKey and reports
  // success.
  if (value.isNull()) {
    removeObjectForKey(key);
    return true;
  }
  if (!isPropertyListValue(value)) {
    TWYN_LOG_ERROR("user defaults: value for \"{}\" is not a property-list value; not stored", key);
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    values_.set(Value(key), value);
    ++generation_;
  }
  changed();
  return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    // Removing an absent key bumps nothing and schedules no save.
    if (!values_.contains(Value(key))) return;
    values_.erase(Value(key));
    ++generation_;
  }
  changed();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  Value v = objectForKey(key);
  if (v.isString()) return v.string();
  // A number is returned as its description text; any other kind gives nullopt.
  if (v.isNumber()) return v.description();
  return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key, bool defaultValue) const {
  Value v = objectForKey(key);
  // Bools, numbers and texts all go through Value's own conversion; only absent values or other
  // kinds fall back to the default.
  if (v.isBool() || v.isNumber() || v.isString()) return v.boolValue();
  return defaultValue;
}

int64_t UserDefaults::integerForKey(const std::string& key, int64_t defaultValue) const {
  Value v = objectForKey(key);
  if (v.isBool() || v.isNumber() || v.isString()) return v.int64Value();
  return defaultValue;
}

double UserDefaults::doubleForKey(const std::string& key, double defaultValue) const {
  Value v = objectForKey(key);
  if (v.isBool() || v.isNumber() || v.isString()) return v.doubleValue();
  return defaultValue;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
  Value v = objectForKey(key);
  if (v.isData()) return v.data();
  return std::nullopt;
}

Value UserDefaults::arrayForKey(const std::string& key) const {
  Value v = objectForKey(key);
  // Any value that is not an array, including an absent one, becomes a null Value.
  return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(const std::string& key) const {
  Value v = objectForKey(key);
  return v.isDictionary() ? v : Value();
}

Value UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  return values_;
}

void UserDefaults::changed() {
  {
    std::lock_guard lock(mutex_);
    // Coalesces bursts: while a save is scheduled, later changes only bump generation_, and that
    // one save picks them all up because it copies values_ when it runs.
    if (saveScheduled_) return;
    saveScheduled_ = true;
  }
  std::weak_ptr<UserDefaults> weak = weak_from_this();
  if (weak.expired()) {
    // Not made through create(): nothing can hold it alive in the background.
    std::lock_guard lock(mutex_);
    // Cleared so that later changes do not wait on a save that will never run; such an object is
    // written only by an explicit synchronize().
    saveScheduled_ = false;
    return;
  }
  DispatchQueue::global()->async([weak] {
    // An object released before the task runs is simply not saved.
    if (auto self = weak.lock()) self->synchronize();
  });
}

bool UserDefaults::synchronize() {
  // Whole saves run in order, so an older snapshot is never written after a newer one; saveMutex_
  // is always taken before mutex_.
  std::lock_guard save(saveMutex_);
  if (closed_) return false;
  Value snapshot;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the snapshot is taken, so a change made after this point schedules a new save
    // instead of being lost.
    saveScheduled_ = false;
    if (generation_ == savedGeneration_) return true;
    snapshot = values_;
    generation = generation_;
  }
  std::string error;
  if (!PropertyList::writeToFile(snapshot, path_, PropertyList::Format::Binary, true, &error)) {
    TWYN_LOG_ERROR("user defaults not saved: {}", error);
    return false;
  }
  std::lock_guard lock(mutex_);
  // max keeps savedGeneration_ from moving backwards. The result is false if a change arrived
  // during the write: saving 7 while generation_ reached 8 returns false, and that change's own
  // scheduled save writes it.
  savedGeneration_ = std::max(savedGeneration_, generation);
  return savedGeneration_ == generation_;
}

}  // namespace platform
