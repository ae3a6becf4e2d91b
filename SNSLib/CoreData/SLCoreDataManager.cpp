/*
 * Wraps fetch, insert, delete and save calls on the context that SNSCoreData currently provides,
 * asking for it anew on each call so that a store switch is followed without any cached pointer.
 * Every query builds a FetchRequest for one entity, adds an optional predicate, sort and limit,
 * and passes through the private fetch, which records the outcome in error_ for lastError. Inserts
 * and deletes change only the context; nothing reaches the file until save is called.
 */
#include "SNSLib/CoreData/SLCoreDataManager.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "platform/data/SortDescriptor.h"

using platform::FetchRequest;
using platform::Predicate;
using platform::Value;

SLCoreDataManager& SLCoreDataManager::sharedInstance() {
  // Created on first use and never deleted.
  static SLCoreDataManager* instance = new SLCoreDataManager();
  return *instance;
}

std::shared_ptr<platform::ManagedObjectContext> SLCoreDataManager::context() {
  return SNSCoreData::sharedCoreData()->context();
}

std::optional<SLCoreDataManager::Objects> SLCoreDataManager::fetch(const FetchRequest& request) {
  // Cleared first so that lastError describes only this fetch; a fetch that succeeds leaves it
  // empty.
  error_ = {};
  auto ctx = context();
  if (!ctx) {
    // Without a store (no file name set, or the store failed to open) the failure is reported as
    // NoStore rather than left blank.
    platform::setDataError(&error_, platform::DataErrorCode::NoStore, "no store");
    return std::nullopt;
  }
  return ctx->executeFetchRequest(request, &error_);
}

std::shared_ptr<platform::ManagedObject> SLCoreDataManager::createAndAddDataByEntityName(
    const std::string& entityName) {
  auto ctx = context();
  // With no context nothing is inserted, and error_ is not touched here.
  return ctx ? ctx->insertNewObject(entityName) : nullptr;
}

SLCoreDataManager::Objects SLCoreDataManager::allDataWithEntityName(const std::string& entityName, int32_t limit) {
  FetchRequest request(entityName);
  // A limit of 0 or below adds no limit, which is how removeDataByEntityName asks for every
  // object.
  if (limit > 0) request.setFetchLimit(static_cast<size_t>(limit));
  return fetch(request).value_or(Objects{});
}

void SLCoreDataManager::removeData(const std::shared_ptr<platform::ManagedObject>& object) {
  auto ctx = context();
  if (ctx && object) ctx->deleteObject(object);
}

void SLCoreDataManager::removeDataByEntityName(const std::string& entityName) {
  // Each object is deleted from the context only; the deletions are written by a later save.
  for (const auto& object : allDataWithEntityName(entityName, 0)) removeData(object);
}

SLCoreDataManager::Objects SLCoreDataManager::dataWithEntityName(const std::string& entityName, const std::string& key,
                                                                 const Value& value) {
  FetchRequest request(entityName);
  if (value.isString() || value.isDate()) {
    request.setPredicate(Predicate::compare(key, Predicate::Operator::EqualTo, value));
  } else if (value.isNumber() || value.isBool()) {
    // The number is re-wrapped as its int value, so the predicate always compares against an
    // integer whatever numeric form the caller passed. Values of other kinds leave the request
    // without a predicate.
    request.setPredicate(Predicate::compare(key, Predicate::Operator::EqualTo, Value(value.intValue())));
  }
  return fetch(request).value_or(Objects{});
}

std::shared_ptr<platform::ManagedObject> SLCoreDataManager::dataWithUniqueIdKey(const std::string& key,
                                                                                const Value& value,
                                                                                const std::string& entityName) {
  auto objects = dataWithEntityName(entityName, key, value);
  // No sort order is set, so "last" means the last object in the order the fetch returns them.
  return objects.empty() ? nullptr : objects.back();
}

std::shared_ptr<platform::ManagedObject> SLCoreDataManager::dataToEditWithUniqueIdKey(const std::string& key,
                                                                                      const Value& value,
                                                                                      const std::string& entityName) {
  auto found = dataWithUniqueIdKey(key, value, entityName);
  // Falls back to inserting a new object when there is no match or the fetch failed, so while a
  // context exists the caller always gets an object.
  return found ? found : createAndAddDataByEntityName(entityName);
}

std::optional<SLCoreDataManager::Objects> SLCoreDataManager::dataWithPredicate(const Predicate::Ptr& predicate,
                                                                               const std::string& entityName,
                                                                               int32_t limit) {
  FetchRequest request(entityName);
  request.setPredicate(predicate);
  if (limit > 0) request.setFetchLimit(static_cast<size_t>(limit));
  return fetch(request);
}

std::optional<SLCoreDataManager::Objects> SLCoreDataManager::dataWithPredicateString(const std::string& format,
                                                                                     const std::string& entityName,
                                                                                     int32_t limit) {
  // A parse failure is written into error_, so lastError explains why nothing came back.
  auto predicate = Predicate::withFormat(format, {}, &error_);
  if (!predicate) return std::nullopt;
  return dataWithPredicate(predicate, entityName, limit);
}

std::optional<SLCoreDataManager::Objects> SLCoreDataManager::dataWithPredicate(const Predicate::Ptr& predicate,
                                                                               const std::string& entityName,
                                                                               const std::string& sortKey,
                                                                               bool ascending, int32_t limit) {
  FetchRequest request(entityName);
  request.setPredicate(predicate);
  // Exactly one sort descriptor is set, replacing any other ordering.
  request.setSortDescriptors({platform::SortDescriptor(sortKey, ascending)});
  if (limit > 0) request.setFetchLimit(static_cast<size_t>(limit));
  return fetch(request);
}

int32_t SLCoreDataManager::nextUniqueIdWithEntityName(const std::string& entityName, const std::string& key) {
  FetchRequest request(entityName);
  // Sorting descending on the key with a limit of 1 brings back only the object with the greatest
  // key: with a greatest value of 41 the result is 42. A failed fetch also gives 0.
  request.setSortDescriptors({platform::SortDescriptor(key, false)});
  request.setFetchLimit(1);
  auto objects = fetch(request);
  if (!objects || objects->empty()) return 0;
  return objects->front()->valueForKey(key).intValue() + 1;
}

std::shared_ptr<platform::ManagedObject> SLCoreDataManager::objectWithObjectID(const platform::ManagedObjectID& id) {
  auto ctx = context();
  // error_ is not cleared before this lookup, so it keeps its earlier content unless the context
  // writes to it.
  return ctx ? ctx->objectWithID(id, &error_) : nullptr;
}

SLCoreDataManager::Objects SLCoreDataManager::objectsWithFetchRequest(const FetchRequest& request) {
  return fetch(request).value_or(Objects{});
}

void SLCoreDataManager::save() {
  // Cleared so that lastError reflects this save; without a context nothing is saved and no error
  // is set.
  error_ = {};
  auto ctx = context();
  if (ctx) ctx->save(&error_);
}
