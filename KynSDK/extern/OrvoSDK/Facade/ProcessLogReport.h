#pragma once
// The login process report: keeps the step records of login runs (UserLoginProcess), the newest
// of them in the file "Library/OrvoConf/orvo_login_log" (an XML property list holding the array of
// pending records) so that they survive a restart, and sends them to the account server: after a
// successful login or exchange over its own transfer channel (role 85), after a failure through
// the SDK's log upload.
//
// A record is a dictionary of texts with, under "log", the array of its network steps. Records
// are shared with the login process, which keeps filling the current one: every change goes
// through modify(), under the report's lock, because the log upload reports back on its own
// background queue and writes the file from there.
//
// Report data (big-endian): 0x00 0x01, the length of the compressed body (u16), the body: the
// JSON object {"os", "os_v", "app_v", "sdk_v", "ksid", "btime", "bver", "device", "app_n",
// "lst": the batch of records} compressed with zlib. At most 10240 compressed bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkFacade.h"
#include "KynSDK/extern/OrvoSDK/Log/UploadLogFile.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranCallbackProtocol.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTranSdk.h"
#include "platform/foundation/Value.h"

class ProcessLogReport : public OrvoTranCallbackProtocol, public std::enable_shared_from_this<ProcessLogReport> {
 public:
  using Record = std::shared_ptr<platform::Value>;

  static constexpr const char* kFileName = "orvo_login_log";
  static constexpr size_t kMaxPendingRecords = 20;
  static constexpr size_t kMaxCompressedBody = 10240;
  static constexpr uint32_t kRole = 85;

  // Loads the pending records from the report file (an unreadable file gives an empty list,
  // replaced at the next write).
  ProcessLogReport();
  ~ProcessLogReport() override;
  ProcessLogReport(const ProcessLogReport&) = delete;
  ProcessLogReport& operator=(const ProcessLogReport&) = delete;

  // Appends a record; beyond 20 pending records the oldest goes.
  void addObject(const Record& record);
  // Changes a record under the report's lock.
  void modify(const Record& record, const std::function<void(platform::Value&)>& change);
  // Writes the pending records to the file.
  void writeTofile();

  // The report body of the batch on its way, or none when no batch is out.
  std::optional<std::string> jsonLoginString() const;
  // The report data of the batch, or none without a body or when it does not compress into 10240
  // bytes.
  std::optional<platform::Data> jsonLoginData() const;

  // Sends the pending records over the transfer channel under the account's ST ticket.
  void reportLog(const std::shared_ptr<OrvoSdkFacade>& sdk, const std::string& account, uint32_t appid);
  // Sends the pending records through the log upload. Always 0.
  int32_t reportErrorLog(const std::shared_ptr<OrvoSdkFacade>& sdk, const std::string& account, uint32_t appid);
  // The batch arrived: drop it.
  void reportSucc();
  // The batch did not arrive: put it back ahead of the records added meanwhile.
  void reportFailed();

  // OrvoTranCallbackProtocol
  void tranSuccessWithData(const platform::Data& data) override;
  void tranFailed(int32_t result, const std::optional<std::string>& msg) override;

  // Snapshots for tests and the log.
  std::vector<platform::Value> pendingRecords() const;
  std::optional<std::vector<platform::Value>> batchRecords() const;
  bool isBatchOut() const;
  const std::string& filePath() const { return filePath_; }
  const std::shared_ptr<OrvoTranSdk>& transportSdk() const { return transportSdk_; }
  const std::shared_ptr<UploadLogFile>& uploadTool() const { return uploadTool_; }

  // The report data of a body text (none when it does not compress into 10240 bytes).
  static std::optional<platform::Data> reportData(const std::string& body);

 private:
  // Moves the pending records into the batch; false when a batch is already out.
  bool takeBatch();
  void writeLocked();

  std::string filePath_;
  std::vector<Record> loginArray_;
  std::optional<std::vector<Record>> loginArrayForSend_;
  std::shared_ptr<OrvoTranSdk> transportSdk_;
  mutable std::recursive_mutex locker_;
  std::shared_ptr<UploadLogFile> uploadTool_;
};
