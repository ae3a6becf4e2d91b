// The settings' reply readers: any JSON text gives a score (settings and chat forms), a version
// with its feature lines and a last-changed line for the rights screen, without failing; the
// texts shown stay bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/shell/extras/THShellText.h"
#include "app/shell/rights/THRightScreens.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreInfoService.h"
#include "app/shell/settings/THScoreParser.h"
#include "app/shell/settings/THVersion.h"
#include "app/shell/settings/THVersionInfoService.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = platform::Json::parse(text);
  if (!json) return 0;
  if (!THScoreInfoService::scoreWithSettingData(*json)) __builtin_trap();
  THScoreParser::scoreWithSourceData(*json);
  if (!THVersionInfoService::versionWithSourceData(*json)) __builtin_trap();
  THVersionInfoService::featureMessage(*json);
  THVisitAuthorityViewController::lastModifyText((*json)["houseAuthority"]);
  // Malformed bytes read as U+FFFD (three bytes each), so the cut is a prefix of the text as it
  // reads, which may hold more bytes than the text itself.
  const auto cut = THShellTextPrefixOfCharacters(text, 8);
  const int64_t cutLength = platform::Text::utf16Length(cut.text);
  if (cut.text != platform::Text::substring(text, {0, cutLength})) __builtin_trap();
  if (cut.cut != (cutLength < platform::Text::utf16Length(text))) __builtin_trap();
  return 0;
}
