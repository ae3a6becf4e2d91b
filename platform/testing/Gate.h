#pragma once
// A gate for tests: a thread that reaches it (a server's handler holding back its answer) waits
// there until the test opens it, so that the test can look at what the app shows while its request
// is still on the way, however the threads are scheduled. The gate opens when it goes out of
// scope, so a failed assertion never leaves a thread waiting; a thread that reaches it afterwards
// passes at once.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::testing {

class Gate {
 public:
  Gate() : state_(std::make_shared<State>()) {}
  ~Gate() { open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // What the holding thread calls: returns once the gate is open. It may outlive the gate.
  std::function<void()> waiter() const {
    return [state = state_] {
      std::unique_lock lock(state->mutex);
      state->changed.wait(lock, [&] { return state->open; });
    };
  }
  void open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform::testing
