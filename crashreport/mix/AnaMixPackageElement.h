#pragma once
// AnaMixPackageElement: a request body that can take its own records out of a mixed batch, and
// give them back when the batch is settled.

#include <memory>
#include <vector>

#include "crashreport/persist/AnalyticsPersistObject.h"

class AnaMixPackageElement {
 public:
  virtual ~AnaMixPackageElement() = default;
  // Keeps the records that belong to this element.
  virtual void addPkgElements(const std::vector<std::shared_ptr<AnalyticsPersistObject>>& records) = 0;
  virtual std::vector<std::shared_ptr<AnalyticsPersistObject>> getPkgElements() const = 0;
};
