#pragma once
// AnaMixDataUploader: the SDK's batching uploader. After each flush of the record queue it checks
// whether the strategy and the number of stored records call for a batch; a batch takes a bounded
// number of records of the registered modules' persist types, goes up as one NSMixPackage under
// command 207, and its records are deleted once the server accepted it (or when it is built, with
// the clean-first switch). The shared instance holds the state; each batch runs in a handler of
// this class made by the handler queue.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/mix/AnaMixUploadModule.h"
#include "crashreport/mix/AnaPersistListener.h"
#include "crashreport/mix/AnaUploader.h"
#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/network/AnalyticsNetwokHandler.h"

class AnaMixSizeListener {
 public:
  virtual ~AnaMixSizeListener() = default;
  virtual void reachMaxsize() = 0;
};

class AnaMixDataUploader : public AnalyticsNetwokHandler, public AnaPersistListener, public AnaUploader {
 public:
  static constexpr const char* kHandlerKey = "AnaMixDataUploader";
  static constexpr int32_t kByteLimit = 30720;

  static std::shared_ptr<AnaMixDataUploader> sharedInstance();
  static void resetForTesting();

  bool registMixUploadModule(int32_t type, const std::shared_ptr<AnaMixUploadModule>& module);
  void removeRegistUploadModule(int32_t type);
  std::vector<int32_t> getAllSupportedPersistTypes() const;

  void onPersist() override;
  bool doUpload() override;
  std::shared_ptr<NSRequestPackage> getUploadPkg(int32_t byteLimit, bool cleanData);
  std::vector<std::shared_ptr<AnalyticsPersistObject>> doSizeProtect(
      const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records, int32_t count, int32_t maxByte) const;
  bool deleteUploadData(const std::shared_ptr<NSRequestPackage>& request);
  bool checkHaveDataForUpload();
  bool checkMixSizeForUpload();
  bool checkMaxSizeWithStrategy();
  bool checkOnstartUploadWithStrategy();
  std::optional<platform::Data> getUploadData(bool cleanNow, AnaErrorOut error) override;
  bool uploadFinishWithResult(bool accepted, AnaErrorOut error) override;

  void setCleanFirst(bool clean);
  void setMaxSizeDataListener(std::weak_ptr<AnaMixSizeListener> listener);
  void setMaxPkgSize(int32_t size);
  int32_t maxPkgSize() const;
  std::string uploadUrl() const;
  void setUploadUrl(const std::string& url);
  bool isUploading() const;
  void setIsUploading(bool uploading);
  bool lastUploadFailed() const;
  int32_t consecutiveFailures() const;

  // Handler hooks of one batch.
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const std::optional<AnalyticsError>& error) override;
  static bool processStrategy(const std::shared_ptr<NSResponsePackage>& response);
  static bool processMixStrategy(const std::shared_ptr<NSMixPackage>& package);
  std::string className() const override { return "AnaMixDataUploader"; }

 private:
  void countFailure();

  mutable std::recursive_mutex mutex_;
  int32_t maxPkgSize_ = 50;
  std::string uploadUrl_;
  bool isUploading_ = false;
  std::map<int32_t, std::shared_ptr<AnaMixUploadModule>> modules_;
  std::weak_ptr<AnaMixSizeListener> sizeListener_;
  bool cleanFirst_ = false;
  std::shared_ptr<NSRequestPackage> pendingPackage_;
  std::optional<platform::Data> pendingData_;
  bool lastUploadFailed_ = false;
  int32_t consecutiveFailures_ = 0;
};
