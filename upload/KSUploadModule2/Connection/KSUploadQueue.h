#pragma once
// A first-in, first-out queue that several threads may share (the facade's waiting files and
// request operations).

#include <deque>
#include <mutex>
#include <optional>

template <typename T>
class KSUploadQueue {
 public:
  void enqueue(T value) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    items_.push_back(std::move(value));
  }
  // The oldest element, or nothing when the queue is empty.
  std::optional<T> dequeue() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  size_t count() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return items_.size();
  }

 private:
  mutable std::recursive_mutex lock_;
  std::deque<T> items_;
};

