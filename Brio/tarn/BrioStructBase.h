#pragma once
// tarn::BrioStructBase: the empty base of every template-form wire structure. A structure has a
// default constructor that sets its defaults, a static className() giving its type name
// ("NAMESPACE.Name"), and the two templates
//   template <typename R> void readFrom(tarn::BrioInputStream<R>&);
//   template <typename W> void writeTo(tarn::BrioOutputStream<W>&) const;
// that read and write its fields in ascending tag order.

namespace tarn {

struct BrioStructBase {
  bool operator==(const BrioStructBase&) const = default;
};

}  // namespace tarn
