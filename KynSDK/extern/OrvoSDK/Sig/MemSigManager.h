#pragma once
// The tickets of one app, by name; a ticket replaces an earlier one of the same name. Archived
// under "sigDict".

#include <map>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"

class MemSigManager : public platform::Coding {
 public:
  static constexpr const char* kClassName = "MemSigManager";
  using SigDict = std::map<std::string, std::shared_ptr<MemSig>>;

  MemSigManager() = default;
  explicit MemSigManager(platform::KeyedUnarchiver& coder);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  // Files the ticket under its name; a missing ticket is ignored.
  void addSig(const std::shared_ptr<MemSig>& sig);
  std::shared_ptr<MemSig> sigByName(const std::string& name) const;
  // One log line per ticket (its description).
  void printSig() const;

  const SigDict& sigDict() const { return sigDict_; }

 private:
  SigDict sigDict_;
};
