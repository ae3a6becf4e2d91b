#pragma once
// UniPacket: a request packet preceded by its total length (4 bytes, big-endian, counting
// themselves), whose buffer holds the packet's attribute set.

#include <memory>
#include <optional>
#include <string>

#include "Brio/RequestPacket.h"
#include "Brio/UniAttribute.h"

class UniPacket : public RequestPacket {
 public:
  UniPacket();
  static std::shared_ptr<UniPacket> packet() { return std::make_shared<UniPacket>(); }

  const std::shared_ptr<UniAttribute>& attributes() const { return attributes_; }

  // Stores the value (byte array, string, number or version-2 record) under the name.
  void putDataAttr(const std::string& name, const platform::Value& value);
  void putObjectAttr(const std::string& name, const platform::Value& value);
  // Stores a record or an array under the name with the given type name.
  void putObjectAttr(const std::string& name, const std::string& type, const platform::Value& value);
  // The record stored under the name, read as the class; nullptr when the name is absent. Raises
  // BrioError for a class that is not a record class or bytes that do not read as one.
  std::shared_ptr<BrioObject> getObjectAttr(const std::string& name, const BrioClass& cls) const;
  template <typename T>
  std::shared_ptr<T> getObjectAttr(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(getObjectAttr(name, T::brioClassInfo()));
  }
  // The type name stored under the name, or absent.
  std::optional<std::string> objectKeyWithName(const std::string& name) const;

  std::string description() const override;

  // The length placeholder, the request packet's fields with the attribute set as buffer, then
  // the length. Reading checks the length against the whole input.
  void __pack(BrioOutputStream& stream) override;
  void __unpack(BrioInputStream& stream) override;

  BRIO_OBJECT(UniPacket, RequestPacket, nullptr)

 private:
  std::shared_ptr<UniAttribute> attributes_;
};
