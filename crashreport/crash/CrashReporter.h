#pragma once
// CrashReporter: the crash module's control point: installs and removes the capture, holds the
// reporting switches, sets the model's user id and GUID, tells whether the last run ended in a
// crash, and builds and sends the crash upload (command 206).
//
// Records chosen for an upload are post-processed (deleted or marked uploaded) only after the
// server accepted them, unless the app turns clean-before-upload on.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CrashUploadResultDelegete {
 public:
  virtual ~CrashUploadResultDelegete() = default;
  virtual void onUploadCrashSuccess() {}
  virtual void onUploadCrashFail(const std::string& /*message*/) {}
};

class CrashReporter {
 public:
  static constexpr const char* kHandlerKey = "AnaCrashUploadHandlerKey";

  static std::shared_ptr<CrashReporter> sharedInstance();
  static void resetForTesting();

  CrashReporter();

  void install(const std::optional<std::string>& userId);
  void uninstall();
  // Switches capture off for the module's disable: the handlers that were in force before
  // install come back.
  void disableCapture();
  bool isInstalled() const;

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

  bool uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate);
  std::shared_ptr<CrashUploadResultDelegete> delegate() const;
  void setDelegate(std::shared_ptr<CrashUploadResultDelegete> delegate);

 private:
  mutable std::recursive_mutex mutex_;
  std::shared_ptr<CrashUploadResultDelegete> delegate_;
  bool mergeExp_ = true;
  bool installed_ = false;
  std::optional<bool> lastCloseByCrash_;
};
