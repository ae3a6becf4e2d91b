#pragma once
// The couple's love-record store of a fuzz target, in a temporary folder of the target's name,
// made once per process.

#include <filesystem>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

inline bool loveRecordsFuzzStoreReady(const std::string& name) {
  auto root = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(root);
  platform::Sandbox::setRoot(root.string());
  platform::setLogLevel(platform::LogLevel::Error);
  THLoveRecordsModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
}
