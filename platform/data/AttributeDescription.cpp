/*
 * Gives each attribute type a readable name for messages, and tells the three integer widths apart
 * from every other type.
 */
#include "platform/data/AttributeDescription.h"

namespace platform {

const char* attributeTypeName(AttributeType type) {
  switch (type) {
    case AttributeType::Integer16:
      return "integer 16";
    case AttributeType::Integer32:
      return "integer 32";
    case AttributeType::Integer64:
      return "integer 64";
    case AttributeType::Double:
      return "double";
    case AttributeType::Boolean:
      return "boolean";
    case AttributeType::String:
      return "string";
    case AttributeType::Date:
      return "date";
    case AttributeType::Binary:
      return "binary data";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

bool isIntegerType(AttributeType type) {
  return type == AttributeType::Integer16 || type == AttributeType::Integer32 || type == AttributeType::Integer64;
}

}  // namespace platform
