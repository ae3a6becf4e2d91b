/*
 * Orders field descriptions by tag and renders one as a multi-line block of text.
 */
#include "Brio/BrioPropertyInfo.h"

#include <fmt/format.h>

#include "Brio/BrioPair.h"

int BrioPropertyInfo::compareWithTag(const BrioPropertyInfo& other) const {
  return tag_ < other.tag_ ? -1 : tag_ > other.tag_ ? 1 : 0;
}

std::string BrioPropertyInfo::description() const {
  // Doubled braces are fmt's literal braces. The flag is widened to int so it prints as a number.
  return fmt::format(
      "{{\n    tag      : {}\n    required : {}\n    name     : {}\n    type     : {}\n    ext      : {}\n}}\n", tag_,
      static_cast<int>(flag_), name_, type_, ext_ ? ext_->description() : std::string("(null)"));
}
