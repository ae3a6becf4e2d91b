/*
 * Copies the in-memory anniversary and prints it for debugging.
 */
#include "app/anniversary/model/THAnniversary.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"

// Copy-constructs from *this, so every member, including the optionals and the remindsList vector,
// is copied by its own copy constructor.
std::shared_ptr<THAnniversary> THAnniversary::deepCopyAnniversary() const {
  return std::make_shared<THAnniversary>(*this);
}

std::string THAnniversary::description() const {
  // A missing date prints as "(null)", and so does a missing creatorUin below. The two bools print
  // as 1 or 0.
  const std::string day = date ? SLDateUtil::defaultDateTimeStringWithDate(*date) : "(null)";
  return fmt::format("date: {}\nisLunarDate: {}\nidentifier: {}\nname: {}\nhasReminder: {}\ncreatorUin: {}\nanniversary: {}",
                     day, isLunarDate ? 1 : 0, identifier, name, hasReminder ? 1 : 0, creatorUin.value_or("(null)"),
                     className());
}
