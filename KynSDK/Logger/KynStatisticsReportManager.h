#pragma once
// KynStatisticsReportManager: the count-sampled twin of KynReportMgr. It keeps every samples-th
// event, takes its common fields only from setCommonReportInfo, and reads its parameters once at
// creation (replaceable by the setters). Its lists are guarded by one lock; posts start on the
// main run loop.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Logger/KynBaseURLConnectionDelegate.h"
#include "KynSDK/Logger/KynReportQueue.h"
#include "KynSDK/Logger/KynStatisticsReportCommModel.h"
#include "KynSDK/Logger/KynStatisticsReportModel.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class KynBaseURLConnection;

class KynStatisticsReportManager : public KynBaseURLConnectionDelegate,
                                   public std::enable_shared_from_this<KynStatisticsReportManager> {
 public:
  static std::shared_ptr<KynStatisticsReportManager> getInstance();
  static void resetForTesting();

  void reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin, int32_t tmcost,
                  int32_t reqsize, int32_t rspsize, const std::optional<std::string>& sdkversion,
                  const std::optional<std::string>& seq, const std::optional<std::string>& serverip, int32_t port,
                  const std::optional<std::string>& detail);
  void reportLocalData();
  // "appid", "releaseversion", "xua", "device", "deviceinfo", "buildversion".
  void setCommonReportInfo(const platform::Value& info);
  static void setReportCnt(int32_t count);
  static void setReportInternal(int32_t seconds);
  static void setReportFrequency(int32_t samples);
  // Appends 52 made-up records and runs the due check.
  void test();

  void didConnectionFinished() override;
  void didConnectionFailed(const platform::NetError& error) override;

  size_t pendingCount();
  bool isPosting();

  KynStatisticsReportManager();

 private:
  void checkDue();  // lock held
  void post();      // lock held

  std::mutex lock_;
  int64_t requestCnt_ = 0;
  KynReportQueue queue_;
  KynStatisticsReportCommModel commModel_;
};
