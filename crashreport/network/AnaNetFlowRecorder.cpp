/*
 * Counts the traffic of the SDK's own exchanges for the current day and month, and mirrors the
 * twelve figures and their period texts into the standard user defaults after each event. enable
 * makes the shared recorder the network layer's traffic receiver. Each onNetFlowHappened loads the
 * stored figures once, starts a period over when the date changes, adds with clamping and
 * persists. It then forwards the event to the other notifier outside the lock. Over other
 * connections, the first time today's upload passes maxDayFlow_, the notifier gets one overload
 * report, and a main-queue timer clears that once-a-day flag when the next day starts.
 */
#include "crashreport/network/AnaNetFlowRecorder.h"

#include <array>
#include <climits>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gAnaNetFlowRecorderInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaNetFlowRecorder>> gInstanceHolder;
// gInstance is guarded by gAnaNetFlowRecorderInstanceMutex and gDelegate by gDelegateMutex, and no
// function here holds both locks at once.
constinit std::shared_ptr<AnaNetFlowRecorder>& gInstance = *gInstanceHolder;
std::mutex gDelegateMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaCommunicationNetFlowDelegate>> gDelegateHolder;
constinit std::shared_ptr<AnaCommunicationNetFlowDelegate>& gDelegate = *gDelegateHolder;

const char* const kDayKey = "AnaNetFlowDayKey";
const char* const kMonthKey = "AnaNetFlowMonthKey";
// Six stored keys per period, in the same order as dayFigures and monthFigures, so index i of a
// key array and of a figure array name the same figure.
const char* const kDayKeys[] = {"AnaNetFlowDayVal",     "AnaDownNetFlowDayVal",     "AnaNetFlowDayCountVal",
                                "AnaNetFlowDayWiFiVal", "AnaDownNetFlowDayWiFiVal", "AnaNetFlowDayCountWiFiVal"};
const char* const kMonthKeys[] = {"AnaNetFlowMonthVal",         "AnaDownNetFlowMonthVal",
                                  "AnaNetFlowMonthCountVal",    "AnaNetFlowMonthWiFiVal",
                                  "AnaDownNetFlowMonthWiFiVal", "AnaNetFlowMonthCountWiFiVal"};

platform::UserDefaults& defaults() {
  return platform::UserDefaults::standardUserDefaults();
}

std::string today() {
  return platform::Calendar().format(platform::Date::now(), "yyyy-MM-dd");
}
std::string thisMonth() {
  return platform::Calendar().format(platform::Date::now(), "yyyy-MM");
}

// Adds in 64 bits and clamps to 0..INT32_MAX: add(INT32_MAX - 1, 5) gives INT32_MAX and add(3,
// -10) gives 0.
int32_t add(int32_t a, int32_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < 0) return 0;
  return static_cast<int32_t>(sum);
}

// The six figures of a period in key order: upload, download, count for other connections, then
// the same for Wi-Fi.
std::array<int32_t*, 6> dayFigures(AnaNetFlowRecorder::Figures& f) {
  return {&f.toDayFlow, &f.toDayDownFlow, &f.todayCount, &f.toDayWiFiFlow, &f.toDayDownWiFiFlow, &f.todayWifiCount};
}
std::array<int32_t*, 6> monthFigures(AnaNetFlowRecorder::Figures& f) {
  return {&f.totalFlow, &f.totalDownFlow, &f.totalCount, &f.totalWiFiFlow, &f.totalDownWiFiFlow, &f.totalWifiCount};
}

}  // namespace

std::shared_ptr<AnaNetFlowRecorder> AnaNetFlowRecorder::sharedInstance() {
  std::lock_guard lock(gAnaNetFlowRecorderInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<AnaNetFlowRecorder>();
  return gInstance;
}

std::shared_ptr<AnaCommunicationNetFlowDelegate> AnaNetFlowRecorder::netFlowDelegate() {
  std::lock_guard lock(gDelegateMutex);
  return gDelegate;
}

void AnaNetFlowRecorder::resetForTesting() {
  {
    std::lock_guard lock(gDelegateMutex);
    gDelegate.reset();
  }
  std::lock_guard lock(gAnaNetFlowRecorderInstanceMutex);
  if (gInstance && gInstance->resetTimer_) gInstance->resetTimer_->invalidate();
  gInstance.reset();
}

bool AnaNetFlowRecorder::enable(bool on) {
  {
    std::lock_guard lock(mutex_);
    enabled_ = on;
    // Turning the recorder off forgets the load, so the first event after turning it on again
    // reads the stored figures afresh.
    if (!on) loaded_ = false;
  }
  std::lock_guard lock(gDelegateMutex);
  if (on) {
    // shared_from_this needs the recorder to be owned by a shared_ptr, as sharedInstance ensures;
    // mutex_ is released before gDelegateMutex is taken.
    gDelegate = shared_from_this();
  } else {
    gDelegate.reset();
  }
  return true;
}

bool AnaNetFlowRecorder::loadData() {
  std::lock_guard lock(mutex_);
  return loadDataLocked();
}

bool AnaNetFlowRecorder::loadDataLocked() {
  if (loaded_) return false;
  f_.dayStr = today();
  auto storedDay = defaults().stringForKey(kDayKey);
  auto day = dayFigures(f_);
  // A stored period that matches the current one loads its six figures. A stale one deletes its
  // stored keys and leaves the in-memory figures as they are, and an absent key loads nothing.
  if (storedDay) {
    if (*storedDay == *f_.dayStr) {
      for (size_t i = 0; i < 6; ++i) *day[i] = static_cast<int32_t>(defaults().doubleForKey(kDayKeys[i]));
    } else {
      defaults().removeObjectForKey(kDayKey);
      for (const char* key : kDayKeys) defaults().removeObjectForKey(key);
      defaults().synchronize();
    }
  }
  f_.monthStr = thisMonth();
  auto storedMonth = defaults().stringForKey(kMonthKey);
  auto month = monthFigures(f_);
  if (storedMonth) {
    if (*storedMonth == *f_.monthStr) {
      for (size_t i = 0; i < 6; ++i) *month[i] = static_cast<int32_t>(defaults().doubleForKey(kMonthKeys[i]));
    } else {
      defaults().removeObjectForKey(kMonthKey);
      for (const char* key : kMonthKeys) defaults().removeObjectForKey(key);
      defaults().synchronize();
    }
  }
  // If the stored upload already passes the limit, the flag is set so a relaunch on the same day
  // does not report the overload again.
  if (f_.toDayFlow > maxDayFlow_) dayFlowRetained_ = true;
  loaded_ = true;
  return true;
}

bool AnaNetFlowRecorder::persistData() {
  std::lock_guard lock(mutex_);
  persistDataLocked();
  return true;
}

void AnaNetFlowRecorder::persistDataLocked() {
  // A period without its date text is not written.
  if (f_.dayStr) {
    defaults().setObject(platform::Value(*f_.dayStr), kDayKey);
    auto day = dayFigures(f_);
    for (size_t i = 0; i < 6; ++i) defaults().setDouble(*day[i], kDayKeys[i]);
  }
  if (f_.monthStr) {
    defaults().setObject(platform::Value(*f_.monthStr), kMonthKey);
    auto month = monthFigures(f_);
    for (size_t i = 0; i < 6; ++i) defaults().setDouble(*month[i], kMonthKeys[i]);
  }
  defaults().synchronize();
}

bool AnaNetFlowRecorder::clean() {
  std::lock_guard lock(mutex_);
  // Clears only the in-memory figures; the period texts and stored values remain until the next
  // persist overwrites them.
  for (int32_t* figure : dayFigures(f_)) *figure = 0;
  for (int32_t* figure : monthFigures(f_)) *figure = 0;
  return true;
}

bool AnaNetFlowRecorder::cleanPersistData() {
  std::lock_guard lock(mutex_);
  // Removes the stored keys only; the in-memory figures are written back by the next persist.
  defaults().removeObjectForKey(kDayKey);
  defaults().removeObjectForKey(kMonthKey);
  for (const char* key : kDayKeys) defaults().removeObjectForKey(key);
  for (const char* key : kMonthKeys) defaults().removeObjectForKey(key);
  defaults().synchronize();
  return true;
}

void AnaNetFlowRecorder::onNetFlowHappened(const std::string& serverUrl, const std::string& status, int32_t,
                                           bool isWiFi, int32_t upFlowBytes, int32_t downFlowBytes, double reqTime) {
  std::shared_ptr<AnaCommunicationNetFlowDelegate> notifier;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    // Loading here makes the first event after enable add to the stored figures instead of
    // replacing them.
    if (!loaded_) loadDataLocked();
    auto day = dayFigures(f_);
    auto month = monthFigures(f_);
    // Wi-Fi events use indexes 3 to 5 of the figure arrays, and other connections use 0 to 2.
    size_t base = isWiFi ? 3 : 0;
    std::string now = today();
    // The first request of a new period is that period's first count.
    if (!f_.dayStr || *f_.dayStr != now) {
      f_.dayStr = now;
      *day[base] = upFlowBytes;
      *day[base + 1] = downFlowBytes;
      *day[base + 2] = 1;
    } else {
      *day[base] = add(*day[base], upFlowBytes);
      *day[base + 1] = add(*day[base + 1], downFlowBytes);
      *day[base + 2] = add(*day[base + 2], 1);
    }
    std::string monthNow = thisMonth();
    if (!f_.monthStr || *f_.monthStr != monthNow) {
      f_.monthStr = monthNow;
      *month[base] = upFlowBytes;
      *month[base + 1] = downFlowBytes;
      *month[base + 2] = 1;
    } else {
      *month[base] = add(*month[base], upFlowBytes);
      *month[base + 1] = add(*month[base + 1], downFlowBytes);
      *month[base + 2] = add(*month[base + 2], 1);
    }
    persistDataLocked();
    // The notifier is copied under the lock and called after it is released, so it may call back
    // into the recorder.
    notifier = otherNotifier_;
  }
  if (!notifier) return;
  // The elapsed-time argument is not used, and 0 is passed on.
  notifier->onNetFlowHappened(serverUrl, status, 0, isWiFi, upFlowBytes, downFlowBytes, reqTime);
  if (isWiFi) return;
  std::string day;
  int32_t count = 0, up = 0, down = 0;
  {
    std::lock_guard lock(mutex_);
    // dayFlowRetained_ limits the report to once a day. Example: with the limit of 2,097,152
    // bytes, a day at 2,000,000 that gets 200,000 more reaches 2,200,000, reports once and sets
    // the flag; later events return here until the timer clears it.
    if (f_.toDayFlow <= maxDayFlow_ || dayFlowRetained_) return;
    dayFlowRetained_ = true;
    day = f_.dayStr.value_or("");
    count = f_.todayCount;
    up = f_.toDayFlow;
    down = f_.toDayDownFlow;
  }
  notifier->onDayNetFlowOverload(day, count, up, down);
  platform::Calendar calendar;
  platform::Date now = platform::Date::now();
  double seconds = calendar.startOfNextDay(now).timeIntervalSince(now);
  std::weak_ptr<AnaNetFlowRecorder> weak = weak_from_this();
  // The timer is scheduled from the main queue because it runs on the loop of the thread that
  // creates it. Weak pointers keep the pending work and the timer from holding the recorder alive.
  platform::DispatchQueue::main()->async([weak, seconds] {
    if (auto self = weak.lock()) self->initResetDayFlowTimer(seconds);
  });
}

void AnaNetFlowRecorder::setOtherNotifier(std::shared_ptr<AnaCommunicationNetFlowDelegate> notifier) {
  std::lock_guard lock(mutex_);
  otherNotifier_ = std::move(notifier);
}

void AnaNetFlowRecorder::initResetDayFlowTimer(double seconds) {
  std::weak_ptr<AnaNetFlowRecorder> weak = weak_from_this();
  // The timer is built before the lock is taken, and any earlier timer is invalidated so only one
  // reset is pending.
  auto timer = platform::Timer::scheduledSeconds(seconds, false, [weak] {
    if (auto self = weak.lock()) self->resetDayFlowSwitch();
  });
  std::lock_guard lock(mutex_);
  if (resetTimer_) resetTimer_->invalidate();
  resetTimer_ = timer;
}

void AnaNetFlowRecorder::resetDayFlowSwitch() {
  std::lock_guard lock(mutex_);
  dayFlowRetained_ = false;
}

int32_t AnaNetFlowRecorder::maxDayFlow() const {
  std::lock_guard lock(mutex_);
  return maxDayFlow_;
}
void AnaNetFlowRecorder::setMaxDayFlow(int32_t bytes) {
  std::lock_guard lock(mutex_);
  maxDayFlow_ = bytes;
}
bool AnaNetFlowRecorder::dayFlowRetained() const {
  std::lock_guard lock(mutex_);
  return dayFlowRetained_;
}
void AnaNetFlowRecorder::setDayFlowRetained(bool retained) {
  std::lock_guard lock(mutex_);
  dayFlowRetained_ = retained;
}
bool AnaNetFlowRecorder::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
void AnaNetFlowRecorder::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}
AnaNetFlowRecorder::Figures AnaNetFlowRecorder::figures() const {
  std::lock_guard lock(mutex_);
  return f_;
}
int32_t AnaNetFlowRecorder::toDayFlow() const {
  std::lock_guard lock(mutex_);
  return f_.toDayFlow;
}
int32_t AnaNetFlowRecorder::totalFlow() const {
  std::lock_guard lock(mutex_);
  return f_.totalFlow;
}
