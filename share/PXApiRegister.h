#pragma once
// Registration with the messaging app: every app publishes a record of itself (id, icon, bundle
// identifier, name, first and last launch time, description) in the dictionary on the persistent
// pasteboard "parley_register", keyed by app id, as a binary property list under "content".

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {
class Pasteboard;
}

class PXApiRegister {
 public:
  // The registration dictionary holds a record per app, icons included; larger entries are not
  // read.
  static constexpr size_t kMaxRegisterSize = 32u << 20;
  static constexpr size_t kMaxDescriptionLength = 1024;

  static std::string getRegisterPasteboardName();
  // The pasteboard's "content" as a dictionary, or null; not consumed.
  static platform::Value getRegisterDictionary(const std::shared_ptr<platform::Pasteboard>& pasteboard);
  // The path of the app's icon file in the bundle.
  static std::string getIconString();
  // A new record of the app, keeping the first launch time of the previous one.
  static platform::Value buildAppDictionary(const std::string& appId, const platform::Value& oldAppDictionary);
  // Publishes the app's record; NO for no app id or when the pasteboard cannot be had or written.
  static bool registerApp(const std::string& appId);
  // The same with a description, kept when it has 1 to 1024 characters.
  static bool registerApp(const std::string& appId, const std::string& description);
};
