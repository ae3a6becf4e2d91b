#pragma once
// AnaDataPersistQueue: a bounded queue of objects waiting for the store, in two classes: priority
// 0 or 1 (head list, kept first) and 2 or 3 (tail list, pushed out first). currSize counts the
// objects that entered through the bounded paths.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/persist/AnalyticsPersistObject.h"

class AnaDataPersistQueue {
 public:
  using Object = std::shared_ptr<AnalyticsPersistObject>;

  explicit AnaDataPersistQueue(int32_t maxSize = 20) : maxSize_(maxSize) {}
  static std::shared_ptr<AnaDataPersistQueue> sharedInstance();

  void setMaxSize(int32_t maxSize);
  int32_t getMaxSize() const;
  int32_t getCurrSize() const;
  bool isFUll() const;
  void addObject(const Object& object);
  void addToHeadList(const Object& object);
  void addToTailList(const Object& object);
  std::vector<Object> fetchAllObjectsAndClean();
  // The first object, head list first, whose text (as the getter gives it) equals the given one.
  Object findObjBySelector(const std::function<std::optional<std::string>(const AnalyticsPersistObject&)>& selector,
                           const std::string& value) const;
  std::vector<Object> getAllObjects() const;

 private:
  void addToHeadListLocked(const Object& object);
  void addToTailListLocked(const Object& object);

  mutable std::recursive_mutex mutex_;
  std::vector<Object> headList_;
  std::vector<Object> tailList_;
  int32_t maxSize_;
  int32_t currSize_ = 0;
};
