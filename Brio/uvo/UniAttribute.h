#pragma once
// uvo::UniAttribute: an attribute set of named values, each stored as its own Brio bytes (the value
// written at tag 0) under its type name. Its encoded form is a map at tag 0 from name to a map
// from type name to bytes. No lock: used by one thread at a time.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioTypeName.h"
#include "Brio/tarn/BufferReader.h"
#include "Brio/tarn/BufferWriter.h"

namespace uvo {

template <typename Writer = tarn::BufferWriter, typename Reader = tarn::BufferReader>
class UniAttribute {
 public:
  using Data = std::map<std::string, std::map<std::string, std::vector<char>>>;

  // Stores the value under the name and T's type name, replacing bytes stored before under that
  // same pair; other type names of the name stay.
  template <typename T>
  void put(const std::string& name, const T& value) {
    tarn::BrioOutputStream<Writer> out;
    out.write(value, 0);
    std::vector<char>& bytes = _data[name][tarn::BrioTypeName<T>::name()];
    bytes.assign(out.buffer(), out.buffer() + out.length());
  }

  // Fills the value from the bytes stored under the name. Raises std::runtime_error when the name
  // or a usable type name is missing, and the runtime's decode exceptions when the bytes do not
  // read as T.
  template <typename T>
  void get(const std::string& name, T& value) const {
    const std::string type = tarn::BrioTypeName<T>::name();
    auto it = _data.find(name);
    if (it == _data.end()) throw std::runtime_error("UniAttribute not found key:" + name + ",type:" + type);
    const std::vector<char>* bytes = find(it->second, type);
    if (!bytes) {
      std::string text = "UniAttribute type match fail,key:" + name + ",type:" + type + ",";
      if (!it->second.empty()) text += "may be:" + it->second.begin()->first;
      throw std::runtime_error(text);
    }
    tarn::BrioInputStream<Reader> in;
    in.setBuffer(bytes->data(), static_cast<uint32_t>(bytes->size()));
    in.read(value, 0, true);
  }

  // The string stored under the name, or "" when the name or a usable type name is missing.
  // Raises only when the stored bytes do not read as a string.
  std::string getString(const std::string& name) const {
    std::string result;
    auto it = _data.find(name);
    if (it == _data.end()) return result;
    const std::vector<char>* bytes = find(it->second, "string");
    if (!bytes) return result;
    tarn::BrioInputStream<Reader> in;
    in.setBuffer(bytes->data(), static_cast<uint32_t>(bytes->size()));
    in.read(result, 0, true);
    return result;
  }

  // Replaces out's contents with the encoded set.
  void encode(std::vector<char>& out) const {
    tarn::BrioOutputStream<Writer> stream;
    stream.write(_data, 0);
    out.assign(stream.buffer(), stream.buffer() + stream.length());
  }

  // Replaces the set with the one encoded in the bytes; bytes after it are ignored. A failure
  // leaves the entries read before it and raises the runtime's exception.
  void decode(const char* buffer, uint32_t length) {
    tarn::BrioInputStream<Reader> in;
    in.setBuffer(buffer, length);
    _data.clear();
    in.read(_data, 0, true);
  }
  void decode(const std::vector<char>& bytes) { decode(bytes.data(), static_cast<uint32_t>(bytes.size())); }

  bool containsKey(const std::string& name) const { return _data.count(name) != 0; }
  bool empty() const { return _data.empty(); }
  void clear() { _data.clear(); }
  const Data& data() const { return _data; }

  Data _data;

 private:
  // The bytes under this type name, or under the smallest type name when that one holds "?".
  static const std::vector<char>* find(const std::map<std::string, std::vector<char>>& inner, const std::string& type) {
    auto it = inner.find(type);
    if (it != inner.end()) return &it->second;
    if (!inner.empty() && inner.begin()->first.find('?') != std::string::npos) return &inner.begin()->second;
    return nullptr;
  }
};

}  // namespace uvo
