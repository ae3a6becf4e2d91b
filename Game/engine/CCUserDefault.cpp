/*
 * Keeps one process-wide CCUserDefault whose settings sit in a platform::UserDefaults store opened
 * on a plist in the sandbox library directory. Every getter returns its default for a null key and
 * every setter ignores one. Floats are stored through the double accessors, and flush and purge
 * both call the store's synchronize.
 */
#include "Game/engine/CCUserDefault.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace cocos2d {

namespace {
CCUserDefault* g_userDefault = nullptr;
}

CCUserDefault* CCUserDefault::sharedUserDefault() {
  if (!g_userDefault) {
    g_userDefault = new CCUserDefault();
    // The store is opened on first access; the getters and setters all dereference m_store, so
    // they work only through this instance.
    g_userDefault->m_store = platform::UserDefaults::create(getXMLFilePath());
  }
  return g_userDefault;
}

void CCUserDefault::purgeSharedUserDefault() {
  // Synchronizing before the delete writes pending changes, so the next sharedUserDefault reopens
  // them from the file.
  if (g_userDefault && g_userDefault->m_store) g_userDefault->m_store->synchronize();
  delete g_userDefault;
  g_userDefault = nullptr;
}

std::string CCUserDefault::getXMLFilePath() { return platform::Sandbox::libraryPath() + "/UserDefault.plist"; }

bool CCUserDefault::getBoolForKey(const char* key, bool defaultValue) {
  return key ? m_store->boolForKey(key, defaultValue) : defaultValue;
}
int CCUserDefault::getIntegerForKey(const char* key, int defaultValue) {
  // The store's integer is narrowed to int on the way out.
  return key ? static_cast<int>(m_store->integerForKey(key, defaultValue)) : defaultValue;
}
float CCUserDefault::getFloatForKey(const char* key, float defaultValue) {
  // Floats and doubles share one stored value; setFloatForKey with 0.1f and then getDoubleForKey
  // returns 0.1f widened, about 0.100000001.
  return static_cast<float>(getDoubleForKey(key, defaultValue));
}
double CCUserDefault::getDoubleForKey(const char* key, double defaultValue) {
  return key ? m_store->doubleForKey(key, defaultValue) : defaultValue;
}
std::string CCUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
  if (!key) return defaultValue;
  auto value = m_store->stringForKey(key);
  // The store's answer is empty when it has no string for the key, and then the default is
  // returned.
  return value ? *value : defaultValue;
}
void CCUserDefault::setBoolForKey(const char* key, bool value) {
  if (key) m_store->setBool(value, key);
}
void CCUserDefault::setIntegerForKey(const char* key, int value) {
  if (key) m_store->setInteger(value, key);
}
void CCUserDefault::setFloatForKey(const char* key, float value) { setDoubleForKey(key, value); }
void CCUserDefault::setDoubleForKey(const char* key, double value) {
  if (key) m_store->setDouble(value, key);
}
void CCUserDefault::setStringForKey(const char* key, const std::string& value) {
  if (key) m_store->setObject(platform::Value(value), key);
}
void CCUserDefault::flush() { m_store->synchronize(); }

}  // namespace cocos2d
