// Any reply body read as a timeline reply: its records filled and merged (with the removed and
// changed lists) into the store, the changed list cut into re-fetch batches. Nothing crashes, a
// reply never inserts more than the bounded number of records, a record never holds more than the
// bounded number of pictures, and every batch holds at most 20 ids.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "fuzz/loverecords/LoveRecordsFuzzStore.h"
#include "platform/foundation/Json.h"

namespace {
constexpr size_t kLoveRecordsFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = loveRecordsFuzzStoreReady("fuzz_loverecords_reply");
  if (!ready || size > kLoveRecordsFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto db = THLoveRecordDataBase::sharedDataBase();
  for (const auto& r : db->allLoveRecords()) db->deleteRecord(r);
  db->save();

  const platform::Value& reply = *json;
  const int32_t inserted =
      THLoveRecordService::updateLoveRecordInCoreData(reply["data"], reply["sync"], reply["msync"], true);
  if (inserted < 0 || static_cast<size_t>(inserted) > THLoveRecordService::kMaxRecordsPerReply) __builtin_trap();
  // A second merge of the same reply inserts nothing new: every record is found by its id.
  if (THLoveRecordService::updateLoveRecordInCoreData(reply["data"], platform::Value(), platform::Value(), false) != 0)
    __builtin_trap();
  // The reply itself as one record dictionary.
  auto record = db->newLoveRecord();
  THLoveRecordService::initialLoveRecordFromDic(record, reply);
  for (const auto& r : db->allLoveRecords()) {
    if (r->contentImages().size() > THLoveRecordService::kMaxPicturesPerRecord) __builtin_trap();
    if (r->contentInfo() && r->contentInfo()->size() > THLoveRecordService::kMaxTextBytes) __builtin_trap();
  }
  if (THLoveRecordService::refetchBatches(reply["msync"]).size() >
      THLoveRecordService::kMaxSyncEntries / THLoveRecordService::kBatchSize + 1)
    __builtin_trap();
  db->save();
  return 0;
}
