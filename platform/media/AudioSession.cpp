/*
 * Holds one lazily created session with its category, activity, route and interruption state.
 * Category and activation changes pass through takeRefusal, which consumes a single refusal set by
 * a test or the host. beginInterruption and endInterruption flip an atomic flag and call notify
 * only on a real change. notify moves to the main queue when needed, then calls every listener and
 * posts the interruption notification.
 */
#include "platform/media/AudioSession.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::atomic<AudioSession*> gSession{nullptr};
std::mutex gSessionMutex;
}  // namespace

AudioSession& AudioSession::sharedInstance() {
  // Once the session exists it is read without taking the lock.
  if (AudioSession* session = gSession.load(std::memory_order_acquire)) return *session;
  // The first ask may come from an interruption's thread: one session is made, under the lock.
  std::lock_guard lock(gSessionMutex);
  // Checked again under the lock so that two threads racing past the first check still create only
  // one session.
  if (!gSession.load(std::memory_order_relaxed)) gSession.store(new AudioSession(), std::memory_order_release);
  return *gSession.load(std::memory_order_relaxed);
}

void AudioSession::resetForTesting() {
  std::lock_guard lock(gSessionMutex);
  // The next sharedInstance call builds a fresh session with default state.
  delete gSession.exchange(nullptr);
}

bool AudioSession::takeRefusal(ErrorInfo* error) {
  // A refusal applies once: it is cleared as it is reported.
  if (!refuseNext_) return false;
  refuseNext_ = false;
  if (error) *error = refusal_;
  return true;
}

bool AudioSession::setCategory(const std::string& category, ErrorInfo* error) {
  static const char* const kKnown[] = {kCategoryAmbient, kCategorySoloAmbient, kCategoryPlayback, kCategoryRecord,
                                       kCategoryPlayAndRecord};
  // An unknown category fails with -50 before any pending refusal is looked at, so that refusal
  // stays for the next change.
  if (std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return category == k; }) ==
      std::end(kKnown)) {
    if (error) *error = ErrorInfo{"NSOSStatusErrorDomain", -50, "unknown audio session category"};
    return false;
  }
  if (takeRefusal(error)) return false;
  category_ = category;
  // Only accepted changes are recorded, repeats of the same category included.
  history_.push_back(category);
  return true;
}

bool AudioSession::setActive(bool active, ErrorInfo* error) {
  if (takeRefusal(error)) return false;
  active_ = active;
  return true;
}

AudioSession::Route AudioSession::route() const {
  return category_ == kCategoryPlayAndRecord ? Route::Earpiece : Route::Loudspeaker;
}

int AudioSession::addInterruptionListener(InterruptionListener listener) {
  listeners_.emplace_back(nextToken_, std::move(listener));
  // Tokens start at 1 and only increase, so each listener gets a distinct token for removal.
  return nextToken_++;
}

void AudioSession::removeInterruptionListener(int token) {
  std::erase_if(listeners_, [token](const auto& l) { return l.first == token; });
}

void AudioSession::beginInterruption() {
  // The exchange makes a repeated begin a no-op, so listeners hear one begin per interruption.
  if (interrupted_.exchange(true)) return;
  notify(true);
}

void AudioSession::endInterruption() {
  if (!interrupted_.exchange(false)) return;
  notify(false);
}

void AudioSession::notify(bool began) {
  // Players hear interruptions on the main thread.
  if (!RunLoop::isMainThread()) {
    DispatchQueue::main()->async([began] { sharedInstance().notify(began); });
    return;
  }
  // Listeners are called on a copy, so one that adds or removes listeners during the call does not
  // disturb the loop.
  auto listeners = listeners_;
  for (auto& [token, listener] : listeners) listener(began);
  Value::Dictionary info{{Value("type"), Value(static_cast<int64_t>(began ? 1 : 0))}};
  NotificationCenter::defaultCenter().postNotificationName(kInterruptionNotification, Value(), Value(info));
}

}  // namespace platform
