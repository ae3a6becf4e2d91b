#pragma once
// CrashReporter: the crash module's control point: installs and removes the capture, holds the
// reporting switches, sets the model's user id and GUID, tells whether the last run ended in a
// crash, and builds and sends the crash upload (command 206).
//
// The signal handler only leaves a raw report behind; the next launch turns it into a crash
// record (collectPendingReport), before anything asks whether the last run crashed. Records
// chosen for an upload are post-processed (deleted or marked uploaded) only after the server
// accepted them, unless the app turns clean-before-upload on.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/mix/AnaUploader.h"

class NSExpUpload;
class NSRequestPackage;

class CrashUploadResultDelegete {
 public:
  virtual ~CrashUploadResultDelegete() = default;
  virtual void onUploadCrashSuccess() {}
  virtual void onUploadCrashFail(const std::string& /*message*/) {}
};

class CrashReporter : public AnaUploader {
 public:
  static constexpr const char* kHandlerKey = "AnaCrashUploadHandlerKey";
  static constexpr int32_t kByteLimit = 30720;
  static constexpr size_t kMaxAttachLog = 20480;
  static constexpr const char* kRawReportName = ".analytics_crash.raw";
  // Reports whose record could not be stored wait beside the raw report, at most this many.
  static constexpr int kMaxKeptReports = 4;

  static std::shared_ptr<CrashReporter> sharedInstance();
  static void resetForTesting();

  // Registers the crash record type and the upload handler.
  CrashReporter();

  void install(const std::optional<std::string>& userId);
  void install(const std::optional<std::string>& userId, bool uploadAtomatic);
  void uninstall();
  // Switches capture off for the module's disable: the signal actions and the exception hook that
  // were in force before install come back, and a later install installs again.
  void disableCapture();
  bool isInstalled() const;
  // Turns a raw report left by an earlier run into a crash record (once per process). The report's
  // file is removed only once its record is stored; otherwise it waits for the next launch.
  bool collectPendingReport();
  // The raw report file of this store directory.
  static std::string rawReportPath();
  // Where a report whose record could not be stored waits (slot 0 .. kMaxKeptReports - 1).
  static std::string keptReportPath(int slot);
  // Renders the facts the report carries again (after they changed).
  void refreshCrashFacts();

  void setUserId(const std::optional<std::string>& userId);
  void setGUID(const std::optional<std::string>& guid);
  bool isLastCloseByCrash();

  void setExpMergeUpload(bool merge);
  bool isExpMergeUpload() const;
  void setCleanBeforeUpload(bool clean);
  bool isCleanBeforeUpload() const;
  void setEnableSymbolicateInProcess(bool on);
  bool isEnableSymbolicateInProcess() const;
  void setUserMachHandler(bool on);
  bool setExcludeShortName(const std::vector<std::string>& names, bool saveAndUpload);
  void setAttachLog(const std::optional<std::string>& text);

  bool uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate);
  bool doUpload() override;
  std::shared_ptr<NSRequestPackage> getUploadPkg(int32_t byteLimit, bool clean);
  std::optional<std::vector<std::shared_ptr<NSExpUpload>>> getCrashToUpload();
  std::optional<platform::Data> getUploadData(bool clean, AnaErrorOut error) override;
  bool uploadFinishWithResult(bool accepted, AnaErrorOut error) override;
  bool checkCrash();
  bool cleanCrashRecord();
  bool cleanCrashRecords(const std::vector<std::shared_ptr<NSExpUpload>>& records);
  std::optional<std::vector<std::string>> getCrashStackShortNames();
  std::optional<std::string> getCurrentException();
  std::optional<std::string> getCrashStack();
  void printCrashStack();

  std::shared_ptr<CrashUploadResultDelegete> delegate() const;
  void setDelegate(std::shared_ptr<CrashUploadResultDelegete> delegate);

 private:
  mutable std::recursive_mutex mutex_;
  std::shared_ptr<CrashUploadResultDelegete> delegate_;
  bool mergeExp_ = true;
  bool installed_ = false;
  bool collected_ = false;
  std::optional<bool> lastCloseByCrash_;
  std::shared_ptr<NSRequestPackage> pendingPackage_;
  std::optional<platform::Data> pendingData_;
};
