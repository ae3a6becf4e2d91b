/*
 * Runs the host's single app. launch() makes the sandbox, configures the client and, when an
 * upload port is set, points the upload config at the devserver. It then either hands over to a
 * registered launch hook or installs the placeholder screen in the UITester. The placeholder logs
 * in through the SDK helper with a SimLoginDelegate, and refresh() is the hub: once account()
 * reports a logged-in user, it registers the push receiver and sends the main-page request once
 * per session, then redraws the screen. Replies land in the shared Outcomes map keyed by seqNo,
 * which mainPage(), signedIn() and state() read back; shutDown() unregisters pushes and settles
 * in-flight work.
 */
#include "sim/host/HostApp.h"

#include <fmt/format.h>

#include <filesystem>
#include <map>

#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MotionManager.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"
#include "sim/SimLoginDelegate.h"
#include "sim/host/HostAudioOutput.h"
#include "sim/host/HostChatRounds.h"
#include "sim/host/HostUploadProgress.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

using platform::Value;

namespace {

// Function-local statics, so the hooks exist before any HostApp and are shared by every instance;
// setLaunchHook and setStateHook write them, launch and state read them.
HostApp::LaunchHook& launchHook() {
  static HostApp::LaunchHook hook;
  return hook;
}

HostApp::StateHook& stateHook() {
  static HostApp::StateHook hook;
  return hook;
}

// The placeholder's own main page: a plain business request the devserver echoes. It stays out of
// the "twyn.cgireq" commands, whose bodies are CGI records.
constexpr const char* kMainPageCommand = "twyn.demo.mainpage";

// Texts kept of the pushes received (the oldest go first).
constexpr size_t kMaxKeptPushes = 1000;

}  // namespace

// Keeps push payloads as text in arrival order. HostApp::refresh registers it with the helper, and
// logout and shutDown take it out again.
class HostPushReceiver : public KynPushDelegate {
 public:
  void didPushArrived(const platform::Data& message) override {
    // At the cap the front entry is dropped before appending, so after 1001 pushes the list holds
    // pushes 2 to 1001.
    if (messages.size() >= kMaxKeptPushes) messages.erase(messages.begin());
    messages.push_back(platform::stringFromData(message));
  }
  std::vector<std::string> messages;
};

// Shared between HostApp and the request delegates. The delegates hold it only weakly, so a reply
// arriving after the app is gone finds nothing to lock and is dropped.
struct HostApp::Outcomes {
  // Outcome text per seqNo, kept after the request ends and never erased here, so requestOutcome
  // can be asked at any later time.
  std::map<int32_t, std::string> bySeq;
  // The facade holds request delegates weakly: they live here until their request ends.
  std::map<int32_t, std::shared_ptr<KynTransferDelegate>> pending;
};

// The placeholder app's one screen: the login form, or the account and its pushes.
class HostPlaceholderScreen : public platform::ViewController {
 public:
  // The tags let the UITester find each control. The login form and the logged-in views share the
  // frames at y 90, 130 and 180, and refresh() shows only one set at a time.
  static constexpr int64_t kTagStatus = 1;
  static constexpr int64_t kTagAccount = 2;
  static constexpr int64_t kTagPassword = 3;
  static constexpr int64_t kTagLogin = 4;
  static constexpr int64_t kTagPushes = 5;
  static constexpr int64_t kTagLogout = 6;
  static constexpr int64_t kTagMainPage = 7;

  explicit HostPlaceholderScreen(HostApp& app) : app_(app) { setTitle("Twynhome"); }

  // Builds both the login form and the logged-in views up front; the closing refresh() hides
  // whichever set does not apply.
  void viewDidLoad() override {
    using namespace platform;
    auto root = view();
    status_ = std::make_shared<Label>(Rect(20, 40, 280, 30));
    status_->setTag(kTagStatus);
    root->addSubview(status_);
    account_ = std::make_shared<TextField>(Rect(20, 90, 280, 31));
    account_->setTag(kTagAccount);
    account_->setPlaceholder("帐号");
    root->addSubview(account_);
    password_ = std::make_shared<TextField>(Rect(20, 130, 280, 31));
    password_->setTag(kTagPassword);
    password_->setPlaceholder("密码");
    password_->setSecureTextEntry(true);
    root->addSubview(password_);
    login_ = Button::buttonWithType(ButtonType::RoundedRect);
    login_->setFrame(Rect(20, 180, 280, 44));
    login_->setTag(kTagLogin);
    login_->setTitle("登录", ControlState::Normal);
    // An error appears here only when startLogin rejects the call before reaching the helper; a
    // started login's result arrives later and is shown by refresh().
    login_->addTarget(
        this,
        [this](const std::shared_ptr<Control>&) {
          std::string error;
          if (!app_.startLogin(account_->text(), password_->text(), &error)) status_->setText("登录失败：" + error);
        },
        ControlEvents::TouchUpInside);
    root->addSubview(login_);
    mainPage_ = std::make_shared<Label>(Rect(20, 90, 280, 30));
    mainPage_->setTag(kTagMainPage);
    root->addSubview(mainPage_);
    pushes_ = std::make_shared<Label>(Rect(20, 130, 280, 30));
    pushes_->setTag(kTagPushes);
    root->addSubview(pushes_);
    logout_ = Button::buttonWithType(ButtonType::RoundedRect);
    logout_->setFrame(Rect(20, 180, 280, 44));
    logout_->setTag(kTagLogout);
    logout_->setTitle("退出", ControlState::Normal);
    logout_->addTarget(
        this, [this](const std::shared_ptr<Control>&) { app_.logout(); }, ControlEvents::TouchUpInside);
    root->addSubview(logout_);
    refresh();
  }

  // Reports "home" only once the main page's outcome is in (signedIn), so a logged-in account
  // still waiting on it reads as "login".
  std::string identifier() const { return app_.signedIn() ? "home" : "login"; }

  // Chooses the view from account(). With an account, the form and its keyboard go, and the status
  // shows the account, the main page and the newest push. Without one, the status tells a failed
  // login from a finished one and from one still running. It returns early before viewDidLoad,
  // because the controls do not exist yet.
  void refresh() {
    if (!isViewLoaded()) return;
    const auto account = app_.account();
    account_->setHidden(account.has_value());
    password_->setHidden(account.has_value());
    login_->setHidden(account.has_value());
    logout_->setHidden(!account.has_value());
    pushes_->setHidden(!account.has_value());
    mainPage_->setHidden(!account.has_value());
    if (account) {
      // The form is gone: so is its keyboard.
      view()->endEditing(true);
      status_->setText("已登录 " + *account);
      if (auto page = app_.mainPage()) mainPage_->setText(*page);
      const auto& pushes = app_.pushes();
      // Shows the count and only the newest text; three pushes show 3 and the third push's text.
      pushes_->setText(pushes.empty() ? "没有新消息" : fmt::format("{} 条消息：{}", pushes.size(), pushes.back()));
    } else if (!app_.loginError().empty()) {
      status_->setText("登录失败");
    } else {
      status_->setText(app_.loginEnded() ? "未登录" : "登录中…");
    }
  }

 private:
  HostApp& app_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<platform::TextField> account_;
  std::shared_ptr<platform::TextField> password_;
  std::shared_ptr<platform::Button> login_;
  std::shared_ptr<platform::Label> mainPage_;
  std::shared_ptr<platform::Label> pushes_;
  std::shared_ptr<platform::Button> logout_;
};

void HostApp::setLaunchHook(LaunchHook hook) {
  launchHook() = std::move(hook);
}

void HostApp::setStateHook(StateHook hook) {
  stateHook() = std::move(hook);
}

// The tester's clock mode follows options_.manualClock. Upload progress and audio capture are
// installed at construction, before launch.
HostApp::HostApp(Options options)
    : options_(std::move(options)),
      tester_(std::make_unique<platform::UITester>(options_.manualClock ? platform::UITester::ClockMode::Manual
                                                                        : platform::UITester::ClockMode::Real)),
      pushes_(std::make_shared<HostPushReceiver>()),
      outcomes_(std::make_shared<Outcomes>()) {
  HostUploadProgress::install();
  HostAudioOutput::install();
}

// shutDown() returns at once when the app was never launched or was already shut down, so
// destruction after an explicit shutDown does nothing more.
HostApp::~HostApp() {
  shutDown();
}

// The sandbox folder must exist before configureClient receives it. launched_ is set before the
// launch hook runs, so later calls see the app as launched even when the hook returns false. A
// second call fails with "already launched".
bool HostApp::launch(std::string* error) {
  if (launched_) {
    if (error) *error = "already launched";
    return false;
  }
  const auto sandbox = std::filesystem::path(options_.folder) / "sandbox";
  std::error_code ec;
  std::filesystem::create_directories(sandbox, ec);
  if (ec) {
    if (error) *error = "no sandbox folder: " + ec.message();
    return false;
  }
  std::string summary;
  if (!configureClient(sandbox.string(), options_.endpoints, &summary, error)) return false;
  TWYN_LOG_INFO("host: client configured: {}", summary);
  // Upload port 0 leaves the upload config untouched.
  if (options_.endpoints.uploadPort != 0) {
    // Pictures and voice go to the devserver's upload server: its address as the only
    // candidate, its port as the only port.
    ConfigIpRecord server;
    server.ip = options_.endpoints.host;
    server.carrierType = KSUploadUtil::carrierType();
    // The same one-record list goes into both arguments of the optimum and backup settings, so
    // every upload candidate is the devserver host.
    const std::vector<ConfigIpRecord> list{server};
    auto& config = KSUploadConfigManager::sharedInstance();
    config.setUploadPorts({options_.endpoints.uploadPort});
    config.setOptimumIp(&list, &list);
    config.setBackupIp(&list, &list);
    config.setPhotoUrl(options_.endpoints.host, options_.endpoints.host);
    TWYN_LOG_INFO("host: uploads -> {}:{}", options_.endpoints.host, options_.endpoints.uploadPort);
  }
  helper_ = KynSdkHelper::sharedInstance();
  launched_ = true;
  // With a launch hook set, the hook's answer is launch's answer and no placeholder screen is
  // made; startLogin then refuses, and state() asks the state hook first.
  if (auto& hook = launchHook()) return hook(*this, error);
  screen_ = std::make_shared<HostPlaceholderScreen>(*this);
  tester_->setRootViewController(screen_);
  return true;
}

// Returns true once a login is attempted, even when the helper refuses to start it. That refusal
// is recorded on the delegate (ended, failure), so loginEnded() and loginError() report it like an
// asynchronous failure. A fresh delegate per attempt discards the last login's outcome, and
// resetting mainPageSeq_ makes refresh ask for the main page again.
bool HostApp::startLogin(const std::string& uin, const std::string& password, std::string* error) {
  if (!launched_) {
    if (error) *error = "the app is not launched";
    return false;
  }
  if (!screen_) {
    if (error) *error = "the app logs in on its own login screen (type tag=101 and tag=102, tap tag=103)";
    return false;
  }
  if (uin.empty() || password.empty()) {
    if (error) *error = "an account and a password are needed";
    return false;
  }
  loginDelegate_ = std::make_shared<SimLoginDelegate>();
  mainPageSeq_ = 0;
  const int32_t started = helper_->login(uin, password, false, loginDelegate_);
  if (started != 0) {
    loginDelegate_->ended = true;
    loginDelegate_->failure = fmt::format("the login did not start ({})", started);
  }
  refresh();
  return true;
}

// True before any login attempt as well as after one finishes.
bool HostApp::loginEnded() const {
  return !loginDelegate_ || loginDelegate_->ended;
}

// An account exists only while the delegate has user info and the helper still counts that uin as
// logged in, so after logout this gives nullopt without the delegate changing.
std::optional<std::string> HostApp::account() const {
  if (!loginDelegate_ || !loginDelegate_->info || !helper_) return std::nullopt;
  std::string account = std::to_string(loginDelegate_->info->dwUserUin());
  if (!helper_->isUserLogin(account)) return std::nullopt;
  return account;
}

// The static empty string keeps the returned reference valid when no login was attempted.
const std::string& HostApp::loginError() const {
  static const std::string none;
  return loginDelegate_ ? loginDelegate_->failure : none;
}

// Strips the 6-character "reply:" prefix, so "reply:hello" gives "hello"; a "failed:..." outcome
// is returned whole. rfind at position 0 only matches at the start.
std::optional<std::string> HostApp::mainPage() const {
  auto outcome = mainPageSeq_ ? requestOutcome(mainPageSeq_) : std::nullopt;
  if (!outcome) return std::nullopt;
  return outcome->rfind("reply:", 0) == 0 ? outcome->substr(6) : *outcome;
}

// Clears the main-page request and the push flag so the next login asks again. The call with true
// mirrors refresh's registration with false, as shutDown does.
void HostApp::logout() {
  if (!helper_) return;
  mainPageSeq_ = 0;
  pushRegistered_ = false;
  helper_->registerPushReceiver(pushes_, true);
  helper_->logout();
  refresh();
}

// Returns the helper's seqNo, or 0 when the app is not launched or the helper did not admit the
// request.
int32_t HostApp::sendRequest(const std::string& command, const std::string& body, std::string* error) {
  if (!helper_) {
    if (error) *error = "the app is not launched";
    return 0;
  }
  class Delegate : public KynTransferDelegate {
   public:
    explicit Delegate(std::weak_ptr<Outcomes> outcomes) : outcomes_(std::move(outcomes)) {}
    // Both end paths write one outcome string, prefixed so readers can tell a reply from a
    // failure.
    void didReceviedData(const std::shared_ptr<KynBizRecvData>& received) override {
      note("reply:" + platform::stringFromData(received->data()));
    }
    void didSendDataFail(const Value& errorDict, int32_t) override { note("failed:" + errorDict.description()); }
    int32_t seq = 0;

   private:
    // seq is copied before erasing from pending, because erasing drops the map's shared_ptr and
    // can destroy this delegate; nothing of it is touched afterwards.
    void note(std::string text) {
      if (auto outcomes = outcomes_.lock()) {
        const int32_t mine = seq;
        outcomes->bySeq[mine] = std::move(text);
        outcomes->pending.erase(mine);  // last: it may free this delegate
      }
    }
    std::weak_ptr<Outcomes> outcomes_;
  };
  auto delegate = std::make_shared<Delegate>(outcomes_);
  const int32_t seq = helper_->sendData(platform::dataFromString(body), command, 30, delegate);
  delegate->seq = seq;
  // Only admitted requests are kept alive; for seq 0 the delegate dies when this function returns.
  if (seq != 0) outcomes_->pending[seq] = delegate;
  if (seq == 0 && error) *error = "the request was not admitted";
  return seq;
}

// Gives nullopt while the request is still pending, or for a seqNo never issued.
std::optional<std::string> HostApp::requestOutcome(int32_t seqNo) const {
  auto it = outcomes_->bySeq.find(seqNo);
  if (it == outcomes_->bySeq.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& HostApp::pushes() const {
  return pushes_->messages;
}

// Repeated calls do not register or request twice, because pushRegistered_ and a nonzero
// mainPageSeq_ guard each step. A main-page request that is not admitted leaves mainPageSeq_ at 0,
// so the next refresh tries again.
void HostApp::refresh() {
  // Once the account is logged in, the push receiver goes in and the app asks for its main page
  // (the long connection then speaks for the account, so the server's pushes reach it).
  if (helper_ && account()) {
    if (!pushRegistered_) helper_->registerPushReceiver(pushes_, false);
    pushRegistered_ = true;
    if (mainPageSeq_ == 0) {
      std::string error;
      mainPageSeq_ = sendRequest(kMainPageCommand, "main", &error);
      if (mainPageSeq_ == 0) TWYN_LOG_ERROR("host: the main page was not asked for: {}", error);
    }
  }
  if (screen_) screen_->refresh();
}

// Any outcome of the main-page request counts, a failure as well as a reply.
bool HostApp::signedIn() const {
  return account() && mainPageSeq_ != 0 && requestOutcome(mainPageSeq_).has_value();
}

// Refreshes first, so each poll also drives push registration and the main-page request. When a
// launch hook is in charge (no placeholder), the state hook answers first, and its nullopt falls
// through to the host's own names.
std::optional<Value> HostApp::state(const std::string& name) {
  refresh();
  if (launched_ && !screen_ && stateHook()) {
    if (auto value = stateHook()(*this, name)) return value;
  }
  // The placeholder's identifier when it exists, "app" for a hook-launched app, "none" before
  // launch.
  if (name == "screen") return Value(screen_ ? screen_->identifier() : std::string(launched_ ? "app" : "none"));
  if (name == "account") {
    auto a = account();
    return a ? Value(*a) : Value();
  }
  if (name == "login_error") return Value(loginError());
  if (name == "main_page") {
    auto page = mainPage();
    return page ? Value(*page) : Value();
  }
  if (name == "pushes") {
    Value list = Value::emptyArray();
    for (const auto& m : pushes()) list.push(m);
    return list;
  }
  if (name == "push_count") return Value(static_cast<int64_t>(pushes().size()));
  // Pictures the screens asked the resource manager for and have not had yet (downloads and
  // lookups): 0 once every picture drawn from it is in, whatever else (an upload) still runs.
  if (name == "picture_loads") return Value(static_cast<int64_t>(SLResourceManager::sharedManager()->loadsInFlight()));
  if (name == "photo_count") return Value(static_cast<int64_t>(platform::PhotoLibrary::savedPhotoURLs().size()));
  if (name == "motion_queued") return Value(static_cast<int64_t>(platform::MotionFeed::queued()));
  if (name == "microphone") return Value(microphone_);
  if (name == "upload_progress") return HostUploadProgress::state();
  if (name == "upload_percent") return HostUploadProgress::percent();
  if (name == "audio") return HostAudioOutput::state();
  // Only the count, from the same dictionary as "audio".
  if (name == "audio_sounds") return HostAudioOutput::state()["sounds"];
  if (name == "time") return Value(platform::Clock::wallTime());
  if (name == "resident_bytes") return Value(host_chat_rounds::residentBytes());
  if (name == "badge") return Value(platform::Application::sharedApplication()->applicationIconBadgeNumber());
  if (name == "network") {
    using Status = platform::Reachability::Status;
    switch (platform::Reachability::networkStatus()) {
      case Status::ReachableViaWiFi:
        return Value("wifi");
      case Status::ReachableViaWWAN:
        return Value("wwan");
      case Status::NotReachable:
        return Value("none");
    }
  }
  if (name == "texts") {
    Value list = Value::emptyArray();
    for (const auto& t : tester_->visibleTexts()) list.push(t);
    return list;
  }
  return std::nullopt;
}

// Runs at most once and only after launch. The push receiver is unregistered and the helper
// dropped before shutDownClient. The main run loop then turns in 20 ms slices until a slice runs
// nothing and no connection or background task remains, or until kShutDownSettle (5 s) of real
// time passes. Whatever is still queued is drained at the end.
void HostApp::shutDown() {
  if (shutDown_ || !launched_) return;
  shutDown_ = true;
  if (helper_) helper_->registerPushReceiver(pushes_, true);
  helper_.reset();
  shutDownClient();
  // What the app still had in flight (a load, a background task) ends before the host
  // answers its quit: nothing is sent, received or written after that answer, and no thread is
  // busy while the process leaves. Bounded in real time: a load the server holds open is not
  // waited for past it.
  auto loop = platform::RunLoop::main();
  const auto deadline = std::chrono::steady_clock::now() + kShutDownSettle;
  auto busy = [] {
    return platform::URLConnection::runningCount() > 0 || platform::DispatchQueue::backgroundTasksInFlight() > 0;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    // A nonzero result from runOnce counts as work done. A slice that ran something always loops
    // again, so only the deadline bounds a loop that stays busy.
    const bool ran = loop->runOnce(std::chrono::milliseconds(20)) != 0;
    if (!ran && !busy()) break;
  }
  if (busy()) TWYN_LOG_WARN("host: work still in flight when the app shut down");
  loop->drain();
}
