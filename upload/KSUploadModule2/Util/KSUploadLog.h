#pragma once
// printf-style log lines of the upload engine, through the SDK's one log receiver and level.

#include <string>

// The formatted text (outside text is always an argument, never the format).
std::string ksupFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ksupLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
