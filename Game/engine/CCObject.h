#pragma once
// Reference-counted objects, the autorelease pool drained after each frame, text and dictionary objects.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#define NS_CC_BEGIN namespace cocos2d {
#define NS_CC_END }
#define USING_NS_CC using namespace cocos2d
#define CC_SAFE_DELETE(p) do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_RELEASE(p) do { if (p) (p)->release(); } while (0)
#define CC_SAFE_RELEASE_NULL(p) do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p) do { if (p) (p)->retain(); } while (0)
#define CC_BREAK_IF(cond) if (cond) break

// The creation pattern: make, init, hand out autoreleased; null (after deleting) when init fails.
#define CREATE_FUNC(T)                   \
  static T* create() {                   \
    T* p = new T();                      \
    if (p->init()) {                     \
      p->autorelease();                  \
      return p;                          \
    }                                    \
    delete p;                            \
    return nullptr;                      \
  }

namespace cocos2d {

class CCNode;
class CCObject;

using SEL_SCHEDULE = void (CCObject::*)(float);
using SEL_CallFunc = void (CCObject::*)();
using SEL_CallFuncN = void (CCObject::*)(CCNode*);
using SEL_MenuHandler = void (CCObject::*)(CCObject*);
#define schedule_selector(s) static_cast<cocos2d::SEL_SCHEDULE>(&s)
#define callfunc_selector(s) static_cast<cocos2d::SEL_CallFunc>(&s)
#define callfuncN_selector(s) static_cast<cocos2d::SEL_CallFuncN>(&s)
#define menu_selector(s) static_cast<cocos2d::SEL_MenuHandler>(&s)

class CCObject {
 public:
  CCObject();
  virtual ~CCObject();
  CCObject(const CCObject&) = delete;
  CCObject& operator=(const CCObject&) = delete;

  void retain();
  // Frees the object when the last reference goes.
  void release();
  // Gives one reference to the current pool, released when the pool is drained after the frame.
  CCObject* autorelease();
  unsigned int retainCount() const { return m_uReference; }
  bool isSingleReference() const { return m_uReference == 1; }
  unsigned int m_uID;

 protected:
  unsigned int m_uReference = 1;
  unsigned int m_uAutoReleaseCount = 0;
};

class CCPoolManager {
 public:
  static CCPoolManager* sharedPoolManager();
  static void purgePoolManager();
  void addObject(CCObject* object);
  // Releases every object handed to the pool so far (objects autoreleased while draining wait
  // for the next drain).
  void pop();
  size_t pendingCount() const { return m_objects.size(); }

 private:
  std::vector<CCObject*> m_objects;
};

class CCString : public CCObject {
 public:
  explicit CCString(std::string s = "") : m_sString(std::move(s)) {}
  static CCString* create(const std::string& s);
  static CCString* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
  const char* getCString() const { return m_sString.c_str(); }
  unsigned int length() const { return static_cast<unsigned int>(m_sString.size()); }
  int compare(const char* s) const { return m_sString.compare(s); }
  bool isEqual(const CCObject* other) const;
  // Leading decimal number, 0 when there is none ("12abc" is 12).
  int intValue() const;
  unsigned int uintValue() const;
  float floatValue() const;
  double doubleValue() const;
  // False for "", "0" and "false" exactly; true for everything else ("FALSE" too).
  bool boolValue() const;
  std::string m_sString;
};

class CCDictionary : public CCObject {
 public:
  // Largest plist file read by createWithContentsOfFile.
  static constexpr size_t kMaxFileBytes = 8u << 20;

  ~CCDictionary() override;
  static CCDictionary* create();
  // A dictionary from an XML or binary property list; null when the file is missing, too large,
  // malformed or not a dictionary at its root. Strings and numbers become CCString, arrays
  // CCArray and dictionaries CCDictionary.
  static CCDictionary* createWithContentsOfFile(const char* path);

  unsigned int count() const { return static_cast<unsigned int>(m_elements.size()); }
  CCObject* objectForKey(const std::string& key) const;
  CCObject* objectForKey(intptr_t key) const { return objectForKey(std::to_string(key)); }
  const CCString* valueForKey(const std::string& key) const;
  void setObject(CCObject* object, const std::string& key);
  void removeObjectForKey(const std::string& key);
  void removeAllObjects();
  std::vector<std::string> allKeys() const;

 private:
  std::map<std::string, CCObject*> m_elements;
};

class CCArray : public CCObject {
 public:
  ~CCArray() override;
  static CCArray* create();
  static CCArray* createWithCapacity(unsigned int) { return create(); }
  void addObject(CCObject* object);
  void removeObject(CCObject* object);
  void removeAllObjects();
  unsigned int count() const { return static_cast<unsigned int>(m_data.size()); }
  CCObject* objectAtIndex(unsigned int i) const { return i < m_data.size() ? m_data[i] : nullptr; }
  bool containsObject(CCObject* object) const;
  const std::vector<CCObject*>& data() const { return m_data; }

 private:
  std::vector<CCObject*> m_data;
};

}  // namespace cocos2d
