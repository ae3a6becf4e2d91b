#pragma once
// SNSFileUploader: the app's one uploader of pictures and voice clips. Features hand it an image, a
// picture file or voice data with a delegate; it writes the data to a file in its own folder,
// queues it as a target, fetches the account's A2 and B2 tickets from the login service, uploads
// the targets one at a time through the upload SDK's facade as TWUploadPhoto / TWUploadSound,
// guards each upload with a 40-second watchdog, reads the server's answer into THUploadPicInfoResp
// or THUploadSoundInfoResp and tells the target's delegate. It also configures the upload SDK once
// (user agent, device, account, log and report receivers) and reports each exchange's result and
// duration to the analytics SDK. Main thread only; every delegate call comes on the main thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/SNSFileUploader/TWUploadPacket.h"

namespace platform {
class Image;
class Timer;
}  // namespace platform

class EVRAppMonitorStat;
class SNSFileUploader;
class SNSLoginService;
class SNSLoginServiceDelegate;

// The error a failed upload is told with: the SDK's, the watchdog's, or the uploader's own.
struct SNSFileUploadError {
  int32_t code = 0;
  std::string domain;
};

// A caller of the uploader. Every operation is optional. uploadType: 0 picture, 1 voice.
class SNSFileUploaderDelegate {
 public:
  virtual ~SNSFileUploaderDelegate() = default;
  // progress from 0 to 1.
  virtual void uploadProgress(SNSFileUploader& uploader, float progress, int32_t uploadType, int64_t index) {
    (void)uploader, (void)progress, (void)uploadType, (void)index;
  }
  // result: a THUploadPicInfoResp for a picture, a THUploadSoundInfoResp for voice, null when the
  // answer could not be read.
  virtual void successUpload(SNSFileUploader& uploader, const std::shared_ptr<THUploadInfoResp>& result,
                             int32_t uploadType, int64_t index) {
    (void)uploader, (void)result, (void)uploadType, (void)index;
  }
  // error: absent when the failure has none (tickets refused, no network).
  virtual void failUpload(SNSFileUploader& uploader, const std::optional<SNSFileUploadError>& error, int64_t index) {
    (void)uploader, (void)error, (void)index;
  }
};

class SNSFileUploader : public KSUploadDelegate,
                        public KSUploadReportDelegate,
                        public std::enable_shared_from_this<SNSFileUploader> {
 public:
  static constexpr double kWatchdogSeconds = 40.0;
  static constexpr int32_t kTimeoutCode = -4;
  static constexpr const char* kTimeoutDomain = "网络超时";
  // A picture or voice file that could not be written: told to the caller's delegate right after
  // the call returns (the caller has the index by then); nothing is queued.
  static constexpr int32_t kWriteFailedCode = -6;
  static constexpr const char* kWriteFailedDomain = "文件写入失败";
  static constexpr double kJpegQuality = 0.3;
  static constexpr int32_t kTypePicture = 0;
  static constexpr int32_t kTypeVoice = 1;
  static constexpr const char* kMonitorInterface = "twynapp.upload.action";
  static constexpr const char* kNoNetworkText = "无网络！";
  // The public host whose reachability decides whether an upload starts.
  static constexpr const char* kReachabilityProbeHost = "www.twynhome.com";
  // The debug upload server (hidden debug settings) and its one port.
  static constexpr const char* kDebugUploadServerAddress = "127.0.0.1";
  static constexpr int32_t kDebugUploadPort = 19995;

  // The running upload as whoever shows it (the app host) sees it: bytes sent of the total
  // throughout, then the end. Every target is followed, cancelled ones too. Main thread.
  struct Progress {
    int64_t index = 0;
    int32_t type = kTypePicture;
    int64_t sent = 0;
    int64_t total = 0;
    bool finished = false;
    bool succeeded = false;
  };
  using ProgressObserver = std::function<void(const Progress&)>;
  static void setProgressObserver(ProgressObserver observer);

  // A queued file.
  struct Target {
    std::string path;
    int32_t type = kTypePicture;
    int64_t index = 0;
    int32_t useType = 0;    // pictures
    std::string desp;       // pictures
    int32_t audioType = 0;  // voice; 1 AMR
    int32_t seconds = 0;    // voice
    bool valid = true;      // false after cancelTarget
    bool ownsFile = false;  // written by the uploader for this upload: removed when it ends
    std::shared_ptr<SNSFileUploaderDelegate> delegate;
  };

  // The one uploader, made (and the upload SDK configured) on first use.
  static std::shared_ptr<SNSFileUploader> sharedUploader();
  static void resetForTesting();
  ~SNSFileUploader() override;

  // The uploader's own folder, "<documents>/SNSFileUploader", which holds the files it writes for
  // its uploads. Each is removed when its upload ends; those a killed launch left behind are
  // removed when the next launch makes the uploader.
  static constexpr const char* kFilesFolderName = "SNSFileUploader";
  static std::string filesFolder();

  // Writes the image as JPEG to imagePathForIndex(index) and queues it; the index, or -1 for a
  // null image or delegate (an index is used up all the same). The file is removed when its upload
  // ends, whatever the outcome.
  int32_t uploadImage(const std::shared_ptr<platform::Image>& image, int32_t useType, const std::string& desp,
                      const std::shared_ptr<SNSFileUploaderDelegate>& delegate);
  // "<files folder>/<launch>-<index>.jpg": the launch part keeps names from repeating across
  // launches.
  std::string imagePathForIndex(int64_t index) const;
  // Queues an existing picture file under the caller's index (imageType is not kept).
  void uploadImageByPath(const std::string& path, int32_t imageType, int64_t index, int32_t useType,
                         const std::string& desp, const std::shared_ptr<SNSFileUploaderDelegate>& delegate);
  // Writes the clip to "<files folder>/<launch>-<index>.amr" (audio type 1) or ".mp3" and queues
  // it; the index, or -1 for absent data or a null delegate. The file is removed when its upload
  // ends.
  int32_t uploadAudio(const std::optional<platform::Data>& data, int32_t audioType, int32_t seconds,
                      const std::shared_ptr<SNSFileUploaderDelegate>& delegate);
  // Queues an existing voice file; an empty path queues nothing.
  void uploadAudioByPath(const std::string& path, int32_t audioType, int32_t seconds, int64_t index,
                         const std::shared_ptr<SNSFileUploaderDelegate>& delegate);
  // The targets of that index are still uploaded, but their delegates hear nothing more.
  void cancelTarget(int32_t index);
  // Points the upload SDK at the debug upload server.
  void enableDebugEnv();

  // A delegate callers may set and clear around their calls; each target reports to its own.
  std::shared_ptr<SNSFileUploaderDelegate> mUploadDelegate() const { return mUploadDelegate_.lock(); }
  void setMUploadDelegate(const std::shared_ptr<SNSFileUploaderDelegate>& delegate) { mUploadDelegate_ = delegate; }

  // The answers of the app's kinds; null when unreadable.
  static std::shared_ptr<THUploadPicInfoResp> brioImageDecodeBody(const uint8_t* bytes, uint32_t length);
  static std::shared_ptr<THUploadSoundInfoResp> brioSoundDecodeBody(const uint8_t* bytes, uint32_t length);
  // The analytics record of one usage report of the SDK.
  static std::shared_ptr<EVRAppMonitorStat> monitorStatForReport(const KSUploadRepInfo& info);

  // KSUploadDelegate (main thread).
  bool ksUploadProgress(const std::string& path, float progress) override;
  bool ksUploadRecvTotal(const std::string& path, int64_t recv, int64_t total) override;
  bool ksUploadSucess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data) override;
  bool ksUploadFail(const std::string& path, const KSUploadError& error) override;
  // KSUploadReportDelegate (request threads).
  void uploadRes(const KSUpIpInfo* ip, const KSUploadPacket& packet, const KSUploadRepInfo& info) override;

  // The login service's answers.
  void serviceDidReceiveEncA2(const platform::Data& ticket);
  void serviceDidReceiveEncA2Error();
  void serviceDidReceiveB2(const platform::Data& ticket);
  void serviceDidReceiveB2Error();
  // The SDK's log lines, forwarded to the shared logger at level 3.
  void log(const std::string& message);

  // The watchdog fired.
  void dataInteractTimeOut();

  // Test view.
  int32_t fileIndex() const { return mFileIndex_; }
  const std::deque<Target>& uploadList() const { return mUploadList_; }
  bool watchdogRunning() const;
  std::shared_ptr<KSUploadManager> uploadManager() const { return uploadManager_; }

 private:
  enum class Phase { Idle, FetchingA2, FetchingB2, Uploading };
  SNSFileUploader();
  void setUp();
  std::string filePathForIndex(int64_t index, const std::string& extension) const;
  // Removes the files of earlier launches from the files folder: plain files with the uploader's
  // names only; links are not followed, and a folder that is itself a link is left alone.
  void sweepFilesFolder() const;
  void addTarget(Target target);
  void getEncryA2();
  void uploadFile();
  void failFirstTarget(const std::optional<SNSFileUploadError>& error);
  void deleteFirstTarget();
  void updateDataTimer();
  void cancelDataTimer();
  // The target being uploaded when it has this path.
  const Target* currentTarget(const std::string& path) const;
  void tellProgress(int64_t index, float progress, int32_t type);
  void tellSuccess(int64_t index, const std::shared_ptr<THUploadInfoResp>& result, int32_t type);
  void tellFailure(int64_t index, const std::optional<SNSFileUploadError>& error);
  std::shared_ptr<SNSFileUploaderDelegate> delegateForIndex(int64_t index) const;
  void handleSuccess(const std::string& path, const std::shared_ptr<KSUploadRespPacket>& data);
  void handleFailure(const std::string& path, const std::optional<SNSFileUploadError>& error);
  void reportWriteFailure(int64_t index, const std::shared_ptr<SNSFileUploaderDelegate>& delegate);
  static void observe(const Target& target, int64_t sent, int64_t total, bool finished, bool succeeded);

  std::deque<Target> mUploadList_;
  int32_t mFileIndex_ = 1;
  const std::string launchTag_;
  std::weak_ptr<SNSFileUploaderDelegate> mUploadDelegate_;
  std::optional<platform::Data> mEncryA2_;
  std::optional<platform::Data> mB2_;
  std::shared_ptr<platform::Timer> dataTimer_;
  std::shared_ptr<KSUploadManager> uploadManager_;
  Phase phase_ = Phase::Idle;
  // Files whose upload was abandoned (watchdog) while the SDK still ran them: the SDK's late
  // cancel report for each is not about the target now in progress. A file leaves the list with
  // the SDK's one answer for it (its cancel report, or the answer it had on the way), and a file
  // the SDK already answered never enters it.
  std::vector<std::string> abandoned_;
  // The SDK has answered the file now being uploaded (the answer may still wait on the main loop).
  bool sdkAnswered_ = false;
  // True when the answer was for a file given up on, and is dropped.
  bool takeAbandoned(const std::string& path);
  std::shared_ptr<SNSLoginServiceDelegate> a2Receiver_;
  std::shared_ptr<SNSLoginServiceDelegate> b2Receiver_;
  platform::NotificationCenter::ObserverToken foregroundToken_;
};
