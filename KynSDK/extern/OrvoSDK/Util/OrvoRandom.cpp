/*
 * Fills caller buffers from the platform's secure random source, either as raw bytes or as ASCII
 * digits.
 */
#include "KynSDK/extern/OrvoSDK/Util/OrvoRandom.h"

#include "platform/foundation/Random.h"

uint8_t* orvo_random_key(uint8_t* buffer, int32_t length) {
  if (buffer && length > 0) platform::secureRandomFill(buffer, static_cast<size_t>(length));
  return buffer;
}

uint8_t* orvo_random_digits(uint8_t* buffer, int32_t length) {
  static constexpr char kDigits[] = "1234567890";
  if (!buffer) return buffer;
  // Each byte is a digit picked by one uniform draw out of ten.
  for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(kDigits[platform::secureRandomUniform(10)]);
  return buffer;
}
