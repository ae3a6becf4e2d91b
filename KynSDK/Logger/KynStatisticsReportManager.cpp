#include "KynSDK/Logger/KynStatisticsReportManager.h"

#include <atomic>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Logger/KSCommon.h"
#include "KynSDK/Logger/KynBaseURLConnection.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/DispatchQueue.h"

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<KynStatisticsReportManager> gInstance;
std::once_flag gParametersRead;
std::atomic<int32_t> gCount{50};
std::atomic<int32_t> gInterval{600};
std::atomic<int32_t> gSamples{20};

void readParameters() {
  std::call_once(gParametersRead, [] {
    auto p = DataStore::sharedInstance()->commonParm();
    gCount = p->accReportCount();
    gInterval = p->accReportInterval();
    gSamples = p->accReportSamples();
  });
}

std::optional<std::string> textOf(const platform::Value& info, const char* key) {
  const platform::Value& v = info[key];
  if (v.isNull()) return std::nullopt;
  return v.isString() ? v.string() : v.description();
}
}  // namespace

std::shared_ptr<KynStatisticsReportManager> KynStatisticsReportManager::getInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<KynStatisticsReportManager>();
  return gInstance;
}

void KynStatisticsReportManager::resetForTesting() {
  std::lock_guard lock(gInstanceMutex);
  gInstance.reset();
}

KynStatisticsReportManager::KynStatisticsReportManager() : lastRepTime_(platform::Date::now()) {
  readParameters();
}

void KynStatisticsReportManager::setReportCnt(int32_t count) {
  readParameters();
  gCount = count;
}
void KynStatisticsReportManager::setReportInternal(int32_t seconds) {
  readParameters();
  gInterval = seconds;
}
void KynStatisticsReportManager::setReportFrequency(int32_t samples) {
  readParameters();
  gSamples = samples;
}

void KynStatisticsReportManager::setCommonReportInfo(const platform::Value& info) {
  std::lock_guard lock(lock_);
  commModel_.appid = info["appid"].intValue();
  commModel_.releaseversion = textOf(info, "releaseversion");
  commModel_.xua = textOf(info, "xua");
  commModel_.device = textOf(info, "device");
  commModel_.deviceinfo = textOf(info, "deviceinfo");
  commModel_.build = textOf(info, "buildversion");
}

void KynStatisticsReportManager::reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin,
                                            int32_t tmcost, int32_t reqsize, int32_t rspsize,
                                            const std::optional<std::string>& sdkversion,
                                            const std::optional<std::string>& seq,
                                            const std::optional<std::string>& serverip, int32_t port,
                                            const std::optional<std::string>& detail) {
  std::lock_guard lock(lock_);
  ++requestCnt_;
  int32_t samples = gSamples;
  if (samples <= 0 || requestCnt_ % samples != 0) return;
  KynStatisticsReportModel record;
  record.commandid = commandId;
  record.apn = KSCommon::getNetworkType();
  record.resultcode = ret;
  record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  record.touin = uin;
  record.tmcost = tmcost;
  record.reqsize = reqsize;
  record.rspsize = rspsize;
  record.frequency = samples;
  record.sdkversion = sdkversion;
  record.seq = seq.value_or("");
  record.serverip = serverip;
  record.port = port;
  record.detail = detail.value_or("");
  current_.push_back(std::move(record));
  checkDue();
}

void KynStatisticsReportManager::checkDue() {
  auto elapsed = static_cast<int64_t>(platform::Date::now().timeIntervalSince(lastRepTime_));
  if (current_.size() >= static_cast<size_t>(std::max(0, gCount.load())) || elapsed >= gInterval) post();
}

void KynStatisticsReportManager::reportLocalData() {
  std::lock_guard lock(lock_);
  post();
}

void KynStatisticsReportManager::post() {
  if (posting_) return;
  std::vector<KynStatisticsReportModel> list = history_;
  list.insert(list.end(), current_.begin(), current_.end());
  if (list.empty()) return;
  platform::Data body = KynReportMgr::compressReportInfo(KynReportMgr::formText(commModel_, list));
  std::string url = KynReportMgr::reportURL();
  posting_ = true;
  std::weak_ptr<KynStatisticsReportManager> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, body = std::move(body), url] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<KynBaseURLConnection> connection;
    {
      std::lock_guard lock(self->lock_);
      if (!self->connection_) self->connection_ = KynBaseURLConnection::create(self);
      connection = self->connection_;
    }
    connection->post(url, body);
  });
  lastRepTime_ = platform::Date::now();
  sending_ = std::move(current_);
  current_.clear();
  history_.clear();
}

void KynStatisticsReportManager::test() {
  std::lock_guard lock(lock_);
  for (int i = 0; i < 52; ++i) {
    KynStatisticsReportModel record;
    record.commandid = "kyn.test";
    record.apn = KSCommon::getNetworkType();
    record.resultcode = i;
    record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
    record.sdkversion = "2.0";
    record.seq = "";
    record.detail = "";
    current_.push_back(std::move(record));
  }
  checkDue();
}

void KynStatisticsReportManager::didConnectionFinished() {
  std::lock_guard lock(lock_);
  sending_.clear();
  posting_ = false;
}

void KynStatisticsReportManager::didConnectionFailed(const platform::NetError&) {
  std::lock_guard lock(lock_);
  history_ = std::move(sending_);
  sending_.clear();
  posting_ = false;
}

size_t KynStatisticsReportManager::pendingCount() {
  std::lock_guard lock(lock_);
  return current_.size();
}

bool KynStatisticsReportManager::isPosting() {
  std::lock_guard lock(lock_);
  return posting_;
}
