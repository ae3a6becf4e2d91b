#pragma once
// AnaPersistListener: told after each flush of the record queue into the store.

class AnaPersistListener {
 public:
  virtual ~AnaPersistListener() = default;
  virtual void onPersist() = 0;
};
