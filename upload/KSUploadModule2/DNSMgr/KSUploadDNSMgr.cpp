/*
 * Resolves the two configured photo-server hosts in the background and caches one address per host
 * for each network key. apnChanged() bumps a generation counter and arms a one-shot timer. When
 * the timer fires and the network is reachable, each host is resolved on a two-slot queue, and the
 * result is checked and posted back to the run loop that started the round. There
 * didDNSResolveFinish files it under the network key current at that moment. Work queued before a
 * reset() is dropped by comparing generations, and the getters read the maps under the same
 * recursive lock.
 */
#include "upload/KSUploadModule2/DNSMgr/KSUploadDNSMgr.h"
#include "upload/KSUploadModule2/Webview/KSUpWebView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

namespace {
// These are read again on every call, so if the config changes while a resolution is in flight,
// didDNSResolveFinish matches neither host and the result is discarded.
std::string host1() { return KSUploadConfigManager::sharedInstance().appConfig().photoSvrListCfg->photoURL1; }
std::string host2() { return KSUploadConfigManager::sharedInstance().appConfig().photoSvrListCfg->photoURL2; }
}  // namespace

std::shared_ptr<KSUploadDNSMgr> KSUploadDNSMgr::sharedInstance() {
  // A function-local static is built once, on first use; passing nullptr makes the constructor
  // install the default resolver.
  static std::shared_ptr<KSUploadDNSMgr> shared = create(nullptr);
  return shared;
}

std::shared_ptr<KSUploadDNSMgr> KSUploadDNSMgr::create(Resolver resolver) {
  // Plain new is used because the constructor is private; shared ownership is required so that
  // weak_from_this() works in the timer and queue callbacks.
  return std::shared_ptr<KSUploadDNSMgr>(new KSUploadDNSMgr(std::move(resolver)));
}

KSUploadDNSMgr::KSUploadDNSMgr(Resolver resolver) : resolver_(std::move(resolver)) {
  if (!resolver_) resolver_ = [](const std::string& host) { return KSUploadUtil::addressForHostname(host); };
  queue_ = platform::OperationQueue::create("upload.dns");
  // Two slots let both hosts of one round resolve at the same time.
  queue_->setMaxConcurrentOperationCount(2);
}

KSUploadDNSMgr::~KSUploadDNSMgr() {
  // Stops a pending round so the timer does not fire for a destroyed manager.
  if (delayed_) delayed_->invalidate();
}

std::optional<std::string> KSUploadDNSMgr::getApnKey() {
  const int carrier = KSUploadUtil::carrierType();
  // For example, carrier 1 gives the key "1". Carrier 4 uses fetchWifiBSSID, which may yield
  // nothing; then no key exists and results are neither stored nor read.
  if (carrier != 4) return std::to_string(carrier);
  return KSUploadUtil::fetchWifiBSSID();
}

void KSUploadDNSMgr::apnChanged() {
  KSUploadConfigManager::log(2, "[Upload] apnChanged");
  // reset() comes first so that resolutions still queued from the old network see a new generation
  // and return without resolving.
  reset();
  startParser();
}

void KSUploadDNSMgr::startParser() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Invalidating the previous timer restarts the wait, so a burst of changes schedules only one
  // round, kParseDelaySeconds after the last call.
  if (delayed_) delayed_->invalidate();
  std::weak_ptr<KSUploadDNSMgr> weak = weak_from_this();
  delayed_ = platform::Timer::scheduledSeconds(kParseDelaySeconds, false, [weak] {
    if (auto self = weak.lock()) self->startParserAfterDelay();
  });
}

void KSUploadDNSMgr::startParserAfterDelay() {
  if (!KSUploadUtil::isRealNetReachable()) {
    KSUploadConfigManager::log(2, "[Upload]当前没有网络，不解析dns, 不拉取网页内容");
    return;
  }
  // An empty host from config is skipped inside startParserDomain.
  startParserDomain(host1());
  startParserDomain(host2());
}

void KSUploadDNSMgr::startParserDomain(const std::string& host) {
  if (host.empty()) return;
  // The caller's run loop is captured so the result is applied on the thread that started the
  // round.
  auto loop = platform::RunLoop::current();
  std::weak_ptr<KSUploadDNSMgr> weak = weak_from_this();
  uint64_t generation;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    generation = generation_;
  }
  // The resolver is copied so the queued block never reads the member from the worker thread.
  Resolver resolver = resolver_;
  queue_->addOperationWithBlock([weak, loop, host, generation, resolver] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard<std::recursive_mutex> guard(self->lock_);
      if (self->generation_ != generation) return;  // cancelled before it started
    }
    std::optional<std::string> ip = resolver(host);
    // A resolver answer that is not a valid IP is treated as no answer and logged as "(null)".
    if (ip && !KSUploadUtil::isValidIp(*ip)) ip.reset();
    KSUploadConfigManager::log(2, "[Upload]getIpByDNSdomain:" + host + " ip:" + ip.value_or("(null)"));
    loop->post([weak, host, ip] {
      if (auto mgr = weak.lock()) mgr->didDNSResolveFinish(host, ip);
    });
  });
}

void KSUploadDNSMgr::reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ++generation_;
  if (delayed_) {
    delayed_->invalidate();
    delayed_.reset();
  }
}

std::optional<std::string> KSUploadDNSMgr::getPictureDomainIP() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto key = getApnKey();
  if (!key) return std::nullopt;
  auto it = pic_.find(*key);
  if (it == pic_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> KSUploadDNSMgr::getOtherDomainIP() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto key = getApnKey();
  if (!key) return std::nullopt;
  auto it = other_.find(*key);
  if (it == other_.end()) return std::nullopt;
  return it->second;
}

void KSUploadDNSMgr::didDNSResolveFinish(const std::string& host, const std::optional<std::string>& ip) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The key is taken at arrival, not at request, so a result lands under the network that is
  // active when it comes back.
  auto key = getApnKey();
  KSUploadConfigManager::log(2, "[Upload]didDNSResolveFinish domain:" + host + " ip:" + ip.value_or("(null)") +
                                    " apnKey:" + key.value_or("(null)"));
  // Failed lookups leave any earlier cached address in place.
  if (!ip || ip->empty() || !key) return;
  // If both config URLs are the same host, only pic_ is filled.
  if (host == host1()) {
    pic_[*key] = *ip;
  } else if (host == host2()) {
    other_[*key] = *ip;
  }
}


void KSUploadDNSMgr::startLoadwebView() {
  if (!KSUploadUtil::isRealNetReachable() || !KSUploadUtil::canLoadWebview()) return;
  // Any load in progress is cancelled before the view is replaced, so only one probe runs at a
  // time.
  if (webView_) webView_->cancel();
  webView_.reset();
  KSUploadConfigManager::log(2, "startLoadwebView apn:" + getApnKey().value_or("(null)"));
  webView_ = KSUpWebView::create();
  webView_->loadUrl(KSUpWebView::kDiagnosticPageUrl);
}
