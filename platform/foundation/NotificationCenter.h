#pragma once
// platform::NotificationCenter: names posted to observers. An observer is a block registered for a
// name (or every name, with "") and an object (or any object, with null); it is called on the
// posting thread, in the order observers were added. addObserverForName answers a token: the
// observer stays registered exactly as long as the token lives.
//
// A token destroyed on one thread while its block runs on another waits for that call to end, so
// a block never runs after its token is gone. (A block must therefore not wait for the thread
// that destroys its token.)

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Notification.h"
#include "platform/foundation/Value.h"

namespace platform {

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;
  struct State;
  struct Entry;

  // Removes its observer when destroyed (or at remove()).
  class Observer {
   public:
    Observer(std::weak_ptr<State> state, std::shared_ptr<Entry> entry);
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    void remove();

   private:
    std::weak_ptr<State> state_;
    std::shared_ptr<Entry> entry_;
  };
  using ObserverToken = std::unique_ptr<Observer>;

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();
  // Drops every observer of the default center (their tokens become inert).
  static void resetForTesting();

  // Observes notifications of this name ("" for all) about this object (null for any). An
  // object that is a ValueObject matches by identity and is not kept alive by the observer;
  // other values match by equality.
  [[nodiscard]] ObserverToken addObserverForName(const std::string& name, const Value& object, Block block);

  void postNotification(const Notification& notification);
  void postNotificationName(const std::string& name, const Value& object = Value(), const Value& userInfo = Value());

  size_t observerCount() const;

 private:
  std::shared_ptr<State> state() const;
  mutable std::mutex mutex_;
  std::shared_ptr<State> state_;
};

}  // namespace platform
