/*
 * Holds the process-wide state of the SDK core, reached through getDefualtAnalytics, which the
 * interface facade reads and changes. Enabling sets the work type: AnalyticsInterface passes 0 for
 * the networked mode and 1 for the mode without network, and several facade calls accept or refuse
 * work by comparing against it. Before enabling, the facade creates the module list and registers
 * the crash module, so the modules exist by the time enabling runs. Flags, times and counters are
 * atomics with inline accessors. The strategy, module list, confirmer and test URL have
 * out-of-line accessors beside a recursive mutex.
 */
#pragma once
// Analytics: the SDK core: status, timing, the modules and the current common strategy. Enabling
// (once per process) starts the local service on a background queue: the life-cycle observers,
// the registrations of stored and replied types, the stored strategy, the first strategy query
// and its refresh, and traffic accounting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/core/AnaUploadConformer.h"
#include "crashreport/core/AnalyticsModule.h"
#include "platform/foundation/NotificationCenter.h"

class AnaLocalStrategy;

// Derives from enable_shared_from_this, so a member can hand out a shared_ptr to the instance only
// while it is already owned by one, as the shared default instance is.
class Analytics : public std::enable_shared_from_this<Analytics> {
 public:
  // The application's life-cycle notifications the core follows.
  static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
  static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
  static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";

  // Hands out the shared core; resetForTesting drops it so tests start from a fresh object.
  static std::shared_ptr<Analytics> getDefualtAnalytics();
  static void resetForTesting();

  Analytics();

  // The facade calls this only after checking analyticsEnabled, so a second enable returns false
  // there before this is reached.
  bool enableAnlytics(int32_t workType, const std::optional<std::string>& uin,
                      const std::optional<std::string>& gatewayIP);
  bool initLocalService();
  std::shared_ptr<AnalyticsModule> getModuleByKey(int32_t key) const;
  std::shared_ptr<AnaLocalStrategy> getCurrDBStrategy();
  bool fetchCommonStrategyFormDB();
  void registObserver();
  void appResumed();
  void appEnterBackground();
  void appExit();
  void cleanAnalytics();

  // The module list (absent until created).
  bool hasModuleList() const;
  void createModuleList();
  std::vector<std::shared_ptr<AnalyticsModule>> anaModules() const;
  void addModule(const std::shared_ptr<AnalyticsModule>& module);
  // Every module runs checkAndEnable, then (when asked) uploadModuleHistoryData.
  void checkAndEnableModules();
  void uploadModulesHistoryData();

  bool analyticsEnabled() const { return analyticsEnabled_; }
  std::shared_ptr<AnaLocalStrategy> localStrategy() const;
  void setLocalStrategy(std::shared_ptr<AnaLocalStrategy> strategy);
  std::shared_ptr<AnaUploadConformer> uploadConfirmer() const;
  void setUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer);
  bool enableBeforeServerStrategy() const { return enableBeforeServerStrategy_; }
  void setEnableBeforeServerStrategy(bool v) { enableBeforeServerStrategy_ = v; }
  bool cleanAfterFetch() const { return cleanAfterFetch_; }
  void setCleanAfterFetch(bool v) { cleanAfterFetch_ = v; }
  int32_t workType() const { return workType_; }
  std::optional<std::string> testServerUrl() const;
  void setTestServerUrl(std::optional<std::string> url);
  bool sdkMonitorEnabled() const { return sdkMonitorEnabled_; }
  void setSdkMonitorEnabled(bool v) { sdkMonitorEnabled_ = v; }
  int32_t status() const { return status_; }
  void setStatus(int32_t v) { status_ = v; }
  int64_t startTime() const { return startTime_; }
  int64_t serverInitTime() const { return serverInitTime_; }
  void setServerInitTime(int64_t v) { serverInitTime_ = v; }
  int64_t backGroundTime() const { return backGroundTime_; }
  int64_t resumeTime() const { return resumeTime_; }
  int32_t serverSyncDelay() const { return serverSyncDelay_; }
  void setServerSyncDelay(int32_t v) { serverSyncDelay_ = v; }

  static int64_t nowMilliseconds();

 private:
  // Mutable so const getters can lock it, and recursive so a method already holding it can call
  // another locking method on the same thread.
  mutable std::recursive_mutex mutex_;
  std::atomic<bool> analyticsEnabled_{false};
  std::shared_ptr<AnaLocalStrategy> localStrategy_;
  // Separates a list never created from one that is created but empty; the facade creates the list
  // only when hasModuleList is false, then adds the crash module when the list is empty.
  bool modulesCreated_ = false;
  std::vector<std::shared_ptr<AnalyticsModule>> anaModules_;
  std::shared_ptr<AnaUploadConformer> uploadConfirmer_;
  // Defaults to true until the facade's enableModuleFunctionBeforeSeverStrategy changes it.
  std::atomic<bool> enableBeforeServerStrategy_{true};
  std::atomic<bool> cleanAfterFetch_{false};
  // Stays -1 until enabling, so before then every facade check for 0 or 1 fails: the mixed
  // uploader getters return null and the confirmer cannot be registered.
  std::atomic<int32_t> workType_{-1};
  std::optional<std::string> testServerUrl_;
  std::atomic<bool> sdkMonitorEnabled_{true};
  std::atomic<int32_t> status_{0};
  std::atomic<int64_t> startTime_{0};
  std::atomic<int64_t> serverInitTime_{0};
  std::atomic<int64_t> backGroundTime_{0};
  std::atomic<int64_t> resumeTime_{0};
  // Seconds; the facade only stores values of zero or more.
  std::atomic<int32_t> serverSyncDelay_{0};
  // Tokens returned by the notification center for the life-cycle observers.
  std::vector<platform::NotificationCenter::ObserverToken> observers_;
};
