/*
 * Out-of-line logging used by UnpackUvo when a required field is missing.
 */
#include "Brio/PackUvo.h"

#include "platform/foundation/Log.h"

namespace tarn {

void logUnpackRequireFailure(const char* text) {
  TWYN_LOG_WARN("exception : {}", text);
}

}  // namespace tarn
