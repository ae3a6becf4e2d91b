/*
 * Formats printf-style text into a std::string. For log lines, it passes that text to the
 * configuration manager only when the level is enabled.
 */
#include "upload/KSUploadModule2/Util/KSUploadLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

namespace {
std::string ksupLogFormatArgs(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass measures on a copy, because vsnprintf consumes the va_list that the second pass
  // still needs. n excludes the terminator, hence the n + 1.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(n));
}
}  // namespace

std::string ksupFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = ksupLogFormatArgs(format, args);
  va_end(args);
  return text;
}

void ksupLog(int level, const char* format, ...) {
  // The level is checked before formatting, so disabled levels cost no formatting.
  if (!KSUploadConfigManager::logs(level)) return;
  va_list args;
  va_start(args, format);
  std::string text = ksupLogFormatArgs(format, args);
  va_end(args);
  KSUploadConfigManager::log(level, text);
}
