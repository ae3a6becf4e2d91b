/*
 * In debug builds only, this shows a settings screen. Its controls switch the KYN login
 * environment, set a test server address on the SDK helper, switch the uploader's server through
 * an action sheet, and show the update times of two business configurations. loadView creates the
 * labels, segment, text field and buttons and binds each one to a member action. viewDidLoad fills
 * them from the THSetArgDebug state. Environment codes are 0 for development, 1 for test and
 * anything else for production, shown in the segment as indices 1, 2 and 0; viewDidLoad and
 * handleSegment map between the two.
 */
#include "app/shell/extras/THSetArgDebugViewController.h"

#ifndef NDEBUG

#include <fmt/format.h>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/shell/pairing/THPairingLayout.h"
#include "app/shell/pairing/THPairingSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {

bool setArgDebugIsDigits(const std::string& text) {
  // True only for a non-empty run of ASCII digits. Callers check this before std::stoi, so stoi
  // never sees signs, spaces or letters.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool setArgDebugIsIPv4(const std::string& host) {
  size_t start = 0;
  int parts = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Each dot-separated part must be 1 to 3 digits and at most 255. An empty part, as in 1..2.3,
    // fails here.
    if (!setArgDebugIsDigits(part) || part.size() > 3 || std::stoi(part) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // There must be exactly four parts: 1.2.3 has three and fails.
  return parts == 4;
}

bool setArgDebugIsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  bool allDigits = true;
  while (start <= host.size()) {
    // The last label ends at the string's end, and start then passes size() and ends the loop. A
    // trailing dot leaves an empty last label that fails below.
    const size_t dot = std::min(host.find('.', start), host.size());
    const std::string label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
      if (c < '0' || c > '9') allDigits = false;
    }
    start = dot + 1;
  }
  // Digits and dots alone are an address, and must be a whole one.
  return !allDigits;
}

std::string setArgDebugTime(const std::string& name) {
  const platform::Value time = THBizConfigLoader::getConfigUpdateTime(name);
  // A missing time shows as (null); values that are not strings use their description.
  if (time.isNull()) return "(null)";
  return time.isString() ? time.string() : time.description();
}

}  // namespace

THSetArgDebugViewController::THSetArgDebugViewController() : ViewController(kClassName) {
  // Touches the shared uploader as the screen is constructed; the result is not kept.
  SNSFileUploader::sharedUploader();
}

bool THSetArgDebugViewController::isServerAddress(const std::string& text) {
  std::string host = text;
  if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    const std::string port = text.substr(colon + 1);
    // The size check comes before std::stoi, so at most five digits reach it and the int cannot
    // overflow. Ports 0 and 65536 are refused.
    if (!setArgDebugIsDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) return false;
    host = text.substr(0, colon);
  }
  // Without a colon the whole text is the host; an empty text fails both checks.
  return setArgDebugIsIPv4(host) || setArgDebugIsHostName(host);
}

void THSetArgDebugViewController::loadView() {
  ViewController::loadView();
  auto root = view();
  root->setBackgroundColor(THPairingLayout::background());
  const double width = root->bounds().size.width;
  auto back = THPairingLayout::header(*root, "调试设置", "返回", 7300);
  kynCurrentDevelop_ = THPairingLayout::label("", {20, 60, width - 40, 22}, 15, 7301);
  kynCurrentIp_ = THPairingLayout::label("", {20, 86, width - 40, 22}, 15, 7302);
  segment_ = std::make_shared<platform::SegmentedControl>();
  segment_->setFrame({10, 116, 300, 32});
  uploadDevelopment_ = THPairingLayout::label("", {20, 160, width - 40, 22}, 15, 7303);
  textFiledIp_ = std::make_shared<platform::TextField>(platform::Rect{20, 194, width - 120, 32});
  textFiledIp_->setTag(7304);
  textFiledIp_->setPlaceholder(std::string("IP地址[:端口]"));
  auto setIp = THPairingLayout::button("设置IP", {width - 90, 194, 70, 32}, 7305, THPairingLayout::accent());
  auto upload = THPairingLayout::button("Upload环境", {20, 240, width - 40, 40}, 7306, THPairingLayout::accent());
  auto config = THPairingLayout::button("配置更新时间", {20, 290, width - 40, 40}, 7307, THPairingLayout::accent());
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
           kynCurrentDevelop_, kynCurrentIp_, segment_, uploadDevelopment_, textFiledIp_, setIp, upload, config}) {
    root->addSubview(v);
  }
  std::weak_ptr<THSetArgDebugViewController> weak =
      std::static_pointer_cast<THSetArgDebugViewController>(shared_from_this());
  // bind attaches a member action to a control. The closure holds the screen weakly so the
  // controls do not keep it alive, and calls the member through the pointer-to-member.
  auto bind = [this, weak](const std::shared_ptr<platform::Control>& control, void (THSetArgDebugViewController::*action)(),
                           uint32_t events) {
    control->addTarget(
        this,
        [weak, action](const std::shared_ptr<platform::Control>&) {
          if (auto screen = weak.lock()) (screen.get()->*action)();
        },
        events);
  };
  bind(back, &THSetArgDebugViewController::goReturn, platform::ControlEvents::TouchUpInside);
  bind(setIp, &THSetArgDebugViewController::handleInputIp, platform::ControlEvents::TouchUpInside);
  bind(upload, &THSetArgDebugViewController::setUpLoad, platform::ControlEvents::TouchUpInside);
  bind(config, &THSetArgDebugViewController::handleConfigUpdate, platform::ControlEvents::TouchUpInside);
  bind(textFiledIp_, &THSetArgDebugViewController::textFiledInputDone, platform::ControlEvents::EditingDidEndOnExit);
}

void THSetArgDebugViewController::viewDidLoad() {
  auto debug = THSetArgDebug::shareSetArg();
  // Codes 1 and 0 show the matching fixed server address. Any other code is production and leaves
  // the address label as it is.
  switch (debug->currentKynDevelopment()) {
    case 1:
      kynCurrentDevelop_->setText("当前KYN环境:测试环境");
      kynCurrentIp_->setText(SNSLoginService::kTestServerAddressB);
      break;
    case 0:
      kynCurrentDevelop_->setText("当前KYN环境:开发环境");
      kynCurrentIp_->setText(SNSLoginService::kTestServerAddressA);
      break;
    default:
      kynCurrentDevelop_->setText("当前KYN环境:正式环境");
      break;
  }
  uploadDevelopment_->setText(debug->currentUploadDevelopment() == 1 ? "当前Upload环境:测试环境"
                                                                      : "当前Upload环境:正式环境");
  const char* titles[] = {"正式环境", "开发环境", "测试环境"};
  for (int64_t i = 0; i < 3; ++i) {
    segment_->insertSegmentWithTitle(titles[i], i);
    segment_->setWidth(100, i);
  }
  const int32_t env = debug->currentKynDevelopment();
  // Code to segment index: 1 gives 2, 0 gives 1, anything else gives 0.
  segment_->setSelectedSegmentIndex(env == 1 ? 2 : env == 0 ? 1 : 0);
  std::weak_ptr<THSetArgDebugViewController> weak =
      std::static_pointer_cast<THSetArgDebugViewController>(shared_from_this());
  segment_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto screen = weak.lock()) screen->handleSegment();
      },
      platform::ControlEvents::ValueChanged);
}

// The screen draws its own header.
void THSetArgDebugViewController::viewWillAppear(bool) { THPairingSupport::hideNavigationBar(*this); }

void THSetArgDebugViewController::viewDidUnload() {
  kynCurrentDevelop_.reset();
  kynCurrentIp_.reset();
  segment_.reset();
}

void THSetArgDebugViewController::handleSegment() {
  // Segment index back to code: 2 gives 1, 1 gives 0, and anything else gives 2 for production,
  // which also hides the address label.
  int32_t env = 2;
  switch (segment_->selectedSegmentIndex()) {
    case 2:
      kynCurrentDevelop_->setText("当前KYN环境：测试环境");
      kynCurrentIp_->setText(SNSLoginService::kTestServerAddressB);
      kynCurrentIp_->setHidden(false);
      env = 1;
      break;
    case 1:
      kynCurrentDevelop_->setText("当前KYN环境：开发环境");
      kynCurrentIp_->setText(SNSLoginService::kTestServerAddressA);
      kynCurrentIp_->setHidden(false);
      env = 0;
      break;
    default:
      kynCurrentIp_->setHidden(true);
      kynCurrentDevelop_->setText("当前KYN环境：正式环境");
      break;
  }
  // The login service is switched first, then the code is stored in THSetArgDebug, where
  // viewDidLoad and handleInputIp read it.
  if (auto service = SNSLoginService::sharedService()) service->setupEnv(env);
  THSetArgDebug::shareSetArg()->setCurrentKynDevelopment(env);
}

void THSetArgDebugViewController::handleInputIp() {
  const int32_t env = THSetArgDebug::shareSetArg()->currentKynDevelopment();
  // Production is code 2, the value handleSegment stores for it, and a typed address is refused
  // there with a tip.
  if (env == 2) {
    showTip("正式环境不能设置IP地址");
    return;
  }
  const std::string address = textFiledIp_->text();
  if (!isServerAddress(address)) {
    showTip(kBadAddressText);
    return;
  }
  if (env == 0) {
    kynCurrentDevelop_->setText("当前KYN环境：开发环境");
  } else if (env == 1) {
    kynCurrentDevelop_->setText("当前KYN环境：测试环境");
  } else {
    // Codes other than 0, 1 and 2 change nothing.
    return;
  }
  auto helper = KynSdkHelper::sharedInstance();
  // The address goes to the SDK helper exactly as typed, port included.
  helper->setTestIp(true, address);
  helper->setOrvoLogLevel(3);
  kynCurrentIp_->setText(address);
  kynCurrentIp_->setHidden(false);
}

void THSetArgDebugViewController::setUpLoad() {
  auto sheet = std::make_shared<platform::ActionSheet>(
      std::string("设置Upload服务器"),
      std::static_pointer_cast<THSetArgDebugViewController>(shared_from_this()), std::string("取消"), std::nullopt,
      std::vector<std::string>{"正式环境", "测试环境"});
  // The tag lets actionSheetClickedButtonAtIndex ignore sheets other than this one.
  sheet->setTag(kUploadSheetTag);
  sheet->showInView(view());
}

void THSetArgDebugViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet,
                                                                  int64_t buttonIndex) {
  if (sheet.tag() != kUploadSheetTag) return;
  // Buttons are matched by title, not index, so the cancel button matches neither branch and does
  // nothing.
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  auto debug = THSetArgDebug::shareSetArg();
  if (title == "测试环境") {
    SNSFileUploader::sharedUploader()->enableDebugEnv();
    uploadDevelopment_->setText("当前Upload环境:测试环境");
    debug->setCurrentUploadDevelopment(1);
  } else if (title == "正式环境") {
    // Leaving the test upload server is not done in place: from test this only shows an alert, and
    // from production only a tip.
    if (debug->currentUploadDevelopment() == 1) {
      normalDevelopment();
    } else {
      showTip("您已经在正式环境下了!");
    }
  }
}

void THSetArgDebugViewController::normalDevelopment() {
  auto alert = std::make_shared<platform::AlertView>("提示", "您需要退出应用重新进入才能切换到正式环境!",
                                                     std::weak_ptr<platform::AlertViewDelegate>(), std::string("确定"));
  alert->show();
}

void THSetArgDebugViewController::handleConfigUpdate() {
  // Both times are read when the alert is built, through setArgDebugTime.
  const std::string message = fmt::format("配置名称:Poke_Count_Config\n更新时间:{}\n\n配置名称:Poke_Period_Config\n更新时间:{}",
                                          setArgDebugTime("Poke_Count_Config"), setArgDebugTime("Poke_Period_Config"));
  auto alert = std::make_shared<platform::AlertView>("更新提示", message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("确定"));
  alert->show();
}

void THSetArgDebugViewController::textFiledInputDone() { textFiledIp_->resignFirstResponder(); }

void THSetArgDebugViewController::goReturn() {
  // Outside a navigation controller the back button does nothing.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void THSetArgDebugViewController::showTip(const std::string& text) {
  auto tip = SLTipView::create(text, false, view(), true);
  tip->show();
  // The tip is centred on a fixed point after show, whatever the view's size.
  tip->setCenter({160, 180});
}

#endif  // NDEBUG
