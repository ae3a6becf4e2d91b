#pragma once
// The login SDK's error log: every log site's line is kept here, in one file a day under
// "Library/Caches/OrvoCache", named by the standard Base64 of the day text "%d%02d%02d".
//
// A file is a list of batches, each a u32 big-endian length and a zlib stream of the batch's
// lines. Lines are buffered and written ten at a time; a line is cut to its first 512 characters
// (UTF-16 units, line break included). A day's file stops growing once it holds 1 MiB (one more
// batch is written after it first reaches that size); files older than seven days are deleted
// when the log is created. Lines may come from any thread.
//
// The log also uploads day files to the log service on request (UploadLogFile), under the ST
// ticket of the login appid of the account being logged in.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkAccounts.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoErrorLogSink.h"
#include "KynSDK/extern/OrvoSDK/Log/UploadLogFile.h"

class ErrorLogReport : public OrvoErrorLogSink {
 public:
  static constexpr uint64_t kMaxFileSize = 1048576;
  static constexpr size_t kMaxLineLength = 512;
  static constexpr size_t kLinesPerBatch = 10;
  static constexpr double kMaxFileAge = 604800;
  static constexpr const char* kDirName = "OrvoCache";

  // The one error log, created on first call (from any thread).
  static std::shared_ptr<ErrorLogReport> singleton();
  // Forgets the singleton (tests).
  static void resetForTesting();

  // Creates the line list, then deletes day files older than seven days.
  ErrorLogReport();

  // Keeps one line (a line break is added): 0, -106 when the day's file is full, or the result of
  // the flush that the tenth buffered line triggers.
  int32_t writeLog(const std::string& line) override;
  // Writes the buffered lines as one batch: 0, or -148, -152, -157, -167, -177, -201, -210.
  int32_t syncLog();
  // One text per batch of today's file; none when the file is missing or unreadable. A batch
  // that does not inflate is left out; a batch cut short ends the list.
  std::optional<std::vector<std::string>> readLog() const;
  // The batches of a day file's content, as readLog gives them.
  static std::vector<std::string> batchesFromData(platform::ByteView content);

  // Uploads one day's file ("%d%02d%02d"): 0, -298, -303 or -310 (file not readable). A file of
  // two bytes or less is not sent.
  int32_t uploadLogWithDay(const std::string& day);
  // Uploads the days from the first time to the second in steps of a day (seconds since 1970):
  // 0, or -349 when the second is before the first.
  int32_t uploadLogFromDay(int64_t fromTime, int64_t toTime);
  // Uploads today's file: 0, or -372.
  int32_t uploadLog();

  // Today's day text, the day text of a time (local calendar), its file name, the folder.
  static std::string _curDay();
  static std::string dayText(double secondsSince1970);
  static std::string _dayByBase64(const std::string& day);
  static std::string _dirPath();
  // dir/name, creating the folder when missing.
  static std::string _filePathWithDirName(const std::string& dirName, const std::string& fileName);
  static std::string generateDate();

  // The account being logged in; sets the stamped uin from it while that is still 0.
  void setUserAccount(const std::string& account);
  std::string userAccount() const;
  // The facade; when it knows the account, the stamped uin becomes the account's uin.
  void setOrvoSdk(std::weak_ptr<OrvoSdkAccounts> sdk);
  std::shared_ptr<OrvoSdkAccounts> orvoSdk() const;
  void setAppid(uint32_t appid) { appid_ = appid; }
  uint32_t appid() const { return appid_; }
  uint32_t uin_() const override { return uin_value_; }
  void setUin_(uint32_t uin) { uin_value_ = uin; }
  std::vector<std::string> logArray_() const;
  void setLogArray_(std::vector<std::string> lines);
  bool bOutOfSize_() const { return outOfSize_; }
  void setBOutOfSize_(bool value) { outOfSize_ = value; }
  bool bOutOfSizeAndHadSync_() const { return outOfSizeAndHadSync_; }
  void setBOutOfSizeAndHadSync_(bool value) { outOfSizeAndHadSync_ = value; }
  std::shared_ptr<UploadLogFile> uploadTool_() const;
  void setUploadTool_(std::shared_ptr<UploadLogFile> tool);

 private:
  void deleteOldFiles();

  mutable std::mutex fieldsMutex_;
  std::string userAccount_;
  std::weak_ptr<OrvoSdkAccounts> orvoSdk_;
  std::shared_ptr<UploadLogFile> uploadTool_value_;
  std::atomic<uint32_t> appid_{0};
  std::atomic<uint32_t> uin_value_{0};

  mutable std::mutex listMutex_;
  std::vector<std::string> logArray_value_;

  // Serialises flushes; guards the day the size flags belong to.
  std::mutex fileMutex_;
  std::string outOfSizeDay_;
  std::atomic<bool> outOfSize_{false};
  std::atomic<bool> outOfSizeAndHadSync_{false};
};
