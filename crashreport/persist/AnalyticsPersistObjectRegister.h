#pragma once
// AnalyticsPersistObjectRegister: which class a stored object of a persist type is made of. The
// first registration of a type wins.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "crashreport/persist/AnalyticsPersistObject.h"

class AnalyticsPersistObjectRegister {
 public:
  using Factory = std::function<std::shared_ptr<AnalyticsPersistObject>()>;

  static AnalyticsPersistObjectRegister& sharedInstance();
  static void resetForTesting();

  bool registPersisteObjectType(Factory factory, int32_t key);
  template <typename T>
  bool registPersisteObjectType(int32_t key) {
    return registPersisteObjectType([] { return std::make_shared<T>(); }, key);
  }
  Factory getPersistObjectType(int32_t key) const;
  std::vector<int32_t> getRegistedTypes() const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, Factory> types_;
};
