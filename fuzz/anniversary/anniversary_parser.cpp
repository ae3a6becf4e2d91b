// Any reply body read as the anniversary list, as one item, as the detail of a stored anniversary
// and as the festival detail: nothing crashes, the store keeps at most the bounded number of
// anniversaries, and every anniversary has at most three reminders.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/anniversary/THAnniversaryModule.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryParser.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
// Inputs larger than this are dropped before parsing.
constexpr size_t kAnniversaryFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One-time setup in a static initializer: a sandbox under the temporary folder, a fixed time
  // zone for the day counts below, the module installed and the SQLite store opened; if opening
  // fails, ready stays false and every input is skipped.
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "fuzz_anniversary_parser";
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    platform::Calendar::setDefaultTimeZone("Asia/Shanghai");
    THAnniversaryModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
  }();
  if (!ready || size > kAnniversaryFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto db = THAnniversaryDataBase::sharedDataBase();
  auto list = THAnniversaryParser::anniversariesWithSourceData(*json, true);
  auto all = db->allAnniversary();
  // The store may hold up to twice the list's item bound; more than that traps.
  if (all && all->size() > 2 * THAnniversaryParser::kMaxListItems) __builtin_trap();
  // A list that comes back present but empty counts as a failure.
  if (list && list->empty()) __builtin_trap();

  auto item = THAnniversaryParser::anniversaryDataWithSourceData(*json, 0, true, true);
  // When the input is not one item, a fresh anniversary from the store takes the detail instead.
  auto target = item ? item : db->newAnniversaryData();
  THAnniversaryParser::anniversaryDetailDataWithSourceData(*json, target);
  if (target->reminders().size() > THAnniversaryParser::kMaxReminders) __builtin_trap();
  if (THAnniversaryParser::festivalAnniversaryDetailDataWithSourceData(*json).size() >
      THAnniversaryParser::kMaxReminders) {
    __builtin_trap();
  }
  if (all) {
    for (const auto& a : *all) {
      if (a->reminders().size() > THAnniversaryParser::kMaxReminders) __builtin_trap();
      a->numDaysToFire();
      a->numDaysPast();
    }
  }
  // Emptying and saving the store keeps each input from seeing the anniversaries of the one
  // before.
  db->removeAllAnniversary();
  db->save();
  return 0;
}
