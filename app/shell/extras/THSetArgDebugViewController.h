#pragma once
// THSetArgDebugViewController ("hidesetting"), in debug builds only: switches the network service
// between its development, test and production servers, points it at a typed server address
// (a host name or IPv4 address with an optional port; production refuses any), switches uploads
// to their test server and shows when two business configurations were last updated. It stores
// nothing on disk. Main thread only.

#ifndef NDEBUG

#include <memory>
#include <string>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Label;
class SegmentedControl;
class TextField;
}  // namespace platform

class THSetArgDebugViewController : public platform::ViewController, public platform::ActionSheetDelegate {
 public:
  static constexpr const char* kClassName = "THSetArgDebugViewController";
  static constexpr int64_t kUploadSheetTag = 9999;
  static constexpr const char* kBadAddressText = "请输入正确的IP地址";

  THSetArgDebugViewController();
  std::string className() const override { return kClassName; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidUnload() override;

  void handleSegment();
  void handleInputIp();
  void setUpLoad();
  void handleConfigUpdate();
  void textFiledInputDone();
  void goReturn();
  void normalDevelopment();

  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) override;

  // A host name or IPv4 address with an optional port (1 to 65535).
  static bool isServerAddress(const std::string& text);

  const std::shared_ptr<platform::Label>& kynCurrentDevelop() const { return kynCurrentDevelop_; }
  const std::shared_ptr<platform::Label>& kynCurrentIp() const { return kynCurrentIp_; }
  const std::shared_ptr<platform::SegmentedControl>& segment() const { return segment_; }
  const std::shared_ptr<platform::Label>& uploadDevelopment() const { return uploadDevelopment_; }
  const std::shared_ptr<platform::TextField>& textFiledIp() const { return textFiledIp_; }

 private:
  void showTip(const std::string& text);

  std::shared_ptr<platform::Label> kynCurrentDevelop_;
  std::shared_ptr<platform::Label> kynCurrentIp_;
  std::shared_ptr<platform::SegmentedControl> segment_;
  std::shared_ptr<platform::Label> uploadDevelopment_;
  std::shared_ptr<platform::TextField> textFiledIp_;
};

#endif  // NDEBUG
