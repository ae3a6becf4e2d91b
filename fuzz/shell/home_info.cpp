// Any main-page reply: the page parses or is refused without failing; a parsed page names the
// couple's store by account numbers only, and the user, partner and house records read from any
// value. The stores a run opens are removed now and then so that a long run keeps the disk free.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoParser.h"
#include "app/shell/home/THLoveHouseInfo.h"
#include "fuzz/FuzzSetup.h"
#include "platform/foundation/Json.h"

namespace {

// "<own>_<partner>", each an account number or the no-partner mark.
bool accountNumbers(const std::string& key) {
  const size_t cut = key.find('_');
  if (cut == std::string::npos) return false;
  auto number = [](std::string_view part) {
    if (part == SNSCoreData::kNoPartner) return true;
    if (part.empty()) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  return number(std::string_view(key).substr(0, cut)) && number(std::string_view(key).substr(cut + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "fuzz_shell_home_info");
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    return fuzzSandbox("fuzz_shell_home_info");
  }();
  static unsigned runs = 0;
  if (++runs % 512 == 0) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
      if (entry.path().filename().string().find(".sqlite") != std::string::npos) std::filesystem::remove(entry, ec);
    }
  }
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  if (auto home = THHomeInfoParser::homeInfoWithSourceData(*json)) {
    if (!home->houseKey || !accountNumbers(*home->houseKey)) __builtin_trap();
  }
  (void)THUserInfoParser::userInfoWithSourceData(*json);
  (void)THUserInfoParser::pairUserInfoWithSourceData(*json);
  (void)THUserInfoParser::userInfoWithSourceData((*json)["user"]);
  (void)THLoveHouseParser::homeInfoWithSourceData(*json);
  return 0;
}
