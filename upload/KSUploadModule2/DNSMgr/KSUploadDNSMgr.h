#pragma once
// Background cache of the two upload hosts' addresses per network. apnChanged() waits 10 seconds
// (a further change restarts the wait), then, when the network is reachable, resolves both hosts
// on a queue of at most two resolutions; each result is stored on the calling thread under the
// network key current when it arrives.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class OperationQueue;
class RunLoop;
class Timer;
}  // namespace platform

class KSUpWebView;

class KSUploadDNSMgr : public std::enable_shared_from_this<KSUploadDNSMgr> {
 public:
  static constexpr double kParseDelaySeconds = 10.0;
  using Resolver = std::function<std::optional<std::string>(const std::string&)>;

  static std::shared_ptr<KSUploadDNSMgr> sharedInstance();
  // A manager with its own resolver (tests); the shared one uses the system resolver.
  static std::shared_ptr<KSUploadDNSMgr> create(Resolver resolver);
  ~KSUploadDNSMgr();

  void apnChanged();
  void startParser();
  void startParserAfterDelay();
  void startParserDomain(const std::string& host);
  void reset();

  std::optional<std::string> getPictureDomainIP();
  std::optional<std::string> getOtherDomainIP();
  void didDNSResolveFinish(const std::string& host, const std::optional<std::string>& ip);

  // Carrier code as text on a mobile network, the BSSID on Wi-Fi; none on Wi-Fi without BSSID.
  static std::optional<std::string> getApnKey();
  // Starts the address probe (reachable network and canLoadWebview set); nothing calls it.
  void startLoadwebView();
  const std::shared_ptr<KSUpWebView>& webView() const { return webView_; }

 private:
  explicit KSUploadDNSMgr(Resolver resolver);

  Resolver resolver_;
  std::recursive_mutex lock_;
  std::map<std::string, std::string> pic_;
  std::map<std::string, std::string> other_;
  std::shared_ptr<platform::OperationQueue> queue_;
  std::shared_ptr<platform::Timer> delayed_;
  std::shared_ptr<KSUpWebView> webView_;
  uint64_t generation_ = 0;  // bumped by reset(): results of cancelled rounds are dropped
};

