#pragma once
// The network service's common utilities: big-endian integer codecs for the packet head, dotted
// addresses, the carrier and Wi-Fi queries, the result dictionary handed to the app when a request
// ends, the name tables of codes, a bit-flag setter, an address validator and the HTTP length
// scanner. The tables are read-only and safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// ---- integer codecs (most significant byte first) ----
void putUint16BE(uint16_t value, uint8_t* destination);
uint16_t getUint16BE(const uint8_t* source);
void putUint32BE(uint32_t value, uint8_t* destination);
uint32_t getUint32BE(const uint8_t* source);
void putUint64BE(uint64_t value, uint8_t* destination);

// ---- addresses ----
// "%d.%d.%d.%d" of the bytes from the most significant to the least significant.
std::string ipToString(uint32_t address);
// a.b.c.d -> a + b*256 + c*65536 + d*16777216 (the first number in the least significant byte).
// Not the inverse of ipToString.
uint32_t stringToIp(const std::string& text);
// Whether the whole text is a dotted IPv4 address of four numbers from 0 to 255 (false for none
// or empty text).
bool isValidIpAddress(const std::optional<std::string>& text);

// ---- network queries ----
// The SIM's mobile country code followed by its network code ("46001"); "nomnc" when the carrier
// has no name or either code is missing.
std::optional<std::string> getMncInfo();
// The BSSID of the current Wi-Fi network, or none.
std::optional<std::string> fetchWifiBSSID();

// ---- code texts ("" for an unknown code) ----
std::string getErrorDesc(int32_t code);
std::string getApnName(int32_t apn);
std::string getSendResultName(int32_t code);
std::string getSocketErrorName(int32_t code);
std::string getAddressSourceName(int32_t code);

// The result dictionary of a finished request: "sdkcode", "sdkdesc", "kyncode", "kyndesc",
// "bizcode", "bizdesc". The two messages are bytes read as UTF-8; bytes that are not UTF-8 are
// kept with every invalid sequence replaced by U+FFFD.
platform::Value makeResultDict(int32_t sdkCode, int32_t kynCode, std::string_view kynMessage, int32_t bizCode,
                               std::string_view bizMessage);

// ---- other ----
// Sets the bit and answers 1; 0, changing nothing, for a null pointer or a bit outside 0..31.
int32_t setBitFlag(uint32_t* flags, int32_t bit);
// Reads the body length from an HTTP reply head: 0 with both lengths written, or -1 for a head
// that is malformed or incomplete (nothing written then).
int32_t httpGetLen(const uint8_t* buffer, size_t length, int32_t* bodyLength, int32_t* totalLength);

// Whether the bytes are well-formed UTF-8.
bool kynIsValidUtf8(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string kynRepairUtf8(std::string_view text);
// A readable text of any value (texts and numbers as themselves, collections as JSON-like text).
std::string kynDescription(const platform::Value& value);
