#pragma once
// platform::UserDefaults: small settings kept by key, persisted as a binary property list
// (standardUserDefaults: Library/Preferences/<kStandardFileName> in the sandbox). Changes are
// saved in the background soon after they are made; synchronize() saves at once. Values must be
// property-list values (no null, no objects; dictionary keys are texts). Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace platform {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
 public:
  static constexpr const char* kStandardFileName = "com.twynhome.Twynhome.plist";

  static UserDefaults& standardUserDefaults();
  // Forgets the standard defaults (the next call reads them again from the current sandbox).
  static void resetForTesting();

  // Defaults kept in the given file (read now when it exists). A file that is not a property
  // list is moved aside to "<path>.corrupt" and the defaults start empty.
  static std::shared_ptr<UserDefaults> create(const std::string& path);

  // The value under the key; null when absent.
  Value objectForKey(const std::string& key) const;
  // Stores the value (a null value removes the key). false, with nothing changed, for a value
  // that a property list cannot hold.
  bool setObject(const Value& value, const std::string& key);
  void removeObjectForKey(const std::string& key);

  // Typed views: the default when the key is absent or its value does not convert. Numbers and
  // texts convert as the phone's settings do ("YES", "1" are true; "42" is 42).
  std::optional<std::string> stringForKey(const std::string& key) const;
  bool boolForKey(const std::string& key, bool defaultValue = false) const;
  int64_t integerForKey(const std::string& key, int64_t defaultValue = 0) const;
  double doubleForKey(const std::string& key, double defaultValue = 0) const;
  std::optional<Data> dataForKey(const std::string& key) const;
  // The value when it is an array / a dictionary; null otherwise.
  Value arrayForKey(const std::string& key) const;
  Value dictionaryForKey(const std::string& key) const;

  void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
  void setInteger(int64_t value, const std::string& key) { setObject(Value(value), key); }
  void setDouble(double value, const std::string& key) { setObject(Value(value), key); }

  // Every key and value.
  Value dictionaryRepresentation() const;

  // Writes pending changes now (atomically); true when the file holds them.
  bool synchronize();

  const std::string& path() const { return path_; }

  explicit UserDefaults(std::string path);

 private:
  void load();
  void changed();

  std::string path_;
  mutable std::mutex mutex_;
  Value values_ = Value::emptyDictionary();
  uint64_t generation_ = 0;  // bumped by every change
  uint64_t savedGeneration_ = 0;
  bool saveScheduled_ = false;
  std::mutex saveMutex_;  // one save at a time, in order
  bool closed_ = false;   // set under saveMutex_ by resetForTesting
};

}  // namespace platform
