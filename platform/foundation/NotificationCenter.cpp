/*
 * Keeps each observer as a shared Entry inside a State that tokens reference only weakly, so a
 * token still works after its center is destroyed or reset. A post copies the matching entries
 * under the state mutex and then calls each one under that entry's own call mutex, which removal
 * also takes. Because the removed flag is checked under that mutex, no block starts once remove()
 * has returned.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace platform {

struct NotificationCenter::Entry {
  std::string name;
  // Stays true only for a null filter; otherwise exactly one of object or identityPointer decides
  // the match.
  bool anyObject = true;
  Value object;                         // a filter that is not a ValueObject
  std::weak_ptr<ValueObject> identity;  // a filter that is a ValueObject
  // Matching is by address. The weak identity only shows that the object is still alive, so a
  // later object at a reused address does not match a dead filter.
  const ValueObject* identityPointer = nullptr;
  Block block;
  // Held while the block runs; removal takes it, so it waits for calls on other threads.
  std::recursive_mutex callMutex;
  bool removed = false;

  bool matches(const Notification& n) const {
    if (!name.empty() && name != n.name) return false;
    if (anyObject) return true;
    if (identityPointer) {
      return n.object.isObject() && n.object.object().get() == identityPointer && !identity.expired();
    }
    return n.object == object;
  }
};

struct NotificationCenter::State {
  std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;
};

NotificationCenter::Observer::Observer(std::weak_ptr<State> state, std::shared_ptr<Entry> entry)
    : state_(std::move(state)), entry_(std::move(entry)) {}

NotificationCenter::Observer::~Observer() {
  remove();
}

void NotificationCenter::Observer::remove() {
  if (!entry_) return;
  {
    // The call mutex is recursive, so a block that removes its own observer on the same thread
    // locks it again instead of deadlocking.
    std::lock_guard call(entry_->callMutex);
    entry_->removed = true;
  }
  if (auto state = state_.lock()) {
    std::lock_guard lock(state->mutex);
    auto& list = state->entries;
    list.erase(std::remove(list.begin(), list.end(), entry_), list.end());
  }
  // The block goes with the last reference: here, or after a post still running it on this thread.
  entry_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  static Immortal<NotificationCenter> center;
  return *center;
}

void NotificationCenter::resetForTesting() {
  NotificationCenter& center = defaultCenter();
  std::lock_guard lock(center.mutex_);
  // Old tokens keep a weak pointer to the replaced state, so later posts and counts never see
  // their entries.
  center.state_ = std::make_shared<State>();
}

std::shared_ptr<NotificationCenter::State> NotificationCenter::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

NotificationCenter::ObserverToken NotificationCenter::addObserverForName(const std::string& name, const Value& object,
                                                                         Block block) {
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->block = std::move(block);
  if (!object.isNull()) {
    entry->anyObject = false;
    if (object.isObject()) {
      entry->identity = object.object();
      entry->identityPointer = object.object().get();
    } else {
      entry->object = object;
    }
  }
  auto s = state();
  {
    std::lock_guard lock(s->mutex);
    s->entries.push_back(entry);
  }
  return std::make_unique<Observer>(s, entry);
}

void NotificationCenter::postNotification(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    auto s = state();
    std::lock_guard lock(s->mutex);
    for (const auto& e : s->entries) {
      if (e->matches(notification)) targets.push_back(e);
    }
  }
  // Blocks run with no center lock held, so they may post, add or remove observers. An observer
  // added during this post is not called for it.
  for (const auto& e : targets) {
    std::lock_guard call(e->callMutex);
    if (e->removed || !e->block) continue;
    e->block(notification);
  }
}

void NotificationCenter::postNotificationName(const std::string& name, const Value& object, const Value& userInfo) {
  postNotification(Notification{name, object, userInfo});
}

size_t NotificationCenter::observerCount() const {
  auto s = state();
  std::lock_guard lock(s->mutex);
  return s->entries.size();
}

}  // namespace platform
