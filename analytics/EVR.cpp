/*
 * Analytics facade: one lazily made instance owns a serial queue, and the static tracking calls
 * build events stamped with a session id and pass them to reportEvent. reportEvent keeps events in
 * a bounded pending list until the instance exists; after that it dispatches each event under a
 * per-session quota onto the queue. On the queue, routeEvent picks a path by report strategy and
 * network status: send now, store, or send in batches through EVRStore and EVRDispatcher. Session
 * state lives in atomics shared by every call. Page views and timed custom events keep start times
 * in locked tables until their end calls.
 */
#include "analytics/EVR.h"

#include <atomic>
#include <map>

#include <fmt/format.h>

#include "analytics/EVRAdditionEvent.h"
#include "analytics/EVRConfig.h"
#include "analytics/EVRCrashReporter.h"
#include "analytics/EVRCustomEvent.h"
#include "analytics/EVRDataConfigHolder.h"
#include "analytics/EVRDispatcher.h"
#include "analytics/EVRErrorEvent.h"
#include "analytics/EVRGameUserEvent.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRLog.h"
#include "analytics/EVRMonitorStatEvent.h"
#include "analytics/EVRPageView.h"
#include "analytics/EVRSessionEnv.h"
#include "analytics/EVRStore.h"
#include "analytics/EVRWork.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

// The facade instance: made once, under a lock that the making thread may take again.
std::recursive_mutex gCreateMutex;
// Guards only reads and writes of gInstance; gCreateMutex separately serialises creation.
// gInstance is published before setUp runs, so other threads can get the instance while setUp is
// still running on the creating thread.
std::mutex gInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVR>> gInstanceHolder;
// An alias, so the rest of the file uses gInstance as a plain shared_ptr while the holder itself
// is never torn down.
constinit std::shared_ptr<EVR>& gInstance = *gInstanceHolder;

// Open page views and timed custom events: start times by name or timing key.
std::mutex gPageTableMutex;
// Page name to the start second from EVRHelper::now(); an entry lives from
// trackDirectPageViewBegin to the matching trackDirectPageViewEnd.
std::map<std::string, uint32_t> gPageTable;
std::mutex gCustomTableMutex;
// Stays empty until the first timed begin, and resetForTesting empties it again; trackTimedEnd
// returns silently while it is empty.
std::optional<std::map<std::string, uint32_t>> gCustomTable;

// Events reported before the facade instance existed.
std::mutex gPendingMutex;
// Bounded by kMaxPendingEvents; drained in arrival order ahead of the first event reported once
// the instance exists.
std::vector<EVREventPtr> gPending;

// Session state.
std::atomic<uint32_t> gSessionId{0};
// Second of the last checkSession call. Zero makes the next timed check see the whole clock value
// as idle time, so stopSession and a fresh start both force a new session.
std::atomic<uint32_t> gLastActivity{0};
// Start of the next local day after the session id was made; reaching it rolls the session in
// checkSession.
std::atomic<uint32_t> gNextMidnight{0};
// Events dispatched in the current session, checked against maxSessionStatReportCount and zeroed
// by newSessionId.
std::atomic<uint32_t> gSessionEventCount{0};
// Set on the first unforced account report; forced reports ignore it.
std::atomic<bool> gAccountSent{false};

bool statEnabled() {
  return EVRConfig::getInstance().statEnable();
}

// The whole text of a value, as the phone describes it: strings and numbers as themselves, arrays
// "(a, b)" and dictionaries "{k = v; }" with their elements' texts, however deep.
std::string wholeText(const platform::Value& value) {
  // Example: an array holding 1 and "a" gives "(1, a)", a dictionary {k: 1} gives "{k = 1; }", and
  // data bytes 0x0f 0xa0 give "<0fa0>".
  if (value.isArray()) {
    std::string text = "(";
    const auto& elements = value.array();
    for (size_t i = 0; i < elements.size(); ++i) text += (i ? ", " : "") + wholeText(elements[i]);
    return text + ")";
  }
  if (value.isDictionary()) {
    std::string text = "{";
    for (const auto& [k, v] : value.dictionary()) text += wholeText(k) + " = " + wholeText(v) + "; ";
    return text + "}";
  }
  if (value.isData()) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "<";
    for (uint8_t byte : value.data()) text += {kHex[byte >> 4], kHex[byte & 15]};
    return text + ">";
  }
  // A date becomes its seconds since 1970, formatted by fmt.
  if (value.isDate()) return fmt::format("{}", value.date().timeIntervalSince1970());
  if (value.isNull()) return "<null>";
  return value.description();
}

// The key is the event id, "[" and the element texts joined with no separator. Example: "buy" with
// [1, "x"] gives "buy[1x". The begin and end calls must pass the same arguments so that both build
// the same key.
std::string timingKeyForArgs(const std::string& eventId, const platform::Value& args) {
  std::string key = eventId + "[";
  if (args.isArray()) {
    for (const platform::Value& arg : args.array()) key += wholeText(arg);
  }
  return key;
}

std::string timingKeyForProps(const std::string& eventId, const platform::Value& props) {
  // Entries in key order, so equal dictionaries give equal keys.
  std::string key = eventId + "{";
  if (props.isDictionary()) {
    // Keys and values are joined with no separator. Example: "buy" with {n: 2} gives "buy{n2".
    for (const auto& [k, v] : props.dictionary()) key += wholeText(k) + wholeText(v);
  }
  return key;
}

// Whole seconds from start to now, never below 1. Example: start 100 with now 100, or with now 98
// after the clock moved back, reports 1; now 130 reports 30.
uint32_t durationSince(uint32_t start) {
  int64_t duration = static_cast<int64_t>(EVRHelper::now()) - static_cast<int64_t>(start);
  return duration <= 0 ? 1 : static_cast<uint32_t>(duration);
}

// Rethrows only to read the payload: a std::exception gives its what() text, and anything else
// gives a fixed text. Either way the text ends with a newline.
std::string exceptionText(std::exception_ptr exception) {
  // A C++ exception carries no call stack: the symbols part stays empty.
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return std::string(e.what()) + "\n";
  } catch (...) {
    return "unknown exception\n";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The instance

EVR::EVR() : queue_(platform::DispatchQueue::createSerial("CorvaneAnalysis")) {}

EVR::~EVR() = default;

// Fast path: returns the published instance under gInstanceMutex alone. Otherwise it takes
// gCreateMutex and checks again, so two racing callers make only one instance.
std::shared_ptr<EVR> EVR::getInstance() {
  {
    std::lock_guard lock(gInstanceMutex);
    if (gInstance) return gInstance;
  }
  std::lock_guard create(gCreateMutex);
  std::shared_ptr<EVR> instance;
  {
    std::lock_guard lock(gInstanceMutex);
    if (gInstance) return gInstance;
    gInstance = std::make_shared<EVR>();
    instance = gInstance;
  }
  // setUp runs after gInstanceMutex is released, so anything it reaches that calls hasInstance or
  // getInstance can take that lock without blocking.
  instance->setUp();
  return instance;
}

bool EVR::hasInstance() {
  std::lock_guard lock(gInstanceMutex);
  return gInstance != nullptr;
}

void EVR::setUp() {
  auto store = EVRStore::getInstance();
  // The data-config singleton is set up with an empty completion callback.
  EVRDataConfigHolder::initSingleton([] {});
  EVRHelper::getInstance()->getUser();
  // The store is launched before any cached send. Under strategy 3, setUp flushes with count -1,
  // the same call onNewSession and sendNow make.
  store->launch();
  if (EVRConfig::getInstance().reportStrategy() == 3) store->sendCachedEvents(-1);

  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<EVR> weak = weak_from_this();
  // Called only while setUp runs, so capturing center and weak by reference is enough. Each
  // handler captures weak and the member pointer by value, and its token goes into observers_.
  auto observe = [&](const char* name, void (EVR::*handler)()) {
    observers_.push_back(
        center.addObserverForName(name, platform::Value(), [weak, handler](const platform::Notification&) {
          // Handlers lock a weak_ptr, so the notification centre never keeps the facade alive.
          // After resetForTesting drops the instance, a late notification does nothing.
          if (auto self = weak.lock()) ((*self).*handler)();
        }));
  };
  observe(platform::Application::kWillResignActiveNotification, &EVR::onWillApplicationResignActive);
  observe(platform::Application::kDidEnterBackgroundNotification, &EVR::onWillApplicationEnterBackground);
  observe(platform::Application::kDidBecomeActiveNotification, &EVR::onDidApplicationBecomeActive);
  observe(platform::Application::kWillEnterForegroundNotification, &EVR::onWillApplicationEnterForeground);
  observe(platform::Application::kWillTerminateNotification, &EVR::onWillApplicationWillTerminate);

  // Crash handling is handed off only when the config turns automatic exception capture on.
  if (EVRConfig::getInstance().autoExceptionCaught()) handOffCrashReport();
}

// Holds the page opened by trackPageViewBegin and not yet ended through trackPageViewEnd; the
// lifecycle handlers end and reopen it.
std::optional<std::string> EVR::currentPage() const {
  std::lock_guard lock(pageMutex_);
  return currentPage_;
}

void EVR::setCurrentPage(std::optional<std::string> page) {
  std::lock_guard lock(pageMutex_);
  currentPage_ = std::move(page);
}

// Holds the most recently ended page; trackDirectPageViewEnd uses it as the next page view's
// referrer.
std::optional<std::string> EVR::lastPage() const {
  std::lock_guard lock(pageMutex_);
  return lastPage_;
}

void EVR::setLastPage(std::optional<std::string> page) {
  std::lock_guard lock(pageMutex_);
  lastPage_ = std::move(page);
}

// ---------------------------------------------------------------------------------------------
// Start

void EVR::startWithAppkey(const std::optional<std::string>& appkey) {
  if (!statEnabled()) return;
  if (!appkey || appkey->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to star evr sdk with nil/empty appkey.");
    return;
  }
  EVRConfig& config = EVRConfig::getInstance();
  std::string key = *appkey;
  // A key already held is kept, and the new key is appended after "|". Example: held "A" and new
  // "B" store "A|B"; calling again with "B" stores "A|B|B".
  if (auto held = config.appkey(); held && !held->empty()) key = *held + "|" + key;
  config.setAppkey(key);
  EVR_LOG("EVR instance started.");
  getInstance();
  // gLastActivity is still 0 on a first start, so this timed check begins the first session.
  checkSession(true);
}

bool EVR::startWithAppkeyCheckedSdkVersion(const std::optional<std::string>& appkey,
                                           const std::string& checkedSdkVersion) {
  // A positive result means the caller expects a newer SDK than kSdkVersion. Stats are then
  // switched off, so every later tracking call returns at once.
  if (EVRHelper::compareVersion(checkedSdkVersion, kSdkVersion) > 0) {
    EVR_LOG_ERROR("[ERROR]Current SDK's version {} is lower than expected {}, use latest EVR SDK instead.", kSdkVersion,
                  checkedSdkVersion);
    EVRConfig::getInstance().setStatEnable(false);
    return false;
  }
  startWithAppkey(appkey);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sessions

uint32_t EVR::newSessionId() {
  uint32_t now = EVRHelper::now();
  platform::Calendar calendar;
  auto c = calendar.components(platform::Date(static_cast<double>(now)));
  // Example: at 13:30:15 local time sinceMidnight is 48615, so gNextMidnight is now - 48615 +
  // 86400, the coming midnight.
  int64_t sinceMidnight = c.hour * 3600 + c.minute * 60 + c.second;
  gNextMidnight = static_cast<uint32_t>(static_cast<int64_t>(now) - sinceMidnight + 86400);
  gSessionEventCount = 0;
  platform::Random generator(now);
  // The generator is seeded with the current second and masked to 31 bits, so ids stay
  // non-negative. An id of 0 is possible, and checkSession then asks for another.
  return generator.next() & 0x7FFFFFFFu;
}

void EVR::onNewSession() {
  uint32_t id = newSessionId();
  gSessionId = id;
  // A 0 id skips the strategy-3 flush; checkSession replaces that id at once.
  if (id != 0 && EVRConfig::getInstance().reportStrategy() == 3) EVRStore::getInstance()->sendCachedEvents(-1);
  auto env = std::make_shared<EVRSessionEnv>();
  env->setSid(id);
  // Each new session first reports its environment event and then a forced account event.
  reportEvent(env);
  reportAccountEvent(true);
}

// New sessions start on three triggers: idle time at or above the timeout (timed checks only),
// reaching gNextMidnight, or no id yet. Example: timeout 30 s, last activity 1000 and now 1031
// give a new session. Untimed calls from event builders only roll at midnight.
uint32_t EVR::checkSession(bool withTimeout) {
  uint32_t now = EVRHelper::now();
  if (withTimeout && static_cast<int64_t>(now) - static_cast<int64_t>(gLastActivity.load()) >=
                         static_cast<int64_t>(EVRConfig::getInstance().sessionTimeoutSecs())) {
    onNewSession();
  }
  if (now >= gNextMidnight) onNewSession();
  // Activity is recorded before the zero-id check, so a session made for a 0 id still counts this
  // call as activity.
  gLastActivity = now;
  if (gSessionId == 0) onNewSession();
  return gSessionId;
}

void EVR::reportAccountEvent(bool forced) {
  if (!statEnabled()) return;
  if (!forced && gAccountSent) return;
  // The flag is set before the lumo check, so an unforced call made before any lumo exists is not
  // retried; reportLumo forces the report later.
  gAccountSent = true;
  if (!EVRConfig::getInstance().lumo()) return;
  auto event = std::make_shared<EVRAdditionEvent>();
  event->setSid(gSessionId);
  reportEvent(event);
}

void EVR::startNewSession() {
  if (!statEnabled()) return;
  checkSession(true);
}

void EVR::stopSession() {
  if (!hasInstance()) {
    EVR_LOG_ERROR("[WARN]EVR's init method is NOT invoked.");
    return;
  }
  // Zeroing the activity time makes the next timed checkSession start a new session.
  gLastActivity = 0;
}

void EVR::commitCachedStats(int64_t count) {
  if (!statEnabled()) return;
  if (!hasInstance()) {
    EVR_LOG_ERROR("[WARN]EVR's init method is NOT invoked.");
    return;
  }
  // Counts below INT32_MIN are clamped before narrowing to the store's 32-bit count.
  EVRStore::getInstance()->sendCachedEvents(static_cast<int32_t>(std::max<int64_t>(count, INT32_MIN)));
}

// ---------------------------------------------------------------------------------------------
// Reporting

void EVR::reportEvent(const EVREventPtr& event) {
  // The lock is held through the whole flush, so pending events go out in arrival order ahead of
  // this one and concurrent reporters cannot interleave with the flush.
  std::lock_guard lock(gPendingMutex);
  if (!hasInstance()) {
    EVR_LOG_ERROR("[WARN]EVR's init method is NOT invoked.");
    if (gPending.size() < kMaxPendingEvents) {
      gPending.push_back(event);
    } else {
      EVR_LOG_ERROR("[ERROR]Too many cached sending events befor EVR started.");
    }
    return;
  }
  for (const EVREventPtr& pending : gPending) dispatchEvent(pending);
  gPending.clear();
  dispatchEvent(event);
}

void EVR::dispatchEvent(const EVREventPtr& event) {
  if (!event) {
    EVR_DEBUG("[WARN]NULL event to report.");
    return;
  }
  int32_t quota = EVRConfig::getInstance().maxSessionStatReportCount();
  // A quota of zero or less means no limit. Example: with quota 100, the 101st event of a session
  // is dropped until newSessionId zeroes the count.
  if (quota > 0 && gSessionEventCount >= static_cast<uint32_t>(quota)) return;
  ++gSessionEventCount;
  std::shared_ptr<EVR> instance;
  {
    std::lock_guard lock(gInstanceMutex);
    // The instance is copied under its lock. The queued task holds that copy, so the facade stays
    // alive until routeEvent has run.
    instance = gInstance;
  }
  if (!instance) return;
  EVRWork::async(instance->queue_, [instance, event] { instance->routeEvent(event); });
}

void EVR::routeEvent(const EVREventPtr& event) {
  EVRConfig& config = EVRConfig::getInstance();
  if (!config.statEnable()) return;
  if (config.debugEnable()) EVR_DEBUG("Report event :{}", event->toJsonString());
  int32_t strategy = config.reportStrategy();
  auto status = platform::Reachability::networkStatus();
  bool wifi = status == platform::Reachability::Status::ReachableViaWiFi;
  auto store = EVRStore::getInstance();

  // Strategy 7 sends only over Wi-Fi and never stores; other connections drop the event.
  if (strategy == 7) {
    if (!wifi) {
      EVR_DEBUG("Disard event since no active wifi network.");
      return;
    }
    EVRDispatcher::getInstance()->sendEvent(event, [](bool) {});
    return;
  }
  // With no network, every other strategy stores the event, whatever the strategy number.
  if (status == platform::Reachability::Status::NotReachable) {
    EVR_LOG("Store event since no active network.");
    store->storeEvent(event, nullptr);
    return;
  }
  // Smart reporting on Wi-Fi turns any strategy into an immediate send.
  if (config.smartReporting() && wifi) strategy = 1;

  switch (strategy) {
    case 1:
      sendNow(event);
      break;
    case 2:
      // Strategy 2 sends a batch of minBatchReportCount once the store holds at least that many
      // events. Example: with batch 20, the 20th stored event triggers the send.
      store->storeEvent(event, [store] {
        uint32_t batch = EVRConfig::getInstance().minBatchReportCount();
        uint32_t stored = store->storedEventCount();
        if (stored < batch) {
          EVR_DEBUG("Stored event count:{}", stored);
        } else {
          store->sendCachedEvents(static_cast<int32_t>(batch));
        }
      });
      break;
    case 3:
    case 6:
      store->storeEvent(event, nullptr);
      break;
    case 4:
      if (wifi) {
        sendNow(event);
      } else {
        store->storeEvent(event, nullptr);
      }
      break;
    case 5: {
      store->storeEvent(event, nullptr);
      auto& defaults = platform::UserDefaults::standardUserDefaults();
      int64_t last = defaults.integerForKey(kDataSentTimestampKey);
      int64_t now = EVRHelper::now();
      // Strategy 5 always stores. The first event only records the start second; later events
      // flush everything once sendPeriodMinutes have passed. Example: with 10 minutes and last
      // send at 1000, the flush happens at now ≥ 1600.
      if (last == 0) {
        defaults.setInteger(now, kDataSentTimestampKey);
        defaults.synchronize();
      } else if (now - last >= static_cast<int64_t>(config.sendPeriodMinutes()) * 60) {
        store->sendCachedEvents(-1);
        defaults.setInteger(now, kDataSentTimestampKey);
        defaults.synchronize();
      }
      break;
    }
    default:
      EVR_LOG_ERROR("Not supported report strategy:{}", strategy);
      break;
  }
}

// If anything is already stored, the event joins the store and the whole store is then sent.
// Otherwise it is sent directly: success flushes the store, and failure stores the event.
void EVR::sendNow(const EVREventPtr& event) {
  auto store = EVRStore::getInstance();
  if (store->storedEventCount() != 0) {
    store->storeEvent(event, [store] { store->sendCachedEvents(-1); });
    return;
  }
  EVRDispatcher::getInstance()->sendEvent(event, [store, event](bool success) {
    if (success) {
      store->sendCachedEvents(-1);
    } else {
      // Kept for a later send.
      store->storeEvent(event, nullptr);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Pages

void EVR::trackPageViewBegin(const std::string& page) {
  if (!statEnabled()) return;
  if (page.empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty page.");
    return;
  }
  trackDirectPageViewBegin(page);
  // getInstance creates the facade if needed. The current page is set even when the direct begin
  // refused the page as a duplicate or over the limit.
  getInstance()->setCurrentPage(page);
}

void EVR::trackPageViewEnd(const std::string& page) {
  if (!statEnabled()) return;
  if (page.empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty page.");
    return;
  }
  trackDirectPageViewEnd(page);
  // Clears the current page so the lifecycle handlers stop ending and reopening it.
  getInstance()->setCurrentPage(std::nullopt);
}

void EVR::trackDirectPageViewBegin(const std::string& page) {
  if (!statEnabled()) return;
  if (page.empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty page.");
    return;
  }
  EVR_DEBUG("Trace begin page:{}", page);
  reportAccountEvent(false);
  bool recorded = false;
  {
    std::lock_guard lock(gPageTableMutex);
    // A page already open, or a table already holding maxParallelTimingEvents entries, is refused
    // with a log and no session check.
    if (gPageTable.count(page)) {
      EVR_LOG_ERROR("[ERROR]Duplicate entry page {}", page);
    } else if (gPageTable.size() >= EVRConfig::getInstance().maxParallelTimingEvents()) {
      EVR_LOG_ERROR("[ERROR]Too many parallel page events in memory.");
    } else {
      gPageTable[page] = EVRHelper::now();
      recorded = true;
    }
  }
  if (recorded) checkSession(true);
}

void EVR::trackDirectPageViewEnd(const std::string& page) {
  if (!statEnabled()) return;
  if (page.empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty page.");
    return;
  }
  // Taken before the table lock, so creating the instance never happens while the page table is
  // locked.
  auto instance = getInstance();
  std::shared_ptr<EVRPageView> view;
  {
    std::lock_guard lock(gPageTableMutex);
    auto found = gPageTable.find(page);
    if (found == gPageTable.end()) {
      EVR_LOG_ERROR("[ERROR]NULL entry for page:{}", page);
      return;
    }
    view = std::make_shared<EVRPageView>();
    view->setPage(page);
    view->setRefer(instance->lastPage());
    // The session check runs under the table lock and can report a new session's events from
    // there.
    view->setSid(checkSession(false));
    view->setDuration(durationSince(found->second));
    gPageTable.erase(found);
    // The ended page becomes the referrer of the next page view.
    instance->setLastPage(page);
  }
  // Reported after the table lock is released.
  reportEvent(view);
}

// ---------------------------------------------------------------------------------------------
// Custom events

void EVR::trackCustomEvent(const std::optional<std::string>& eventId, const platform::Value& args) {
  if (!statEnabled()) return;
  // Only a missing id is refused; an empty id is accepted here, unlike the other custom-event
  // calls.
  if (!eventId) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil event_id.");
    return;
  }
  reportAccountEvent(false);
  auto event = std::make_shared<EVRCustomEvent>();
  event->setEventID(*eventId);
  // Arguments are kept only when they are an array, and properties only when they are a
  // dictionary; anything else sends the bare event.
  if (args.isArray()) event->setArgs(args);
  event->setSid(checkSession(false));
  reportEvent(event);
}

void EVR::trackCustomKeyValueEvent(const std::optional<std::string>& eventId, const platform::Value& props) {
  if (!statEnabled()) return;
  if (!eventId || eventId->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  reportAccountEvent(false);
  auto event = std::make_shared<EVRCustomEvent>();
  event->setEventID(*eventId);
  if (props.isDictionary()) event->setKvs(props);
  event->setSid(checkSession(false));
  reportEvent(event);
}

// Does not check the stat flag; every caller checks it and a non-empty event id first, which the
// error log dereferences.
void EVR::trackTimedBegin(const std::optional<std::string>& eventId, const std::string& key) {
  reportAccountEvent(false);
  std::lock_guard lock(gCustomTableMutex);
  if (!gCustomTable) gCustomTable.emplace();
  if (gCustomTable->count(key)) {
    EVR_LOG_ERROR("[ERROR]Duplicate key {} for event_id:{}", key, *eventId);
  } else if (gCustomTable->size() >= EVRConfig::getInstance().maxParallelTimingEvents()) {
    EVR_LOG_ERROR("[ERROR]Too many parallel events in memory.");
  } else {
    (*gCustomTable)[key] = EVRHelper::now();
  }
}

// Succeeds only for a key made by the matching begin. The event carries the end call's args or
// props, the current session and the elapsed seconds; the entry is erased so the key can be timed
// again.
void EVR::trackTimedEnd(const std::optional<std::string>& eventId, const std::string& key, const platform::Value& args,
                        const platform::Value& props) {
  std::shared_ptr<EVRCustomEvent> event;
  {
    std::lock_guard lock(gCustomTableMutex);
    if (!gCustomTable) return;
    auto found = gCustomTable->find(key);
    if (found == gCustomTable->end()) {
      EVR_LOG_ERROR("[ERROR]NULL key {} for event_id:{}", key, *eventId);
      return;
    }
    event = std::make_shared<EVRCustomEvent>();
    event->setEventID(*eventId);
    if (args.isArray()) event->setArgs(args);
    if (props.isDictionary()) event->setKvs(props);
    event->setSid(checkSession(false));
    event->setDuration(durationSince(found->second));
    gCustomTable->erase(found);
  }
  reportEvent(event);
}

void EVR::trackCustomEventBegin(const std::optional<std::string>& eventId, const platform::Value& args) {
  if (!statEnabled()) return;
  if (!eventId || eventId->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  trackTimedBegin(eventId, timingKeyForArgs(*eventId, args));
}

void EVR::trackCustomEventEnd(const std::optional<std::string>& eventId, const platform::Value& args) {
  if (!statEnabled()) return;
  if (!eventId || eventId->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  trackTimedEnd(eventId, timingKeyForArgs(*eventId, args), args, platform::Value());
}

void EVR::trackCustomKeyValueEventBegin(const std::optional<std::string>& eventId, const platform::Value& props) {
  if (!statEnabled()) return;
  if (!eventId || eventId->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  trackTimedBegin(eventId, timingKeyForProps(*eventId, props));
}

void EVR::trackCustomKeyValueEventEnd(const std::optional<std::string>& eventId, const platform::Value& props) {
  if (!statEnabled()) return;
  if (!eventId || eventId->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty event_id.");
    return;
  }
  trackTimedEnd(eventId, timingKeyForProps(*eventId, props), platform::Value(), props);
}

// ---------------------------------------------------------------------------------------------
// Errors, accounts, monitored calls, game users

void EVR::trackError(const std::optional<std::string>& error) {
  if (!statEnabled()) return;
  if (!error || error->empty()) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil/empty error.");
    return;
  }
  auto event = std::make_shared<EVRErrorEvent>();
  event->setError(*error);
  // Attr 0 marks a reported error text; exceptions and crash reports use 1.
  event->setAttr(0);
  event->setSid(checkSession(false));
  reportEvent(event);
}

void EVR::trackException(std::exception_ptr exception) {
  if (!statEnabled()) return;
  if (!exception) {
    EVR_LOG_ERROR("[ERROR]Failed to trace nil exception.");
    return;
  }
  auto event = std::make_shared<EVRErrorEvent>();
  event->setError(exceptionText(exception));
  event->setAttr(1);
  // Calling newSessionId here also recomputes gNextMidnight and zeroes gSessionEventCount, while
  // gSessionId keeps the current session.
  event->setSid(newSessionId());
  reportEvent(event);
}

void EVR::reportLumo(const std::string& lumo) {
  if (!statEnabled()) return;
  // The lumo is stored before the session check, so a new session's forced account event already
  // carries it; the account event is then forced again.
  EVRConfig::getInstance().setLumo(lumo);
  checkSession(false);
  reportAccountEvent(true);
}

void EVR::reportAppMonitorStat(const std::shared_ptr<EVRAppMonitorStat>& stat) {
  if (!statEnabled()) return;
  // A stat is refused when it is null or has no interface name.
  if (!stat || !stat->interface()) {
    EVR_LOG_ERROR(
        "[ERROR]Invalid arguments for reportAppMonitorStat:NULL stat object or null interface name in stat object.");
    return;
  }
  auto event = std::make_shared<EVRMonitorStatEvent>();
  event->setStat(stat);
  event->setSid(checkSession(false));
  reportEvent(event);
}

void EVR::trackGameUser(const std::optional<std::string>& uid, const std::optional<std::string>& world,
                        const std::optional<std::string>& level) {
  if (!statEnabled()) return;
  // Only uid is required; world and level pass through even when empty.
  if (!uid) {
    EVR_LOG_ERROR("[ERROR]Invalid arguments for trackGameUser: null uid.");
    return;
  }
  auto event = std::make_shared<EVRGameUserEvent>();
  event->setUid(uid);
  event->setWorld(world);
  event->setLevel(level);
  event->setSid(checkSession(false));
  reportEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Crash reports

void EVR::handOffCrashReport() {
  auto reporter = EVRCrashReporter::sharedReporter();
  auto enable = [reporter] {
    std::string error;
    if (!reporter->enableCrashReporter(&error)) EVR_LOG_ERROR("Warning: Could not enable crash reporter: {}", error);
  };
  // With a pending report, reading and purging it run on the queue, and the reporter is enabled
  // only afterwards. Without one, the reporter is enabled at once on the calling thread.
  if (reporter->hasPendingCrashReport()) {
    auto self = shared_from_this();
    EVRWork::async(queue_, [self, enable] {
      self->handleCrashReport();
      enable();
    });
  } else {
    enable();
  }
}

void EVR::handleCrashReport() {
  auto reporter = EVRCrashReporter::sharedReporter();
  std::string error;
  auto data = reporter->loadPendingCrashReport(&error);
  if (!data) {
    EVR_LOG_ERROR("Could not load crash report: {}", error);
  } else if (auto text = reporter->crashLogText(*data); !text) {
    EVR_LOG_ERROR("Could not parse crash report");
  } else if (statEnabled()) {
    auto event = std::make_shared<EVRErrorEvent>();
    event->setError(*text);
    event->setAttr(1);
    event->setSid(newSessionId());
    reportEvent(event);
  }
  // Purged on every branch, including load or parse failures and disabled stats, so the same
  // report is not handled again.
  reporter->purgePendingCrashReport();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void EVR::onWillApplicationResignActive() {
  if (!statEnabled()) return;
  EVR_DEBUG("onWillApplicationResignActive");
  checkSession(false);
  // currentPage_ is left set, so becoming active later reopens the same page view.
  if (auto page = currentPage()) trackDirectPageViewEnd(*page);
}

void EVR::onWillApplicationEnterBackground() {
  if (!statEnabled()) return;
  checkSession(false);
}

void EVR::onDidApplicationBecomeActive() {
  if (!statEnabled()) return;
  EVR_DEBUG("onDidApplicationBecomeActive");
  checkSession(true);
  // The session is checked with timeout first, so the reopened page view falls in a new session
  // after a long absence.
  if (auto page = currentPage()) trackDirectPageViewBegin(*page);
}

void EVR::onWillApplicationEnterForeground() {
  if (!statEnabled()) return;
  checkSession(true);
}

// No stat check: the store is closed on termination even when stats are off.
void EVR::onWillApplicationWillTerminate() {
  EVR_DEBUG("EVR shutdown.");
  EVRStore::getInstance()->close();
}

// ---------------------------------------------------------------------------------------------
// Tests

void EVR::resetForTesting() {
  // Waits for queued work first, so no routeEvent runs against state being cleared.
  EVRWork::waitUntilIdle();
  std::shared_ptr<EVR> instance;
  {
    std::lock_guard lock(gInstanceMutex);
    instance = std::move(gInstance);
  }
  // Observers are removed before the instance is dropped, so no handler can fire during teardown.
  if (instance) instance->observers_.clear();
  instance.reset();
  {
    std::lock_guard lock(gPageTableMutex);
    gPageTable.clear();
  }
  {
    std::lock_guard lock(gCustomTableMutex);
    gCustomTable.reset();
  }
  {
    std::lock_guard lock(gPendingMutex);
    gPending.clear();
  }
  gSessionId = 0;
  gLastActivity = 0;
  gNextMidnight = 0;
  gSessionEventCount = 0;
  gAccountSent = false;
  // The collaborating singletons are reset after the facade's own state.
  EVRStore::resetForTesting();
  EVRDispatcher::resetForTesting();
  EVRDataConfigHolder::resetForTesting();
  EVRHelper::resetForTesting();
  EVRConfig::resetForTesting();
  EVREvent::resetSequenceForTesting();
  EVRCrashReporter::setSharedReporter(nullptr);
}
