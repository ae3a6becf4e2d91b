#pragma once
// platform::KeyedUnarchiver: reads archives written by KeyedArchiver. Decoding is bounded and
// defensive: every length is checked against the bytes left, nesting is limited, texts must be
// UTF-8, keys must not repeat, and objects are made only for class names registered with
// registerCodingClass. Any fault makes the whole result empty; nothing is thrown at callers.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedUnarchiver {
 public:
  // Archives larger than this are refused unread.
  static constexpr size_t kMaxArchiveSize = 64u << 20;

  // The root value of the archive with its objects made; nullopt on any failure (error, when
  // given, receives the reason).
  static std::optional<Value> unarchiveObject(ByteView data, std::string* error = nullptr);
  // The root object when it is of class T; nullptr otherwise.
  template <typename T>
  static std::shared_ptr<T> unarchiveObjectOfClass(ByteView data, std::string* error = nullptr) {
    auto root = unarchiveObject(data, error);
    return root ? root->objectAs<T>() : nullptr;
  }

  // Inside the constructor of a Coding class: reads the keys of the object being made.
  bool containsValueForKey(const std::string& key) const;
  // Numbers: a missing key gives 0 (false). A value of another kind, or a number that does not fit
  // the asked width, fails the unarchiving and gives 0.
  bool decodeBoolForKey(const std::string& key);
  int32_t decodeInt32ForKey(const std::string& key);
  int64_t decodeInt64ForKey(const std::string& key);
  uint32_t decodeUInt32ForKey(const std::string& key);
  uint64_t decodeUInt64ForKey(const std::string& key);
  double decodeDoubleForKey(const std::string& key);
  // Objects: a missing key (or a null) gives nothing; a value of another kind fails the
  // unarchiving.
  std::optional<std::string> decodeStringForKey(const std::string& key);
  std::optional<Data> decodeDataForKey(const std::string& key);
  std::optional<Date> decodeDateForKey(const std::string& key);
  // Any value, objects made (null when missing).
  Value decodeObjectForKey(const std::string& key);
  // A nested object of class T (nullptr when missing or null).
  template <typename T>
  std::shared_ptr<T> decodeObjectOfClass(const std::string& key) {
    Value v = decodeObjectForKey(key);
    if (v.isNull()) return nullptr;
    auto object = v.objectAs<T>();
    if (!object) failWithError("value for key \"" + key + "\" is not of the expected class");
    return object;
  }
  // An array of objects of class T (null entries stay nullptr); empty when missing.
  template <typename T>
  std::vector<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(const std::string& key) {
    std::vector<std::shared_ptr<T>> out;
    Value v = decodeObjectForKey(key);
    if (v.isNull()) return out;
    if (!v.isArray()) {
      failWithError("value for key \"" + key + "\" is not an array");
      return out;
    }
    for (const Value& e : v.array()) {
      if (e.isNull()) {
        out.push_back(nullptr);
        continue;
      }
      auto object = e.objectAs<T>();
      if (!object) {
        failWithError("element of \"" + key + "\" is not of the expected class");
        return {};
      }
      out.push_back(std::move(object));
    }
    return out;
  }

  // Marks the unarchiving as failed: the whole result becomes empty.
  void failWithError(std::string message);
  bool hasFailed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The format version of the archive being read.
  uint16_t formatVersion() const { return version_; }

  // The fields of an object as read from the archive, before its class makes it.
  class ArchivedObject;

 private:
  KeyedUnarchiver() = default;
  const Value* field(const std::string& key) const;
  Value materialize(const Value& value, int depth);

  std::vector<const ArchivedObject*> frames_;
  uint16_t version_ = 0;
  std::string error_;
};

}  // namespace platform
