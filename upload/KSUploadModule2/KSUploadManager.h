#pragma once
// The upload SDK's facade: takes a queue of packets, opens upload requests that pull them one at a
// time (oldest first), counts and relays the results to its delegate on the main thread, checks
// its requests every 10 seconds and passes application events on. All public operations run on
// the main thread; getNextUploadFile is the one called from request threads.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "upload/KSUploadModule2/Request/KSUploadRequest.h"

namespace platform {
class Timer;
}

class KSUploadPacket;
class KSUploadRespPacket;

// The app's receiver of results. Every operation is optional: a form answers false when the
// delegate does not implement it, so the manager falls back to the next form.
class KSUploadDelegate {
 public:
  virtual ~KSUploadDelegate() = default;
  virtual bool ksUploadRecvTotal(const std::string& path, int64_t recv, int64_t total) {
    (void)path, (void)recv, (void)total;
    return false;
  }
  virtual bool ksUploadProgress(const std::string& path, float progress) { (void)path, (void)progress; return false; }
  virtual bool ksUploadIndexProgress(int32_t index, float progress) { (void)index, (void)progress; return false; }
  virtual bool ksUploadSucess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data) {
    (void)path, (void)data;
    return false;
  }
  virtual bool ksUploadIndexSucess(int32_t index, const std::shared_ptr<KSUploadRespPacket>& data) {
    (void)index, (void)data;
    return false;
  }
  virtual bool ksUploadFail(const std::string& path, const KSUploadError& error) { (void)path, (void)error; return false; }
  virtual bool ksUploadIndexFail(int32_t index, const KSUploadError& error) { (void)index, (void)error; return false; }
  virtual void ksUploadBegin(const std::shared_ptr<KSUploadPacket>& packet) { (void)packet; }
  virtual void ksUploadReadyV2(const std::string& path, bool state) { (void)path, (void)state; }
  virtual void ksUploadFinish(int32_t succNum, int32_t failNum, bool isExplicitCancel) {
    (void)succNum, (void)failNum, (void)isExplicitCancel;
  }
};

class KSUploadManager : public std::enable_shared_from_this<KSUploadManager> {
 public:
  static constexpr double kCheckSeconds = 10.0;
  static constexpr const char* kAlbumPicOkNotification = "uploadAlbumPicOk";

  static std::shared_ptr<KSUploadManager> create();
  static std::shared_ptr<KSUploadManager> instance();
  static void resetForTesting();
  ~KSUploadManager();

  void setFiles(std::vector<std::shared_ptr<KSUploadPacket>> files);
  std::vector<std::shared_ptr<KSUploadPacket>> files() const;
  int32_t maxUpCnt() const { return maxUpCnt_; }
  void setMaxUpCnt(int32_t count) { maxUpCnt_ = count; }
  void setUploaddelegate(std::weak_ptr<KSUploadDelegate> delegate) { delegate_ = std::move(delegate); }

  void start();
  void cancel();
  void reset();
  void appendItem(std::shared_ptr<KSUploadPacket> packet);
  bool deleteItem(const std::string& path);
  bool pause(const std::string& path);
  void checkRetainCountBeforeRelease();
  size_t requestCount() const;

  // From requests. getNextUploadFile runs on the request's thread; the others on the main thread.
  // The next waiting file for `asking`, taken out of the queue; nothing for a request the manager
  // has let go of (cancelled), so that a batch queued after a cancel goes only to a request of its own.
  std::shared_ptr<KSUploadPacket> getNextUploadFile(const KSUploadRequest& asking);
  void notifySucess(int32_t index, const std::string& file, const std::shared_ptr<KSUploadRespPacket>& data);
  void notifyFail(int32_t index, const std::string& file, const KSUploadError& error);
  void notifyProcess(int32_t index, const std::string& file, int64_t recvlen, int64_t totallen);
  void notifyRequestFinish(const std::shared_ptr<KSUploadRequest>& request, bool isExplicitCancel);
  void notifyRequestFinishAndKeepAlive(bool isExplicitCancel);
  void notifyRequestFinishAndRemove(const std::shared_ptr<KSUploadRequest>& request);
  void notifyReadyUploadV2(const std::string& path, bool state);
  void notifyBeginUpload(const std::shared_ptr<KSUploadPacket>& packet);
  void notifyConnected();

  void checkState();
  void applicationWillEnterBackground();
  void applicationWillEnterForeground();

 private:
  // Cancels the current file of the request that is sending the path (lock_ held); false when no
  // request is.
  bool cancelRunningFile(const std::string& path);
  KSUploadManager() = default;
  void openRequest();
  void startCheckTimer();
  void stopCheckTimer();
  void checkTimerStatus();
  void applicationEventListen();
  void removeApplicationEventListen();
  void clearUpInfo();
  void freeAllData();
  bool hasConnectionPacketLocked() const;
  std::shared_ptr<KSUploadDelegate> delegate() const { return delegate_.lock(); }

  mutable std::recursive_mutex lock_;  // the waiting queue, the request list and the counters
  std::optional<std::deque<std::shared_ptr<KSUploadPacket>>> files_;
  int32_t maxUpCnt_ = 1;
  std::weak_ptr<KSUploadDelegate> delegate_;
  std::vector<std::shared_ptr<KSUploadRequest>> reqQueue_;
  std::shared_ptr<platform::Timer> checkTimer_;
  double beginTime_ = 0;
  int32_t succNum_ = 0;
  int32_t failNum_ = 0;
  platform::NotificationCenter::ObserverToken backgroundToken_;
  platform::NotificationCenter::ObserverToken foregroundToken_;
};
