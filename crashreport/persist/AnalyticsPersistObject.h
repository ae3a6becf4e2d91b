#pragma once
// AnalyticsPersistObject: the base of every object the SDK keeps in its store, with the store's
// bookkeeping fields. A subclass turns itself into payload bytes (encodeData) and back
// (setEncodeData, which may raise the runtime's decode exceptions).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class AnalyticsPersistObject : public platform::ValueObject {
 public:
  // The payload; the base has none.
  virtual std::optional<platform::Data> encodeData() const { return std::nullopt; }
  // Fills the object from a payload; the base accepts anything.
  virtual bool setEncodeData(platform::ByteView) { return true; }

  std::string className() const override { return "AnalyticsPersistObject"; }

  int32_t id = 0;
  int64_t time = 0;
  int32_t encLength = 0;
  int32_t priority = 0;
  int32_t type = 0;
  int64_t md5 = 0;
  int32_t count = 0;
};
