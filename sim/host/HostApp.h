#pragma once
// HostApp: the one app of an app-host process (twyn_host). It owns the process's sandbox under
// the host's folder, points the client at a devserver, and shows its screens in the host's
// window through a UITester (on the process's manual clock, or the real one).
//
// Until the app shell lands, the app is the demo round's client: a placeholder screen shows the
// login state with the account and password fields and a "登录" button (which logs in through the
// network service's facade), and, once logged in (the app then asks for its main page, as the
// demo round does), the account, the main page's reply, the pushes received and a "退出" button.
// The app shell replaces the placeholder through the launch hook (HostShellApp) and answers the
// state values of its screens through the state hook.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sim/ClientSetup.h"

namespace platform {
class UITester;
}
class HostPlaceholderScreen;
class KynSdkHelper;
class SimLoginDelegate;
class HostPushReceiver;

class HostApp {
 public:
  struct Options {
    std::string folder;  // the host's own folder (the sandbox lives in it)
    ClientEndpoints endpoints;
    bool manualClock = true;
  };
  // Launches the app into the host's window; answers false with the reason. The app shell sets
  // it; without one the host shows its placeholder screen.
  using LaunchHook = std::function<bool(HostApp& host, std::string* error)>;
  static void setLaunchHook(LaunchHook hook);
  // State values the launched app answers itself ("screen", "account", ...); nullopt leaves the
  // name to the host.
  using StateHook = std::function<std::optional<platform::Value>(HostApp& host, const std::string& name)>;
  static void setStateHook(StateHook hook);

  explicit HostApp(Options options);
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  const Options& options() const { return options_; }
  platform::UITester& tester() { return *tester_; }
  bool launched() const { return launched_; }
  bool launch(std::string* error);

  // The placeholder app's account: logging in is asynchronous (see account() and loginError()).
  bool startLogin(const std::string& uin, const std::string& password, std::string* error);
  bool loginEnded() const;
  std::optional<std::string> account() const;
  // Logged in and the main page came back (the app is on its home screen).
  bool signedIn() const;
  // The main page's reply (or "failed:<reason>").
  std::optional<std::string> mainPage() const;
  const std::string& loginError() const;
  void logout();
  // A business request with a text body; the reply (or failure) is collected under its seqNo.
  int32_t sendRequest(const std::string& command, const std::string& body, std::string* error);
  // "reply:<text>" or "failed:<reason>" once it came back.
  std::optional<std::string> requestOutcome(int32_t seqNo) const;
  const std::vector<std::string>& pushes() const;

  // What the microphone was last told to hear ("silence" until then), for the "microphone" state.
  void setMicrophone(std::string what) { microphone_ = std::move(what); }

  // A named state value: "screen", "account", "login_error", "main_page", "pushes", "push_count", "time",
  // "badge", "network", "texts", "photo_count", "motion_queued", "microphone", "upload_progress",
  // "upload_percent", "audio", "audio_sounds"; nullopt for an unknown name.
  std::optional<platform::Value> state(const std::string& name);
  // Brings the screen up to date with the app's state.
  void refresh();

  // What shutDown() waits at most (real time) for work still in flight.
  static constexpr std::chrono::seconds kShutDownSettle{5};
  // Stops the client's threads and lets what it had in flight end (before the process leaves).
  void shutDown();

 private:
  Options options_;
  std::unique_ptr<platform::UITester> tester_;
  bool launched_ = false;
  bool shutDown_ = false;
  std::string microphone_ = "silence";
  std::shared_ptr<KynSdkHelper> helper_;
  std::shared_ptr<SimLoginDelegate> loginDelegate_;
  std::shared_ptr<HostPushReceiver> pushes_;
  std::shared_ptr<HostPlaceholderScreen> screen_;
  struct Outcomes;
  std::shared_ptr<Outcomes> outcomes_;
  int32_t mainPageSeq_ = 0;
  bool pushRegistered_ = false;
};
