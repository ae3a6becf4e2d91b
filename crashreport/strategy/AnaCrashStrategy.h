#pragma once
// AnaCrashStrategy: the server's crash strategy as the crash module keeps it (stored as type
// 203): whether repeats of one crash are merged, and a map of named values. Reads itself from
// reply 302; a reply that does not decode marks the object as such so that it is not taken into
// use.

#include <memory>
#include <mutex>

#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/protocol/AnaLocalObjInitWithUvoProtocol.h"
#include "platform/foundation/Value.h"

class AnaCrashStrategy : public AnalyticsPersistObject, public AnaLocalObjInitWithUvoProtocol {
 public:
  static constexpr int32_t kPersistType = 203;

  AnaCrashStrategy() { type = kPersistType; }

  void initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) override;
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
  std::string className() const override { return "AnaCrashStrategy"; }

  bool isMerge() const;
  void setIsMerge(bool merge);
  // A dictionary, or null when none.
  platform::Value valueMap() const;
  void setValueMap(platform::Value map);
  bool decodeFailed() const;

 private:
  mutable std::mutex mutex_;
  bool isMerge_ = false;
  platform::Value valueMap_;
  bool decodeFailed_ = false;
};
