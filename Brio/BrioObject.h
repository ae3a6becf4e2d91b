#pragma once
// BrioObject: a record of the object form. A record writes and reads its own fields through
// __pack and __unpack; toData and fromData turn it into a top-level record's bytes and back, each
// turning any failure into an absent result with one log line. Records are held in a
// platform::Value as std::shared_ptr<platform::ValueObject>.
//
// Every record class declares itself with BRIO_OBJECT in its body:
//
//   class Sample : public BrioObjectV2 {
//    public:
//     int32_t count = 0;
//     std::optional<std::string> first_name;
//     platform::Value tags;
//     BRIO_OBJECT(Sample, BrioObjectV2, "Demo.Sample",
//                 BRIO_FIELD(7, r, count),
//                 BRIO_FIELD(8, o, first_name),
//                 BRIO_FIELD_EXT(9, o, tags, "VONSString"))
//   };
//
// giving the class its name, superclass, type name (nullptr: none) and declared properties; the
// class is then found by name (BrioClass::named). BRIO_FIELD declares the property
// "briov2_p_7_r_count" over the member count, which is how version-2 records (BrioObjectV2) find
// their fields.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Brio/BrioClass.h"
#include "Brio/BrioDeclaredProperty.h"
#include "Brio/BrioInputStream.h"
#include "Brio/BrioOutputStream.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class BrioObject : public platform::Coding, public std::enable_shared_from_this<BrioObject> {
 public:
  BrioObject() = default;
  ~BrioObject() override = default;

  static const BrioClass& brioClassInfo();
  virtual const BrioClass& brioClass() const { return brioClassInfo(); }
  std::string className() const override { return brioClass().name(); }

  static std::shared_ptr<BrioObject> object() { return std::make_shared<BrioObject>(); }

  // The class's type name, if it has one.
  std::optional<std::string> brioType() const { return brioClass().brioType(); }

  // Reads the record from the bytes of a top-level record (its fields alone). False after a
  // failure, which is logged; the record is then to be discarded.
  bool fromData(const platform::Data& data);
  // The record's bytes as a top-level record, or absent after a failure (logged).
  std::optional<platform::Data> toData();

  // Writes / reads the record's own fields; nothing in BrioObject.
  virtual void __pack(BrioOutputStream& stream);
  virtual void __unpack(BrioInputStream& stream);

  // The value of the property whose key this is, in this class or a superclass. Raises BrioError
  // for a key that no property has.
  platform::Value valueForKey(const std::string& key) const;
  void setValueForKey(const platform::Value& value, const std::string& key);

  // The readable dump: every declared, writable property with its value, nested records nested.
  virtual std::string description() const;

  // Archiving: the record is stored as the single data object holding its toData bytes, under
  // kArchiveKey; a record that cannot pack fails the archiving.
  static constexpr const char* kArchiveKey = "BrioData";
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // A record of the class made with its initialiser and given the archived bytes with fromData;
  // nullptr (which fails the unarchiving) when the bytes are missing or do not read.
  static std::shared_ptr<BrioObject> initWithCoder(const BrioClass& cls, platform::KeyedUnarchiver& coder);
};

#define BRIO_OBJECT(Self, Super, brioTypeName, ...)                                                    \
 public:                                                                                               \
  using BrioSelf = Self;                                                                               \
  static const ::BrioClass& brioClassInfo() {                                                          \
    static const ::BrioClass info(                                                                     \
        #Self, &Super::brioClassInfo(),                                                                \
        [] { return std::static_pointer_cast<::BrioObject>(std::make_shared<Self>()); }, brioTypeName, \
        [] { return ::BrioClass::PropertyList{__VA_ARGS__}; });                                        \
    return info;                                                                                       \
  }                                                                                                    \
  const ::BrioClass& brioClass() const override {                                                      \
    return brioClassInfo();                                                                            \
  }                                                                                                    \
  static std::shared_ptr<Self> object() {                                                              \
    return std::make_shared<Self>();                                                                   \
  }                                                                                                    \
  /* A new record read from a top-level record's bytes; nullptr for empty bytes or a failure. */       \
  static std::shared_ptr<Self> objectFromData(const ::platform::Data& data) {                          \
    return std::dynamic_pointer_cast<Self>(brioClassInfo().fromData(data));                            \
  }                                                                                                    \
  /* A record read from bytes holding it as a nested record at tag 0; raises BrioError. */             \
  static std::shared_ptr<Self> objectWithAttributeData(const ::platform::Data& data) {                 \
    return std::dynamic_pointer_cast<Self>(brioClassInfo().objectWithAttributeData(data));             \
  }                                                                                                    \
                                                                                                       \
 private:                                                                                              \
  inline static const bool brioRegistered_ = ::BrioClass::registerClass(brioClassInfo());              \
                                                                                                       \
 public:

// A field of a version-2 record over a member: property "briov2_p_<tag>_<flag>_<member>".
#define BRIO_FIELD(tag, flag, member) \
  ::BrioDeclaredProperty::make("briov2_p_" #tag "_" #flag "_" #member, #member, &BrioSelf::member)
// A container field (array or dictionary in a platform::Value member) with its element description.
#define BRIO_FIELD_EXT(tag, flag, member, ext)                                                                    \
  ::BrioDeclaredProperty::make("briov2_p_" #tag "_" #flag "_" #member "__b0x9i_" ext, #member, &BrioSelf::member, \
                               ::BrioDeclaredProperty::classForExt(ext))
// A field over a platform::Value member of the given class ("NSNumber", "NSString"...).
#define BRIO_FIELD_OF(tag, flag, member, className) \
  ::BrioDeclaredProperty::make("briov2_p_" #tag "_" #flag "_" #member, #member, &BrioSelf::member, className)
// A plain declared property (not a field): shown by the dump, reachable by valueForKey.
#define BRIO_PROPERTY(member) ::BrioDeclaredProperty::make(#member, #member, &BrioSelf::member)
#define BRIO_PROPERTY_OF(member, className) ::BrioDeclaredProperty::make(#member, #member, &BrioSelf::member, className)
// A read-only declared property under any name: never a field.
#define BRIO_READONLY_PROPERTY(name, member) \
  ::BrioDeclaredProperty::make(name, #member, &BrioSelf::member, nullptr, true)
// A plain declared property under a name of its own, over a member of the given class.
#define BRIO_PROPERTY_NAMED(name, member, className) \
  ::BrioDeclaredProperty::make(name, name, &BrioSelf::member, className)
