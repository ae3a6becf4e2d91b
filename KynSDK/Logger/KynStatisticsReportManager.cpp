/*
 * A second statistics reporter with its own queue, counter-based sampling and settable common
 * fields, posting to KynReportMgr's report URL. reportData() counts every call, keeps only every
 * samples-th one, and posts when the queue is due by count or by interval; reportLocalData() posts
 * at once. Count, interval and samples start from built-in defaults, are overwritten once from the
 * common parameters, and can then be set directly. They are atomics shared by every instance.
 * Completion callbacks settle the in-flight batch under lock_.
 */
#include "KynSDK/Logger/KynStatisticsReportManager.h"

#include <atomic>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Logger/KSCommon.h"
#include "KynSDK/Logger/KynBaseURLConnection.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"

namespace {
std::mutex gKynStatisticsReportManagerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynStatisticsReportManager>> gKynStatisticsReportManagerInstanceHolder;
constinit std::shared_ptr<KynStatisticsReportManager>& gKynStatisticsReportManagerInstance = *gKynStatisticsReportManagerInstanceHolder;
std::once_flag gParametersRead;
// Defaults used until the common parameters are read.
std::atomic<int32_t> gCount{50};
std::atomic<int32_t> gInterval{600};
std::atomic<int32_t> gSamples{20};

void readParameters() {
  // The setters run this first, so the one-time read cannot later overwrite a value they set.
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
  std::lock_guard lock(gKynStatisticsReportManagerInstanceMutex);
  if (!gKynStatisticsReportManagerInstance) gKynStatisticsReportManagerInstance = std::make_shared<KynStatisticsReportManager>();
  return gKynStatisticsReportManagerInstance;
}

void KynStatisticsReportManager::resetForTesting() {
  std::lock_guard lock(gKynStatisticsReportManagerInstanceMutex);
  gKynStatisticsReportManagerInstance.reset();
}

KynStatisticsReportManager::KynStatisticsReportManager() {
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
  // A missing string key leaves its field empty (nullopt); the build comes from the "buildversion"
  // key.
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
  // Example: samples 20 keeps calls 20, 40, 60 and so on; samples 0 or less keeps none, though
  // every call is still counted.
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
  // Each record carries the samples value in force when it was kept.
  record.frequency = samples;
  record.sdkversion = sdkversion;
  record.seq = seq.value_or("");
  record.serverip = serverip;
  record.port = port;
  record.detail = detail.value_or("");
  queue_.add(std::move(record));
  // Reached only after a kept record, so dropped calls never start a time-based post here.
  checkDue();
}

void KynStatisticsReportManager::checkDue() {
  if (queue_.isDue(gCount.load(), gInterval)) post();
}

void KynStatisticsReportManager::reportLocalData() {
  std::lock_guard lock(lock_);
  post();
}

void KynStatisticsReportManager::post() {
  // Uses this manager's own common fields but the URL set on KynReportMgr.
  queue_.post(commModel_, KynReportMgr::reportURL(), weak_from_this());
}

void KynStatisticsReportManager::test() {
  std::lock_guard lock(lock_);
  // 52 records exceed the default count of 50, so with default parameters the queue is due by
  // count at once.
  for (int i = 0; i < 52; ++i) {
    KynStatisticsReportModel record;
    record.commandid = "kyn.test";
    record.apn = KSCommon::getNetworkType();
    record.resultcode = i;
    record.stime = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
    record.sdkversion = "2.0";
    record.seq = "";
    record.detail = "";
    queue_.add(std::move(record));
  }
  checkDue();
}

void KynStatisticsReportManager::didConnectionFinished() {
  std::lock_guard lock(lock_);
  queue_.postFinished();
}

void KynStatisticsReportManager::didConnectionFailed(const platform::NetError&) {
  std::lock_guard lock(lock_);
  // A failed batch's new records wait in the queue's retry list for the next post.
  queue_.postFailed();
}

size_t KynStatisticsReportManager::pendingCount() {
  std::lock_guard lock(lock_);
  return queue_.currentCount();
}

bool KynStatisticsReportManager::isPosting() {
  std::lock_guard lock(lock_);
  return queue_.isPosting();
}
