/*
 * Formats exception texts printf-style, first into a 256-byte stack buffer and, when the text is
 * longer, again into a string sized from the count the first pass returned.
 */
#include "Brio/tarn/BrioException.h"

#include <cstdarg>
#include <cstdio>

namespace tarn {

std::string brioFormat(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return format;
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // The first pass used up the argument list, so it must be started again before the second.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace tarn
