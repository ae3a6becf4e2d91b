#include "crashreport/crash/CrashReporter.h"

#include <atomic>

#include "crashreport/core/Analytics.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaLocalStrategy.h"

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<CrashReporter> gInstance;
std::atomic<bool> gCleanBeforeUpload{false};
std::atomic<bool> gSymbolicateInProcess{false};
std::atomic<bool> gUserMachHandler{true};
}  // namespace

std::shared_ptr<CrashReporter> CrashReporter::sharedInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<CrashReporter>();
  return gInstance;
}

void CrashReporter::resetForTesting() {
  std::lock_guard lock(gInstanceMutex);
  gInstance.reset();
  gCleanBeforeUpload = false;
  gSymbolicateInProcess = false;
  gUserMachHandler = true;
}

CrashReporter::CrashReporter() = default;

void CrashReporter::install(const std::optional<std::string>& userId) {
  std::lock_guard lock(mutex_);
  AnaModel::getDefualtAnaModel()->setXua(userId.value_or(""));
  if (installed_) return;
  installed_ = true;
}

void CrashReporter::uninstall() {
  std::lock_guard lock(mutex_);
  installed_ = false;
}

void CrashReporter::disableCapture() {}

bool CrashReporter::isInstalled() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void CrashReporter::setUserId(const std::optional<std::string>& userId) {
  std::lock_guard lock(mutex_);
  if (userId && !userId->empty()) AnaModel::getDefualtAnaModel()->setXua(*userId);
}

void CrashReporter::setGUID(const std::optional<std::string>& guid) {
  std::lock_guard lock(mutex_);
  if (guid && !guid->empty()) AnaModel::getDefualtAnaModel()->setGuid(*guid);
}

bool CrashReporter::isLastCloseByCrash() {
  std::lock_guard lock(mutex_);
  if (!lastCloseByCrash_) {
    auto handler = CrashHandler::sharedInstance();
    lastCloseByCrash_ = handler->hasLastCrashNeedReport();
    if (*lastCloseByCrash_) handler->persistLastCrashNeedReport(false);
  }
  return *lastCloseByCrash_;
}

void CrashReporter::setExpMergeUpload(bool merge) {
  std::lock_guard lock(mutex_);
  mergeExp_ = merge;
}

bool CrashReporter::isExpMergeUpload() const {
  auto live = Analytics::getDefualtAnalytics()->localStrategy();
  auto crash = AnalyticsCrashModule::sharedInstance()->strategy();
  if (live && live->useServer() && crash) return crash->isMerge();
  std::lock_guard lock(mutex_);
  return mergeExp_;
}

void CrashReporter::setCleanBeforeUpload(bool clean) { gCleanBeforeUpload = clean; }
bool CrashReporter::isCleanBeforeUpload() const { return gCleanBeforeUpload; }
void CrashReporter::setEnableSymbolicateInProcess(bool on) { gSymbolicateInProcess = on; }
bool CrashReporter::isEnableSymbolicateInProcess() const { return gSymbolicateInProcess; }
void CrashReporter::setUserMachHandler(bool on) { gUserMachHandler = on; }

bool CrashReporter::uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate) {
  setDelegate(std::move(delegate));
  return true;
}

std::shared_ptr<CrashUploadResultDelegete> CrashReporter::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void CrashReporter::setDelegate(std::shared_ptr<CrashUploadResultDelegete> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}
