/*
 * Implements manual reference counting, the pool that releases autoreleased objects in one batch,
 * and the string, dictionary and array containers that retain what they hold. Objects start with
 * one reference. autorelease hands that reference to the shared pool, and pop later drops it, so
 * an object survives only if something retained it meanwhile. Property-list files are turned into
 * nested dictionaries, arrays and strings, with every scalar stored as text.
 */
#include "Game/engine/CCObject.h"

#include <cassert>
#include <charconv>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/PropertyList.h"

namespace cocos2d {

namespace {
// The counter is pre-incremented in the constructor, so the first object gets ID 1.
unsigned int g_nextObjectId = 0;
}

CCObject::CCObject() : m_uID(++g_nextObjectId) {}

CCObject::~CCObject() = default;

void CCObject::retain() {
  // A zero count means the object has already been freed, so retaining or releasing it then is a
  // logic error.
  assert(m_uReference > 0);
  ++m_uReference;
}

void CCObject::release() {
  assert(m_uReference > 0);
  if (--m_uReference == 0) delete this;
}

CCObject* CCObject::autorelease() {
  CCPoolManager::sharedPoolManager()->addObject(this);
  // Each call queues the object again, so autoreleasing twice costs two releases at the next
  // drain.
  ++m_uAutoReleaseCount;
  return this;
}

CCPoolManager* CCPoolManager::sharedPoolManager() {
  // The pool is created on first use and never deleted. Local static initialisation makes that
  // first call race-free.
  static CCPoolManager* manager = new CCPoolManager();
  return manager;
}

void CCPoolManager::purgePoolManager() { sharedPoolManager()->pop(); }

void CCPoolManager::addObject(CCObject* object) { m_objects.push_back(object); }

void CCPoolManager::pop() {
  std::vector<CCObject*> batch;
  // Swapping to a local list lets destructors that run during the releases autorelease new objects
  // into the empty member vector without disturbing this loop.
  batch.swap(m_objects);
  for (CCObject* object : batch) object->release();
}

CCString* CCString::create(const std::string& s) {
  auto* p = new CCString(s);
  p->autorelease();
  return p;
}

CCString* CCString::createWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures the text and consumes the list, which is why it uses the copy.
  // For "%d-%s", 7, "ab" it returns 4.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative result, which signals a formatting error, yields an empty string.
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed is one more than the text so vsnprintf can write its terminator into the
  // string's own terminator slot.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return create(text);
}

bool CCString::isEqual(const CCObject* other) const {
  // Returns false for null or for any object that is not a CCString.
  auto* s = dynamic_cast<const CCString*>(other);
  return s && s->m_sString == m_sString;
}

int CCString::intValue() const { return static_cast<int>(std::strtol(m_sString.c_str(), nullptr, 10)); }
// Going through intValue means "-1" becomes the largest unsigned int.
unsigned int CCString::uintValue() const { return static_cast<unsigned int>(intValue()); }
float CCString::floatValue() const { return std::strtof(m_sString.c_str(), nullptr); }
double CCString::doubleValue() const { return std::strtod(m_sString.c_str(), nullptr); }

bool CCString::boolValue() const { return !(m_sString.empty() || m_sString == "0" || m_sString == "false"); }

// Dictionary ---------------------------------------------------------------

CCDictionary::~CCDictionary() { removeAllObjects(); }

CCDictionary* CCDictionary::create() {
  auto* d = new CCDictionary();
  d->autorelease();
  return d;
}

namespace {

// This is declared ahead because dictionaries and arrays recurse into each other.
CCObject* objectFromValue(const platform::Value& v);

CCDictionary* dictionaryFromValue(const platform::Value& v) {
  auto* dict = CCDictionary::create();
  for (const auto& [key, value] : v.dictionary()) {
    // Entries with non-string keys are skipped, and values that convert to null are dropped.
    if (!key.isString()) continue;
    // The converted object is autoreleased, and setObject's retain is what keeps it alive after
    // the next drain.
    if (CCObject* object = objectFromValue(value)) dict->setObject(object, key.string());
  }
  return dict;
}

CCObject* objectFromValue(const platform::Value& v) {
  switch (v.type()) {
    case platform::Value::Type::Dictionary:
      return dictionaryFromValue(v);
    case platform::Value::Type::Array: {
      auto* array = CCArray::create();
      for (const auto& item : v.array()) {
        if (CCObject* object = objectFromValue(item)) array->addObject(object);
      }
      return array;
    }
    case platform::Value::Type::String:
      return CCString::create(v.string());
    case platform::Value::Type::Bool:
      // Booleans become "1" and "0", which CCString::boolValue reads back as true and false.
      return CCString::create(v.boolValue() ? "1" : "0");
    case platform::Value::Type::Number:
      // Integral numbers keep their exact decimal text, so 42 becomes "42" with no fractional
      // part.
      if (v.isIntegral()) return CCString::create(std::to_string(v.int64Value()));
      {
        // Shortest text that reads back as the same number ("2.5", "123456789").
        char text[64];
        auto end = std::to_chars(text, text + sizeof text, v.doubleValue()).ptr;
        return CCString::create(std::string(text, end));
      }
    default:
      // Any other value kind has no counterpart and is omitted by the callers.
      return nullptr;
  }
}

}  // namespace

CCDictionary* CCDictionary::createWithContentsOfFile(const char* path) {
  if (!path) return nullptr;
  std::error_code ec;
  // Checking the size first avoids parsing very large files. The error_code overload does not
  // throw, and a missing file sets ec.
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return nullptr;
  auto value = platform::PropertyList::readFromFile(path);
  if (!value || !value->isDictionary()) return nullptr;
  // The result is autoreleased like every other create().
  return dictionaryFromValue(*value);
}

CCObject* CCDictionary::objectForKey(const std::string& key) const {
  auto it = m_elements.find(key);
  return it == m_elements.end() ? nullptr : it->second;
}

const CCString* CCDictionary::valueForKey(const std::string& key) const {
  if (auto* s = dynamic_cast<CCString*>(objectForKey(key))) return s;
  // The result is never null: a missing or non-string entry yields a new, autoreleased empty
  // string.
  return CCString::create("");
}

void CCDictionary::setObject(CCObject* object, const std::string& key) {
  if (!object) return;
  // Retaining before releasing the old slot keeps re-storing the same object under its key safe.
  // The count goes from 1 to 2 and back to 1 instead of hitting 0.
  object->retain();
  auto& slot = m_elements[key];
  if (slot) slot->release();
  slot = object;
}

void CCDictionary::removeObjectForKey(const std::string& key) {
  auto it = m_elements.find(key);
  if (it == m_elements.end()) return;
  CCObject* object = it->second;
  // The entry is erased before the release, so a destructor triggered by the release finds the map
  // already without it.
  m_elements.erase(it);
  object->release();
}

void CCDictionary::removeAllObjects() {
  // The map is moved out and then explicitly cleared, because a moved-from map's contents are
  // unspecified. Releases that re-enter this dictionary then see it empty.
  auto elements = std::move(m_elements);
  m_elements.clear();
  for (auto& [key, object] : elements) object->release();
}

std::vector<std::string> CCDictionary::allKeys() const {
  std::vector<std::string> keys;
  // std::map yields the keys in sorted order.
  for (const auto& [key, object] : m_elements) keys.push_back(key);
  return keys;
}

// Array ----------------------------------------------------------------------

CCArray::~CCArray() { removeAllObjects(); }

CCArray* CCArray::create() {
  auto* a = new CCArray();
  a->autorelease();
  return a;
}

void CCArray::addObject(CCObject* object) {
  // Null is ignored, while duplicates are stored again with another retain.
  if (!object) return;
  object->retain();
  m_data.push_back(object);
}

void CCArray::removeObject(CCObject* object) {
  for (auto it = m_data.begin(); it != m_data.end(); ++it) {
    if (*it == object) {
      // Only the first matching pointer is removed and released.
      m_data.erase(it);
      object->release();
      return;
    }
  }
}

void CCArray::removeAllObjects() {
  auto data = std::move(m_data);
  m_data.clear();
  for (CCObject* object : data) object->release();
}

bool CCArray::containsObject(CCObject* object) const {
  for (CCObject* o : m_data) {
    // This compares identity, not isEqual, so two strings with equal text do not match.
    if (o == object) return true;
  }
  return false;
}

}  // namespace cocos2d
