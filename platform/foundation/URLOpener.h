#pragma once
// platform::URLOpener: how one application opens another by URL. Applications (the app and the
// stand-ins of other apps in the same process) register the URL schemes they answer. Opening a
// URL records it and, when an application answers its scheme, hands it to that application
// later on the main run loop, as the phone brings the other application forward, together with
// the name of the application that opened it. The host and tests read the record and answer by
// opening URLs themselves.
//
// A scheme belongs to the first application that registers it, until that application is
// unregistered: a second application cannot take over another's scheme. Schemes compare without
// regard to case. Thread-safe; handlers run on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class URLOpener {
 public:
  // Answers a URL opened by `sourceApplication` ("" when the opener did not say); the result is
  // whether the application handled it.
  using Handler = std::function<bool(const std::string& url, const std::string& sourceApplication)>;

  // One URL that was opened, in the order of opening.
  struct OpenedURL {
    std::string url;
    std::string sourceApplication;
    // The application that answers the scheme ("" when none did).
    std::string targetApplication;
    // The target's answer once the URL was delivered.
    std::optional<bool> handled;
  };

  static URLOpener& shared();
  // Forgets every application and every recorded URL.
  static void resetForTesting();

  // Registers an application under a name with the schemes it answers and its handler (which may
  // be empty: the URLs are then only recorded). An application registered again replaces its
  // schemes and handler. false, and nothing changes, when the name is empty, a scheme is not a
  // valid scheme, or a scheme belongs to another application.
  bool registerApplication(const std::string& application, const std::vector<std::string>& schemes, Handler handler);
  void unregisterApplication(const std::string& application);
  // The application that answers the scheme, or "" when none does.
  std::string applicationForScheme(const std::string& scheme) const;

  // The scheme of a URL (lower case): the text before the first ":", when it is a valid scheme.
  static std::optional<std::string> schemeOfURL(const std::string& url);

  // Whether some application answers the URL's scheme.
  bool canOpenURL(const std::string& url) const;
  // Records the URL and, when some application answers its scheme, posts its delivery to the
  // main run loop; answers whether an application will receive it.
  bool openURL(const std::string& url, const std::string& sourceApplication = "");

  std::vector<OpenedURL> openedURLs() const;
  void clearOpenedURLs();

 private:
  struct Application {
    std::vector<std::string> schemes;
    std::shared_ptr<Handler> handler;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Application> applications_;
  std::map<std::string, std::string> schemeOwners_;
  std::vector<OpenedURL> opened_;
  // Entries cleared from the record so far (a delivery finds its entry by absolute position).
  uint64_t recordBase_ = 0;
  // Bumped by resetForTesting so deliveries posted before it are dropped.
  uint64_t generation_ = 0;
};

}  // namespace platform
