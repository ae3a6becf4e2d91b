#pragma once
// SLCoreDataManager: insert, fetch, delete and save on the shared context of SNSCoreData. It asks
// for the context at every call, so it always follows the current store file. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/data/DataError.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/ManagedObjectContext.h"
#include "platform/data/Predicate.h"
#include "platform/foundation/Value.h"

class SLCoreDataManager {
 public:
  using Objects = platform::ManagedObjectContext::Objects;

  static SLCoreDataManager& sharedInstance();

  std::shared_ptr<platform::ManagedObject> createAndAddDataByEntityName(const std::string& entityName);
  // Every object of the entity, at most `limit` when limit > 0.
  Objects allDataWithEntityName(const std::string& entityName, int32_t limit);
  void removeData(const std::shared_ptr<platform::ManagedObject>& object);
  void removeDataByEntityName(const std::string& entityName);
  // Objects whose key equals the value: a text or a date is compared as it is, a number (or a
  // boolean) by its int value; any other value (an array, null...) selects every object.
  Objects dataWithEntityName(const std::string& entityName, const std::string& key, const platform::Value& value);
  // The last of those objects; nothing when there is none.
  std::shared_ptr<platform::ManagedObject> dataWithUniqueIdKey(const std::string& key, const platform::Value& value,
                                                               const std::string& entityName);
  // That object, or a newly inserted one (its key left unset).
  std::shared_ptr<platform::ManagedObject> dataToEditWithUniqueIdKey(const std::string& key,
                                                                     const platform::Value& value,
                                                                     const std::string& entityName);
  // Nothing on error.
  std::optional<Objects> dataWithPredicate(const platform::Predicate::Ptr& predicate, const std::string& entityName,
                                           int32_t limit);
  // The format is the app's own (no arguments); nothing when it does not parse.
  std::optional<Objects> dataWithPredicateString(const std::string& format, const std::string& entityName,
                                                 int32_t limit);
  // With one sort key; the form the feature stores use.
  std::optional<Objects> dataWithPredicate(const platform::Predicate::Ptr& predicate, const std::string& entityName,
                                           const std::string& sortKey, bool ascending, int32_t limit);
  // 0 for an empty entity; else the int value of the key on the object with the greatest key, plus 1.
  int32_t nextUniqueIdWithEntityName(const std::string& entityName, const std::string& key);
  std::shared_ptr<platform::ManagedObject> objectWithObjectID(const platform::ManagedObjectID& id);
  // Empty on error.
  Objects objectsWithFetchRequest(const platform::FetchRequest& request);
  void save();
  std::shared_ptr<platform::ManagedObjectContext> context();

  // The error of the last fetch or save.
  const platform::DataError& lastError() const { return error_; }

 private:
  std::optional<Objects> fetch(const platform::FetchRequest& request);
  platform::DataError error_;
};
