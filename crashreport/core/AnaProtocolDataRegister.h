#pragma once
// AnaProtocolDataRegister: which class reads the body of a reply, and which writes the body of a
// request, by command number. The first registration of a command wins. A class is refused unless
// its objects adopt the body protocol of its side.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "crashreport/protocol/AnaLocalObjInitWithUvoProtocol.h"
#include "crashreport/protocol/AnaNSObjTransToBrioBufferProtocol.h"
#include "platform/foundation/Value.h"

class AnaProtocolDataRegister {
 public:
  using Factory = std::function<std::shared_ptr<platform::ValueObject>()>;
  struct ObjectType {
    std::string name;
    Factory make;
  };

  static AnaProtocolDataRegister& sharedInstance();
  static void resetForTesting();

  // The class, made by the factory, for the command. False when refused or already registered.
  bool registResponseObjectType(const std::string& name, Factory factory, int32_t key);
  bool registRequestObjectType(const std::string& name, Factory factory, int32_t key);
  template <typename T>
  bool registResponseObjectType(int32_t key) {
    return registResponseObjectType(
        T().className(), [] { return std::make_shared<T>(); }, key);
  }
  template <typename T>
  bool registRequestObjectType(int32_t key) {
    return registRequestObjectType(
        T().className(), [] { return std::make_shared<T>(); }, key);
  }

  std::optional<ObjectType> getResponseObjectType(int32_t key) const;
  std::optional<ObjectType> getRequestObjectType(int32_t key) const;
  std::vector<int32_t> getRequestObjectTypeKeys() const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, ObjectType> responses_;
  std::map<int32_t, ObjectType> requests_;
};
