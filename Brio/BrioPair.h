#pragma once
// BrioPair: a description of a container. With a key it describes a dictionary whose keys are
// described by the key and values by the value; without a key, an array whose elements are
// described by the value.

#include <memory>
#include <string>
#include <string_view>

#include "Brio/BrioDescription.h"

class BrioPair {
 public:
  BrioPair() = default;
  BrioPair(BrioDescription value, BrioDescription key) : value_(std::move(value)), key_(std::move(key)) {}

  static std::shared_ptr<BrioPair> pairWithValue(BrioDescription value, BrioDescription key = {}) {
    return std::make_shared<BrioPair>(std::move(value), std::move(key));
  }

  const BrioDescription& key() const { return key_; }
  const BrioDescription& value() const { return value_; }
  void setKey(BrioDescription key) { key_ = std::move(key); }
  void setValue(BrioDescription value) { value_ = std::move(value); }

  // "<key class, value class>".
  std::string description() const;

  // Parses an element description ("O" class name, "V" array of ext, "M" nn key-ext value-ext).
  // Raises BrioError for a text of another form.
  static BrioDescription analyzeExtStr(std::string_view ext);
  // As analyzeExtStr, for a whole ext: refuses one of 128 characters or more and one that does not
  // describe an array or a dictionary.
  static std::shared_ptr<BrioPair> pairFromExtStr(std::string_view ext);

 private:
  BrioDescription value_;
  BrioDescription key_;
};
