#pragma once
// Text checks of the login SDK's wire formats: texts arrive as UTF-8 or ASCII bytes, and a few
// fields count characters as the phone does (UTF-16 code units).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

bool orvoIsValidUtf8(std::string_view bytes);
bool orvoIsAscii(std::string_view bytes);
// UTF-16 code units of a UTF-8 text (a code point above U+FFFF counts two).
size_t orvoUtf16Length(std::string_view utf8);
// The bytes as text when they are valid in the encoding (ASCII or UTF-8), else empty.
std::string orvoTextFromBytes(platform::ByteView bytes, bool asciiOnly);
// The longest prefix of a UTF-8 text that has at most `units` UTF-16 code units, cut between
// code points (a pair that would straddle the limit is left out whole).
std::string orvoUtf16Prefix(std::string_view utf8, size_t units);
// The longest suffix with at most `units` UTF-16 code units, cut between code points.
std::string orvoUtf16Suffix(std::string_view utf8, size_t units);
