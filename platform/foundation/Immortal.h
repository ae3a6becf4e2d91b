#pragma once
// platform::Immortal<T>: a static object that is made once and never destroyed.
//
// The process's shared state (the notification centre, the run-loop registry, the clock, the
// services' singletons...) is used by threads that keep running while the process exits:
// detached workers, parked queues, the services' own threads, and destructors of other statics.
// Destroying that state at exit would pull it from under them, so it lives until the process is
// gone. A namespace-scope Immortal of a type with a constexpr constructor (std::shared_ptr,
// std::mutex, std::optional...) is initialised before any code runs, like the plain object.

#include <new>
#include <utility>

namespace platform {

template <class T>
class Immortal {
 public:
  template <class... Args>
  constexpr explicit Immortal(Args&&... args) : value_(std::forward<Args>(args)...) {}
  // Deliberately leaves the value alone (see above).
  ~Immortal() {}
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  constexpr T& get() { return value_; }
  constexpr const T& get() const { return value_; }
  constexpr T& operator*() { return value_; }
  constexpr const T& operator*() const { return value_; }
  constexpr T* operator->() { return &value_; }
  constexpr const T* operator->() const { return &value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace platform
