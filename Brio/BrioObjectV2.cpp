/*
 * Packs and unpacks version-2 records through a per-class field table that is parsed from declared
 * property names and cached process-wide under a mutex. Each pack or unpack fetches the table,
 * then walks the fields in ascending tag order, reading or writing each member through valueForKey
 * and setValueForKey. Optional fields equal to the class's reference record are skipped when
 * packing, and required fields that are missing make unpacking fail.
 */
#include "Brio/BrioObjectV2.h"

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "Brio/BrioError.h"
#include "Brio/BrioPair.h"

namespace {

// Guards the process-wide dictionary of field tables.
std::mutex gUvoPacketProtocolSerializableBrioObjectV2;
// Created on first lookup and never freed; keyed by class name.
std::map<std::string, std::shared_ptr<const BrioObjectV2::PropertyTable>>* briov2_class_props_descriptions;

constexpr std::string_view kPrefix = "briov2_p_";
constexpr std::string_view kExtMark = "__b0x9i_";

// Keeps empty pieces, so "a__b" splits into a, an empty piece and b, and the rejoining in
// parseTable restores double underscores in field names.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

std::shared_ptr<BrioObjectV2::PropertyTable> parseTable(const BrioClass& cls) {
  auto table = std::make_shared<BrioObjectV2::PropertyTable>();
  for (const auto& [propertyName, typeCode] : cls.brioPropertiesWithEncodedTypes()) {
    std::string_view name = propertyName;
    if (!name.starts_with(kPrefix)) continue;
    auto info = BrioPropertyInfo::propertyInfo();
    info->setType(typeCode);
    // Everything after the extension mark is the element description, handed to BrioPair; the name
    // is cut before the mark so the underscores in the description are not split as field parts.
    size_t mark = name.find(kExtMark);
    if (mark != std::string_view::npos) {
      info->setExt(BrioPair::pairFromExtStr(name.substr(mark + kExtMark.size())));
      name = name.substr(0, mark);
    }
    // For "briov2_p_8_o_first_name" the pieces are briov2, p, 8, o, first and name. That gives tag
    // 8, flag 0 since o is not r, and name first_name, rejoined from the fifth piece on; fewer
    // than five pieces throws and nothing is cached.
    std::vector<std::string> parts = split(name, '_');
    if (parts.size() < 5) throw BrioError("[strs count] >= 5");
    info->setTag(std::atoi(parts[2].c_str()));
    info->setFlag(parts[3] == "r" ? 1 : 0);
    std::string fieldName = parts[4];
    for (size_t i = 5; i < parts.size(); ++i) fieldName += "_" + parts[i];
    info->setName(std::move(fieldName));
    (*table)[info->tag()] = info;
  }
  return table;
}

// The floating letters d and f count only when asked: packing writes them through their own
// branches, while unpacking reads every number the same way.
bool isNumberLetter(char c, bool withFloating) {
  static const std::string_view integers = "cilqsBCILS";
  return integers.find(c) != std::string_view::npos || (withFloating && (c == 'd' || c == 'f'));
}

// The class named by an object type code @"Name".
const BrioClass* classOfTypeCode(const std::string& code) {
  // Accepts only codes of the form @"Name", so @"NSString" gives NSString; anything else,
  // including a bare @, has no class.
  if (code.size() < 3 || code[1] != '"' || code.back() != '"') return nullptr;
  return BrioClass::named(std::string_view(code).substr(2, code.size() - 3));
}

}  // namespace

std::shared_ptr<const BrioObjectV2::PropertyTable> BrioObjectV2::brioPropsDescription(const BrioClass& cls) {
  std::lock_guard lock(gUvoPacketProtocolSerializableBrioObjectV2);
  if (!briov2_class_props_descriptions) {
    briov2_class_props_descriptions = new std::map<std::string, std::shared_ptr<const PropertyTable>>;
  }
  auto it = briov2_class_props_descriptions->find(cls.name());
  if (it != briov2_class_props_descriptions->end()) return it->second;
  // Only a table parsed in full is kept: a class with a malformed field name fails every time
  // rather than packing a part of its fields.
  std::shared_ptr<const PropertyTable> table = parseTable(cls);
  (*briov2_class_props_descriptions)[cls.name()] = table;
  return table;
}

std::shared_ptr<const BrioObjectV2::PropertyTable> BrioObjectV2::brioPropsDescription() const {
  return brioPropsDescription(brioClass());
}

void BrioObjectV2::__pack(BrioOutputStream& stream) {
  auto table = brioPropsDescription();
  if (!table) throw BrioError("description != nil");
  std::shared_ptr<BrioObject> reference;
  for (const auto& [tag, info] : *table) {
    platform::Value value = valueForKey(info->name());
    if (!info->flag()) {
      if (value.isNull()) continue;
      // The reference record is fetched once per pack, and only when an optional field is present.
      if (!reference) reference = brioRefObject();
      if (reference && value == reference->valueForKey(info->name())) continue;
    }
    char letter = info->type().empty() ? '\0' : info->type()[0];
    if (isNumberLetter(letter, false)) {
      stream.writeInt(value.numberKind() == platform::Value::NumberKind::UInt64
                          ? static_cast<int64_t>(value.uint64Value())
                          : value.int64Value(),
                      tag);
    } else if (letter == 'd') {
      stream.writeDouble(value.doubleValue(), tag);
    } else if (letter == 'f') {
      stream.writeFloat(static_cast<float>(value.doubleValue()), tag);
    } else if (letter == '@') {
      stream.writeAnything(value, tag, info->flag() != 0);
    } else {
      throw BrioError("0");
    }
  }
}

void BrioObjectV2::__unpack(BrioInputStream& stream) {
  auto table = brioPropsDescription();
  if (!table) throw BrioError("description != nil");
  for (const auto& [tag, info] : *table) {
    bool required = info->flag() != 0;
    char letter = info->type().empty() ? '\0' : info->type()[0];
    if (isNumberLetter(letter, true)) {
      platform::Value number = stream.readNumber(tag, required);
      // An absent optional number leaves the member at its default.
      if (!number.isNull()) setValueForKey(number, info->name());
    } else if (letter == '@') {
      const BrioClass* cls = classOfTypeCode(info->type());
      // An extension description takes precedence; otherwise the field's own class describes what
      // to read.
      BrioDescription description = info->ext() ? BrioDescription(info->ext()) : BrioDescription(cls);
      platform::Value value = stream.readAnything(tag, required, description);
      if (value.isNull()) {
        // A string that is not valid UTF-8 reads as absent: a required field then fails as absent.
        if (required) throw BrioError("required == NO");
        continue;
      }
      // Without a class from the type code, any present value fails this check.
      if (!cls || !cls->isKindOfValue(value)) throw BrioError("[value isKindOfClass:propClass]");
      setValueForKey(value, info->name());
    } else {
      throw BrioError("0");
    }
  }
}
