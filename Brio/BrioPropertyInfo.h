#pragma once
// BrioPropertyInfo: one field of a version-2 record, parsed from its property's name: required
// flag, tag, name, type code and, for containers, the element description.

#include <cstdint>
#include <memory>
#include <string>

class BrioPair;

class BrioPropertyInfo {
 public:
  static std::shared_ptr<BrioPropertyInfo> propertyInfo() { return std::make_shared<BrioPropertyInfo>(); }

  int8_t flag() const { return flag_; }
  void setFlag(int8_t flag) { flag_ = flag; }
  int32_t tag() const { return tag_; }
  void setTag(int32_t tag) { tag_ = tag; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  const std::shared_ptr<BrioPair>& ext() const { return ext_; }
  void setExt(std::shared_ptr<BrioPair> ext) { ext_ = std::move(ext); }

  // -1, 0 or 1 as this field's tag is lower than, equal to or higher than the other's.
  int compareWithTag(const BrioPropertyInfo& other) const;
  std::string description() const;

 private:
  int8_t flag_ = 0;
  int32_t tag_ = 0;
  std::string name_;
  std::string type_;
  std::shared_ptr<BrioPair> ext_;
};
