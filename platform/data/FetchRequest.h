#pragma once
// What a fetch asks for: the objects of one entity that match a predicate, in the order of the
// sort descriptors (then in store order), after skipping fetchOffset, at most fetchLimit of them.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Predicate.h"
#include "platform/data/SortDescriptor.h"

namespace platform {

class FetchRequest {
 public:
  explicit FetchRequest(std::string entityName) : entityName_(std::move(entityName)) {}

  const std::string& entityName() const { return entityName_; }

  // Null matches every object.
  const Predicate::Ptr& predicate() const { return predicate_; }
  void setPredicate(Predicate::Ptr predicate) { predicate_ = std::move(predicate); }

  const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
  void setSortDescriptors(std::vector<SortDescriptor> sort) { sortDescriptors_ = std::move(sort); }

  // 0: no limit.
  size_t fetchLimit() const { return fetchLimit_; }
  void setFetchLimit(size_t limit) { fetchLimit_ = limit; }
  size_t fetchOffset() const { return fetchOffset_; }
  void setFetchOffset(size_t offset) { fetchOffset_ = offset; }

  // The attributes a dictionary fetch answers. Object fetches always load whole objects, so
  // for them this list only has to name declared attributes.
  const std::vector<std::string>& propertiesToFetch() const { return propertiesToFetch_; }
  void setPropertiesToFetch(std::vector<std::string> keys) { propertiesToFetch_ = std::move(keys); }

 private:
  std::string entityName_;
  Predicate::Ptr predicate_;
  std::vector<SortDescriptor> sortDescriptors_;
  size_t fetchLimit_ = 0;
  size_t fetchOffset_ = 0;
  std::vector<std::string> propertiesToFetch_;
};

}  // namespace platform
