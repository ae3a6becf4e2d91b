#pragma once
// KynReportMgr: the statistics entry of the network service. Samples event records (one in
// accReportSamples), keeps them in memory and posts them in batches as one compressed form to the
// statistics endpoint ("/w.cgi"): when accReportCount records wait, when accReportInterval seconds
// have passed since the last post, or when the app goes to the background. A failed post's new
// records ride once more with the next post.
//
// One lock guards the lists, also for the background flush and the completion callbacks; one post
// is in flight at a time (records that fall due meanwhile wait for the next check). Posts start on
// the main run loop and complete there.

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
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class KynBaseURLConnection;

class KynReportMgr : public KynBaseURLConnectionDelegate, public std::enable_shared_from_this<KynReportMgr> {
 public:
  static constexpr const char* kReportPath = "/w.cgi";
  static constexpr const char* kFieldKeys =
      "commandid,apn,resultcode,stime,touin,tmcost,reqsize,rspsize,frequency,sdkversion,seq,serverip,port,detail";

  static std::shared_ptr<KynReportMgr> instance();
  static void resetForTesting();
  // "http://host[:port]" of the statistics endpoint (deployment data).
  static void setReportBaseURL(std::string baseURL);
  static std::string reportURL();

  // The entry of every event.
  void reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin, int32_t tmcost,
                  int32_t reqsize, int32_t rspsize, const std::optional<std::string>& sdkversion,
                  const std::optional<std::string>& seq, const std::optional<std::string>& serverip, int32_t port,
                  const std::optional<std::string>& detail);
  // One login record of the account SDK.
  void reportOrvoLoginLog(const platform::Value& record);
  // One result of the ticket request "kyn.login".
  void reportB2LoginLog(const platform::Value& record);
  // Posts everything now (the app entered the background).
  void reportLocalData();

  void didConnectionFinished() override;
  void didConnectionFailed(const platform::NetError& error) override;

  // The form text of a post (before compression).
  static std::string formText(const KynStatisticsReportCommModel& common,
                              const std::vector<KynStatisticsReportModel>& records);
  // zlib's one-shot compression of the form text.
  static platform::Data compressReportInfo(const std::string& form);

  // For tests: the records waiting, and the records of the post in flight.
  size_t currentCount();
  size_t historyCount();
  bool isPosting();

  KynReportMgr();

 private:
  bool hitToReport();  // lock held
  int32_t reportRatio() const;
  int32_t reportCount() const;
  int32_t reportInterval() const;
  bool shouldToReport();   // lock held
  void checkToReport();    // lock held
  void startReportData();  // lock held
  KynStatisticsReportModel reportModelFromOrvo(const platform::Value& record) const;
  KynStatisticsReportModel reportModelFromB2login(const platform::Value& record) const;
  static KynStatisticsReportCommModel getCommReportInfo();

  std::recursive_mutex lock_;
  KynReportQueue queue_;
  KynStatisticsReportCommModel commModel_;
  bool haveLoginLog_ = false;
};
