#pragma once
// Small settings kept in a property list in the app's sandbox.

#include <memory>
#include <string>

namespace platform {
class UserDefaults;
}

namespace cocos2d {

class CCUserDefault {
 public:
  static CCUserDefault* sharedUserDefault();
  // Forgets the loaded settings; the next sharedUserDefault reads them again from the file.
  static void purgeSharedUserDefault();
  static std::string getXMLFilePath();

  bool getBoolForKey(const char* key, bool defaultValue = false);
  int getIntegerForKey(const char* key, int defaultValue = 0);
  float getFloatForKey(const char* key, float defaultValue = 0);
  double getDoubleForKey(const char* key, double defaultValue = 0);
  std::string getStringForKey(const char* key, const std::string& defaultValue = "");
  void setBoolForKey(const char* key, bool value);
  void setIntegerForKey(const char* key, int value);
  void setFloatForKey(const char* key, float value);
  void setDoubleForKey(const char* key, double value);
  void setStringForKey(const char* key, const std::string& value);
  // Writes the settings to the file now.
  void flush();

 private:
  std::shared_ptr<platform::UserDefaults> m_store;
};

}  // namespace cocos2d
