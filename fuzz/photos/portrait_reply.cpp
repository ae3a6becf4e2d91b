// Any reply body read as a portrait-suit list: nothing crashes, and what is kept stays within the
// parser's bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/photos/portrait/THPortraitService.h"
#include "platform/foundation/Json.h"

namespace {
constexpr size_t kPortraitFuzzMaxBytes = 64 * 1024;

// An absent address passes; a present one longer than the parser's byte bound traps.
void checkAddress(const std::optional<std::string>& address) {
  if (address && address->size() > THPortraitSuitParser::kMaxAddressBytes) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kPortraitFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  THPortraitServiceResponse response;
  // The parsed reply is set as the response's source before the parser reads the same value into
  // it.
  response.setSourceData(*json);
  THPortraitSuitParser::parserPortraitInfomationToResponse(response, *json);
  if (response.portraitSuits().size() > THPortraitSuitParser::kMaxSuits) __builtin_trap();
  // Suits may be kept only when the response code is 0, so a reply that reads as failed must leave
  // the list empty.
  if (!response.portraitSuits().empty() && response.code() != 0) __builtin_trap();
  checkAddress(response.ownerPortraitURL());
  checkAddress(response.loverPortraitURL());
  // The owner and lover addresses are checked above; each kept suit's two addresses must meet the
  // same bound.
  for (const auto& suit : response.portraitSuits()) {
    checkAddress(suit->boyPortraitURL());
    checkAddress(suit->girlPortraitURL());
  }
  return 0;
}
