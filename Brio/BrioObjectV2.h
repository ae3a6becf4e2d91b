#pragma once
// BrioObjectV2: the self-describing record. Each field's tag, required flag, name and element
// description are spelled into the name of a declared property,
//   "briov2_p_" tag "_" ("r" | other) "_" name [ "__b0x9i_" ext ],
// which the class parses once per process and caches; pack and unpack then walk the fields in tag
// order. An optional field that is absent, or equal to the class's default (its value in the
// class's reference record), is left out when packing.

#include <map>
#include <memory>

#include "Brio/BrioObject.h"
#include "Brio/BrioPropertyInfo.h"

class BrioObjectV2 : public BrioObject {
 public:
  BRIO_OBJECT(BrioObjectV2, BrioObject, nullptr)

  using PropertyTable = std::map<int32_t, std::shared_ptr<BrioPropertyInfo>>;

  void __pack(BrioOutputStream& stream) override;
  void __unpack(BrioInputStream& stream) override;

  // The field table of the record's class (tag -> field), parsed on first use. Raises BrioError
  // when a property name does not follow the grammar; nothing is cached then.
  std::shared_ptr<const PropertyTable> brioPropsDescription() const;
  static std::shared_ptr<const PropertyTable> brioPropsDescription(const BrioClass& cls);
  // The record made once per class whose values are the class's defaults.
  std::shared_ptr<BrioObject> brioRefObject() const { return brioClass().referenceObject(); }
};
