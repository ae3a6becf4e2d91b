#pragma once
// Wire structures from one declarative description. A structure lists its fields once, as a
// macro taking a macro F (line continuations left out here):
//
//   #define MY_FIELDS(F)
//     F(0, int, Seq, 0, true)
//     F(1, std::string, Name, "", false)
//     F(2, std::vector<char>, Body, , false)
//   namespace NS { BRIO_STRUCT(NS, Mine, MY_FIELDS) }
//
// each entry being (tag, C++ type, member name, default, required when read); a type holding a
// comma needs an alias. BRIO_STRUCT then gives the structure its members with their defaults,
// className() "NS.Mine", operator==, and the template-form writeTo / readFrom:
// - writeTo writes every field in the order listed (ascending tags), whatever its value;
// - readFrom first resets every integer and string member to its default (byte vectors, lists,
//   maps and nested structures keep what they hold unless their field is present), then reads
//   the fields in the order listed, each with its required flag.
// BRIO_STRUCT_VALIDATED does the same and ends readFrom with the structure's validate(), defined
// by hand, which refuses values the structure does not allow.

#include <string>
#include <type_traits>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"

namespace tarn {

// Lets a multi-word type ("long long") form a value: brio_t<long long>{0}.
template <typename T>
using brio_t = T;

template <typename T>
inline void brioResetField(T& member, T&& defaultValue) {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) member = std::move(defaultValue);
}

}  // namespace tarn

#define BRIO_FIELD_MEMBER(tag, type, name, def, required) type name{def};
#define BRIO_FIELD_WRITE(tag, type, name, def, required) out.write(name, tag);
#define BRIO_FIELD_RESET(tag, type, name, def, required) ::tarn::brioResetField(name, ::tarn::brio_t<type>{def});
#define BRIO_FIELD_READ(tag, type, name, def, required) in.read(name, tag, required);

#define BRIO_STRUCT_COMMON(NS, Name, FIELDS)             \
  FIELDS(BRIO_FIELD_MEMBER)                              \
  static std::string className() {                       \
    return #NS "." #Name;                                \
  }                                                      \
  bool operator==(const Name&) const = default;          \
  template <typename W>                                  \
  void writeTo(::tarn::BrioOutputStream<W>& out) const { \
    FIELDS(BRIO_FIELD_WRITE)                             \
  }

#define BRIO_STRUCT(NS, Name, FIELDS)               \
  struct Name : ::tarn::BrioStructBase {            \
    BRIO_STRUCT_COMMON(NS, Name, FIELDS)            \
    template <typename R>                           \
    void readFrom(::tarn::BrioInputStream<R>& in) { \
      FIELDS(BRIO_FIELD_RESET)                      \
      FIELDS(BRIO_FIELD_READ)                       \
    }                                               \
  };

#define BRIO_STRUCT_VALIDATED(NS, Name, FIELDS)     \
  struct Name : ::tarn::BrioStructBase {            \
    BRIO_STRUCT_COMMON(NS, Name, FIELDS)            \
    template <typename R>                           \
    void readFrom(::tarn::BrioInputStream<R>& in) { \
      FIELDS(BRIO_FIELD_RESET)                      \
      FIELDS(BRIO_FIELD_READ)                       \
      validate();                                   \
    }                                               \
    void validate() const;                          \
  };
