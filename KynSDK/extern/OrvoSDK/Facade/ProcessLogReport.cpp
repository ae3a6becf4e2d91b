/*
 * Collects login-run records, keeps the pending ones in a property-list file and sends them one
 * batch at a time. Records enter through addObject and are edited in place through modify.
 * takeBatch moves every pending record into loginArrayForSend_, and both senders turn that batch
 * into the compressed report through jsonLoginData. The transfer callbacks or the upload's
 * completions end the batch: reportSucc drops it, while reportFailed puts it back ahead of newer
 * records, and both then rewrite the file. All list state is guarded by locker_, because
 * completions can arrive on another queue.
 */
#include "KynSDK/extern/OrvoSDK/Facade/ProcessLogReport.h"

#include <fmt/format.h>
#include <zlib.h>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Null records are skipped, so the array can be shorter than the vector.
platform::Value arrayOf(const std::vector<ProcessLogReport::Record>& records) {
  platform::Value::Array array;
  array.reserve(records.size());
  for (const auto& record : records) {
    if (record) array.push_back(*record);
  }
  return platform::Value(std::move(array));
}

}  // namespace

ProcessLogReport::ProcessLogReport()
    : filePath_(OrvoPlatformInfo::dataSafeFilePathWithName(kFileName)), uploadTool_(std::make_shared<UploadLogFile>()) {
  if (platform::FileManager::fileExists(filePath_)) {
    ORVO_LOG(3, "Has Login Log file");
    std::string error;
    auto stored = platform::PropertyList::readFromFile(filePath_, &error);
    // Only dictionary entries of a top-level array are kept; any other entry is dropped and
    // disappears from the file at the next write.
    if (stored && stored->isArray()) {
      for (const auto& record : stored->array()) {
        if (record.isDictionary()) loginArray_.push_back(std::make_shared<platform::Value>(record));
      }
    } else {
      // The file is replaced whole at the next write; what could not be read is lost either way.
      ORVO_LOG(2, "Login Log file unreadable, starting empty: {}", error);
    }
  } else {
    ORVO_LOG(3, "Can not find Login Log file");
  }
}

ProcessLogReport::~ProcessLogReport() = default;

void ProcessLogReport::addObject(const Record& record) {
  if (!record) return;
  std::lock_guard lock(locker_);
  loginArray_.push_back(record);
  // With 20 records pending, the 21st push makes the size 21 and erases the front, so the oldest
  // goes and 20 remain.
  if (loginArray_.size() > kMaxPendingRecords) loginArray_.erase(loginArray_.begin());
}

// Null records are ignored. The change runs while locker_ is held, so it must not wait on another
// thread that needs the report's lock.
void ProcessLogReport::modify(const Record& record, const std::function<void(platform::Value&)>& change) {
  if (!record) return;
  std::lock_guard lock(locker_);
  change(*record);
}

void ProcessLogReport::writeTofile() {
  std::lock_guard lock(locker_);
  writeLocked();
}

// The caller must hold locker_. Only the pending list is written, never a batch that is out; a
// failed report merges the batch back and rewrites, which returns those records to the file. When
// serialization fails, no write is issued and the previous file stays.
void ProcessLogReport::writeLocked() {
  std::string error;
  auto bytes = platform::PropertyList::write(arrayOf(loginArray_), platform::PropertyList::Format::XML, &error);
  if (!bytes) {
    ORVO_LOG(2, "write Login Log file failed: {}", error);
    return;
  }
  // Write failures reach only the log; nothing is retried here.
  OrvoStoreWriter::shared().write(filePath_, std::move(*bytes), std::nullopt, [](const std::string& why) {
    ORVO_LOG(2, "write Login Log file failed: {}", why);
  });
}

std::vector<platform::Value> ProcessLogReport::pendingRecords() const {
  std::lock_guard lock(locker_);
  return arrayOf(loginArray_).array();
}

std::optional<std::vector<platform::Value>> ProcessLogReport::batchRecords() const {
  std::lock_guard lock(locker_);
  if (!loginArrayForSend_) return std::nullopt;
  return arrayOf(*loginArrayForSend_).array();
}

bool ProcessLogReport::isBatchOut() const {
  std::lock_guard lock(locker_);
  return loginArrayForSend_.has_value();
}

std::optional<std::string> ProcessLogReport::jsonLoginString() const {
  platform::Value batch;
  {
    std::lock_guard lock(locker_);
    if (!loginArrayForSend_) return std::nullopt;
    batch = arrayOf(*loginArrayForSend_);
  }
  platform::Value body = platform::Value::emptyDictionary();
  body.set("os", "1");
  // Without shared platform info, the body carries just "os", "sdk_v" from the constant, and
  // "lst".
  auto info = orvo_platform_info_shared();
  if (info) {
    body.set("os_v", info->iosVer());
    body.set("app_v", info->appBundleShortVersionString());
    body.set("sdk_v", fmt::format("{}", info->orvoBigVer()));
    body.set("ksid", info->guidForReport());
    body.set("btime", info->orvoBuildTime());
    body.set("bver", info->orvoIosSdkVer());
    body.set("device", info->devType());
    body.set("app_n", info->appMainBundleIndentify().value_or(""));
  } else {
    body.set("sdk_v", fmt::format("{}", OrvoPlatformInfo::kBigVersion));
  }
  body.set("lst", std::move(batch));
  std::string error;
  auto text = platform::Json::write(body, false, &error);
  if (!text) ORVO_LOG(2, "report body not written: {}", error);
  return text;
}

std::optional<platform::Data> ProcessLogReport::reportData(const std::string& body) {
  // compressBound gives the worst-case size. compress then lowers compressedLength to the bytes it
  // actually produced, and that value is what the cap and the header use.
  uLongf compressedLength = compressBound(static_cast<uLong>(body.size()));
  platform::Data compressed(compressedLength);
  int rc = compress(compressed.data(), &compressedLength, reinterpret_cast<const Bytef*>(body.data()),
                    static_cast<uLong>(body.size()));
  if (rc != Z_OK) {
    ORVO_LOG(2, "report body compress error {}", rc);
    return std::nullopt;
  }
  // The 10240-byte cap keeps the length within the two header bytes.
  if (compressedLength > kMaxCompressedBody) {
    ORVO_LOG(2, "report body too large: {} compressed bytes", compressedLength);
    return std::nullopt;
  }
  platform::Data data;
  data.reserve(4 + compressedLength);
  data.push_back(0x00);
  data.push_back(0x01);
  // The length is big-endian: 300 compressed bytes (0x012C) give 0x01 then 0x2C, so the data
  // starts 00 01 01 2C and the 300 body bytes follow.
  data.push_back(static_cast<uint8_t>(compressedLength >> 8));
  data.push_back(static_cast<uint8_t>(compressedLength));
  data.insert(data.end(), compressed.begin(), compressed.begin() + static_cast<ptrdiff_t>(compressedLength));
  return data;
}

std::optional<platform::Data> ProcessLogReport::jsonLoginData() const {
  auto body = jsonLoginString();
  if (!body) return std::nullopt;
  return reportData(*body);
}

bool ProcessLogReport::takeBatch() {
  std::lock_guard lock(locker_);
  if (loginArrayForSend_) return false;
  // Only one batch can be out at a time. clear() makes the moved-from vector certainly empty, so
  // new records start a fresh pending list.
  loginArrayForSend_ = std::move(loginArray_);
  loginArray_.clear();
  return true;
}

void ProcessLogReport::reportLog(const std::shared_ptr<OrvoSdkFacade>& sdk, const std::string& account,
                                 uint32_t appid) {
  if (!takeBatch()) {
    ORVO_LOG(3, "login report already out");
    return;
  }
  // The transport is created once and kept, with this report as its callback target through a weak
  // reference.
  if (!transportSdk_) transportSdk_ = OrvoTranSdk::initWithOrvoSdk(sdk, weak_from_this());
  int32_t result = transportSdk_->sendToOrvoTran(account, appid, kRole, jsonLoginData());
  ORVO_LOG(3, "login report send return {}", result);
  // A send that is not accepted restores the batch at once; an accepted send ends in
  // tranSuccessWithData or tranFailed.
  if (result != OrvoTranSdk::kSent) reportFailed();
}

int32_t ProcessLogReport::reportErrorLog(const std::shared_ptr<OrvoSdkFacade>& sdk, const std::string& account,
                                         uint32_t appid) {
  if (!takeBatch()) {
    ORVO_LOG(3, "login report already out");
    return 0;
  }
  // uin stays 0 and st stays null when there is no sdk, the account has no basic info, or no ST
  // ticket exists for the appid. The package is still built and uploaded in these cases.
  uint32_t uin = 0;
  std::shared_ptr<MemSig> st;
  if (sdk) {
    if (auto info = sdk->getBasicUserInfo(account)) uin = info->dwUserUin();
    // Tickets are kept under the uin text; a name account is looked up through its uin.
    std::string key = account;
    if (sdk->isNameAccount(account)) {
      platform::Value names = sdk->sdkNameDictionary();
      const platform::Value* found = names.find(platform::Value(account));
      if (found && found->isString()) key = found->string();
    }
    auto sigs = sdk->sdkSigDictionary();
    auto set = sigs.find(key);
    if (set != sigs.end() && set->second) st = set->second->sigByAppid(appid, "ST");
  }
  auto data = jsonLoginData();
  // Without report data (the JSON write failed, compression failed, or the body exceeds 10240
  // compressed bytes), the package carries an empty payload.
  platform::Data package = uploadTool_->makeLogPkg(UploadLogFile::kLoginProcessRecord,
                                                   data ? platform::ByteView(*data) : platform::ByteView(), uin, appid,
                                                   st, static_cast<int64_t>(platform::Clock::wallTime()));
  // The completions hold a strong reference, so the report lives until the upload answers.
  auto self = shared_from_this();
  uploadTool_->uploadLogPkg(
      std::move(package), [self] { self->reportSucc(); }, [self] { self->reportFailed(); });
  return 0;
}

void ProcessLogReport::reportSucc() {
  std::lock_guard lock(locker_);
  ORVO_LOG(3, "report batch of {} records", loginArrayForSend_ ? loginArrayForSend_->size() : 0);
  // The sent records are gone for good; the file is rewritten with only the records added
  // meanwhile.
  loginArrayForSend_.reset();
  writeLocked();
  ORVO_LOG(3, "reportSucc");
}

void ProcessLogReport::reportFailed() {
  std::lock_guard lock(locker_);
  ORVO_LOG(3, "report batch of {} records", loginArrayForSend_ ? loginArrayForSend_->size() : 0);
  if (loginArrayForSend_) {
    // Example: with batch A, B out and C added meanwhile, the pending list becomes A, B, C, so the
    // original order is kept.
    std::vector<Record> merged = std::move(*loginArrayForSend_);
    merged.insert(merged.end(), loginArray_.begin(), loginArray_.end());
    loginArray_ = std::move(merged);
  }
  loginArrayForSend_.reset();
  writeLocked();
  ORVO_LOG(3, "reportFailed");
}

// The returned data is only logged by its size; any answer counts as delivery.
void ProcessLogReport::tranSuccessWithData(const platform::Data& data) {
  reportSucc();
  ORVO_LOG(3, "tran back data {} bytes", data.size());
}

void ProcessLogReport::tranFailed(int32_t result, const std::optional<std::string>& msg) {
  ORVO_LOG(2, "login report tran failed {} {}", result, msg.value_or(""));
  reportFailed();
}
