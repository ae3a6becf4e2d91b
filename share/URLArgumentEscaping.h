#pragma once
// Escaping of texts used as URL arguments (UTF-8, upper-case percent escapes).

#include <optional>
#include <string>
#include <string_view>

// Escapes every character except letters, digits and "-._~": everything not allowed in URLs and
// also each of "!*'();:@&=+$,/?%#[]".
std::string urlArgumentEscapedString(std::string_view text);
// Escapes the characters not allowed in URLs but leaves the reserved ones, and "%", as they are.
std::string urlArgumentEscapedStringKeepingReserved(std::string_view text);
// Every "+" becomes a blank, then percent escapes are resolved as UTF-8. Absent when an escape is
// malformed or the result is not UTF-8.
std::optional<std::string> urlArgumentUnescapedString(std::string_view text);
// As urlArgumentUnescapedString, but a backslash followed by "x" or "X" first becomes "%", so a
// JSON-style hexadecimal escape ("\x41") turns into its character.
std::optional<std::string> jsonAndUrlUnescapedString(std::string_view text);
