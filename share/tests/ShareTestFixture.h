#pragma once
// The common set-up of the share SDK's tests: clean pasteboards, URL schemes and SDK state; a
// bundle with an Info.plist; and this app registered under its app id as the scheme it answers,
// passing every URL it is opened with to PYApi with a recording delegate.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "share/PYApiDelegate.h"

class RecordingDelegate : public PYApiDelegate {
 public:
  void onReq(const std::shared_ptr<BaseReq>& req) override { reqs.push_back(req); }
  void onResp(const std::shared_ptr<BaseResp>& resp) override { resps.push_back(resp); }
  std::vector<std::shared_ptr<BaseReq>> reqs;
  std::vector<std::shared_ptr<BaseResp>> resps;
};

class ShareTest : public ::testing::Test {
 public:
  static constexpr const char* kAppId = "pyd2c41a7e30b5f16";
  static constexpr const char* kBundleIdentifier = "com.twyn.home";

 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the main loop until nothing is left: URLs reach the applications they open.
  static void deliver();
  // Writes the bundle's Info.plist (replacing the default one).
  void writeInfoPlist(const platform::Value& info);
  std::string bundleDir() const { return bundleDir_; }
  // The answers this app gave to the URLs it was opened with.
  static std::vector<bool> appAnswers();

  // Encoded pictures for thumbnails and images.
  static platform::Data pngBytes(int width, int height);
  static platform::Data jpegBytes(int width, int height);

  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();

 private:
  std::string bundleDir_;
};
