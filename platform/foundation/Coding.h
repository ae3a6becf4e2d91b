#pragma once
// platform::Coding: an object that archives itself by key with KeyedArchiver and is made again
// from a KeyedUnarchiver. Its class name (ValueObject::className) goes into the archive; the
// unarchiver makes the object through ClassRegistry under that name, so every archivable class
// is registered once, by its module, with registerCodingClass<T>(name).

#include <memory>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding : public ValueObject {
 public:
  // Writes the object's state under its coding keys.
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Registers T, made as T(KeyedUnarchiver&), as the archived class of this name. T's className()
// must answer the same name. T's constructor reports malformed content with
// KeyedUnarchiver::failWithError, which fails the whole unarchiving.
template <typename T>
void registerCodingClass(const std::string& name) {
  static_assert(std::is_base_of_v<Coding, T>);
  ClassRegistry::shared().registerClass<Coding, KeyedUnarchiver&>(
      name, [](KeyedUnarchiver& coder) -> std::shared_ptr<Coding> { return std::make_shared<T>(coder); });
}

}  // namespace platform
