#pragma once
// AnaLocalStrategy: the common strategy as the SDK keeps and uses it (stored as type 200): the
// envelope's compression, cipher and keys, the upload strategy, the query period in hours, the
// server address, two flags and the module table. Reads itself from reply 300; a reply that does
// not decode marks the object as such so that it is not taken into use.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crashreport/persist/AnalyticsPersistObject.h"
#include "crashreport/protocol/AnaLocalObjInitWithUvoProtocol.h"
#include "crashreport/strategy/AnaModuleStrategy.h"

class AnaLocalStrategy : public AnalyticsPersistObject, public AnaLocalObjInitWithUvoProtocol {
 public:
  static constexpr int32_t kPersistType = 200;
  using ModuleTable = std::map<int32_t, std::shared_ptr<AnaModuleStrategy>>;

  // The defaults: gzip, DES, the default keys, upload strategy 3, 6 hours, the default address,
  // both flags off, no modules, store limit 200; type 200.
  AnaLocalStrategy();
  // A default object whose md5 is the model's version hash.
  static std::shared_ptr<AnaLocalStrategy> getObjWithDefaultSet();

  void initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) override;
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
  std::string className() const override { return "AnaLocalStrategy"; }

  bool addModuleStrategy(const std::shared_ptr<AnaModuleStrategy>& strategy);
  std::shared_ptr<AnaModuleStrategy> getStrategyForKey(int32_t key) const;
  bool isModuleEnabled(int32_t key) const;
  // Clamps a stored strategy to values the SDK supports.
  void checkSafe();
  // True when this object came from a reply that failed to decode.
  bool decodeFailed() const;

  int32_t zipAlg() const;
  void setZipAlg(int32_t v);
  int32_t encAlg() const;
  void setEncAlg(int32_t v);
  std::optional<std::string> encKey() const;
  void setEncKey(std::optional<std::string> v);
  std::optional<std::string> encPubKey() const;
  void setEncPubKey(std::optional<std::string> v);
  int32_t uploadStrategy() const;
  void setUploadStrategy(int32_t v);
  int32_t queryInterval() const;
  void setQueryInterval(int32_t v);
  std::optional<std::string> url() const;
  void setUrl(std::optional<std::string> v);
  bool enforceQuery() const;
  void setEnforceQuery(bool v);
  bool useServer() const;
  void setUseServer(bool v);
  ModuleTable moduleStrategys() const;
  void setModuleStrategys(ModuleTable v);
  int32_t dbMaxSize() const;
  void setDbMaxSize(int32_t v);

 private:
  mutable std::mutex mutex_;
  int32_t zipAlg_ = 2;
  int32_t encAlg_ = 1;
  std::optional<std::string> encKey_;
  std::optional<std::string> encPubKey_;
  int32_t uploadStrategy_ = 3;
  int32_t queryInterval_ = 6;
  std::optional<std::string> url_;
  bool enforceQuery_ = false;
  bool useServer_ = false;
  ModuleTable moduleStrategys_;
  int32_t dbMaxSize_ = 200;
  bool decodeFailed_ = false;
};
