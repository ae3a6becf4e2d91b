/*
 * Fills the caller's optional error slot with an AnalyticsError of the SDK's domain, reporting
 * false when no slot is given.
 */
#include "crashreport/util/AnaErrorPopulator.h"

bool AnaErrorPopulator::populateError(AnaErrorOut error, int64_t code, const std::string& description) {
  if (!error) return false;
  *error = AnalyticsError{AnalyticsError::kDomain, code, description};
  return true;
}
