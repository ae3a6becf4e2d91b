/*
 * Declares the static facade an application uses to start the SDK, set identity fields in the
 * shared model, tune traffic and storage limits and reach the mixed-mode uploaders. Enabling takes
 * one of two work types, and several calls only succeed in one of them. Optional text arguments
 * let callers pass nothing; the setters treat nothing and an empty string the same way. The
 * life-cycle hooks answer true and do no work. The operations of modules the SDK lacks log an
 * error and answer false.
 */
#pragma once
// AnalyticsInterface: the facade the app calls. Enabling happens once per process and registers
// the crash module; the setters fill the model; the traffic and store settings reach their
// owners. Operations of modules this SDK does not include log one line and answer false.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "crashreport/core/AnaUploadConformer.h"
#include "crashreport/util/AnalyticsError.h"
#include "platform/foundation/Value.h"

class AnaMixDataUploader;
class AnaMixSizeListener;
class CrashReporter;

class AnalyticsInterface {
 public:
  using Text = std::optional<std::string>;

  // Networked mode (work type 0); only this mode accepts an upload confirmer.
  static bool enableAnalytics(const Text& userId, const Text& gatewayIP);
  // Mode without network (work type 1); required by setStrategyForMaxPkgSize and the mixed
  // uploader getters.
  static bool enableAnalyticsWithoutNetwork(const Text& userId, const Text& gatewayIP);
  static int32_t getSDKStatus();
  static bool enableCrashReport(bool on);
  static void setSynchServerTimerDelay(int32_t seconds);
  static void setUserId(const Text& userId);
  static void setAppKey(const Text& key);
  static void setGUID(const Text& guid);
  static void setAppId(const Text& appId);
  static void setGameCPAppId(const Text& appId);
  static void setUserDefinedId(const Text& id);
  static void setLIMEI(const Text& limei);
  static void setChannelId(const Text& channel);
  static void setContact(const Text& contact);
  static void setBundleId(const Text& bundleId);
  static void setBundleVersion(const Text& version);
  static void setGatewayIp(const Text& gateway);
  static bool setDBPath(const Text& directory);
  // Rebuilds the store at the new directory, reporting failure through error; setDBPath only
  // records the path.
  static bool setDBPathAndReBuild(const Text& directory, AnaErrorOut error);
  static bool enableNetFlowRecord(bool on);
  static int32_t getCurrentMonthTotalNetFlow();
  static int32_t getToDayUsedNetFlow();
  static bool cleanNetFlowData();
  static bool setDayMaxUpFlow(int32_t bytes);
  static bool enableModuleFunctionBeforeSeverStrategy(bool on);
  // maxPkgSize takes effect only within 20 to 100, dbMaxSize only within 100 to 200.
  static bool setStrategyForMaxPkgSize(int32_t maxPkgSize, int32_t dbMaxSize);
  static bool registAnaUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer);
  static std::shared_ptr<AnaMixDataUploader> getMixDataUploader();
  static std::shared_ptr<CrashReporter> getCrashDataUploader();
  static bool registMixDataUploadNotifier(std::weak_ptr<AnaMixSizeListener> listener);
  static bool setAnalyticsServer(const Text& url);
  static bool setCleanBeforeMixUpload(bool clean);
  // These three hooks do nothing and always answer true.
  static bool onAppLaunch() { return true; }
  static bool onAppEnterBackGround() { return true; }
  static bool onAppResuemed() { return true; }

  // Modules this SDK does not include.
  static bool enableSpeedTrack(bool on);
  static bool testSpeedIp(const platform::Value& ips);
  static bool testSpeedDomain(const platform::Value& domains);
  static bool testSpeedHost(const platform::Value& hosts);
  static bool enableEventRecord(bool on);
  static bool onUserAction(const Text& name, bool succeeded, int64_t elapse, int64_t size,
                           const platform::Value& params);
  static bool onDirectUserAction(const Text& name, bool succeeded, int64_t elapse, int64_t size,
                                 const platform::Value& params);
  static bool onMergeUserAction(const Text& name, bool succeeded, int64_t elapse, int64_t size,
                                const platform::Value& params);
  static bool onMergeRealTimeUserAction(const Text& name, bool succeeded, int64_t elapse, int64_t size,
                                        const platform::Value& params);
  static bool setRealTimeEventUploaMaxCount(int32_t count);
  static bool setRealTimeEventUploadDuration(int32_t seconds);
  static void setUserRealEventDurationSecond(int32_t seconds);
  static bool getRealTimeEventDataUploader();
  static bool registRealTimeEventDataUploadNotifier();
  // Answers false without logging.
  static bool setDayMaxSpeedTrackCount(int32_t count);

  // Forgets every singleton of the SDK and waits for its background work (tests).
  static void resetForTesting();
};
