#pragma once
// KSPureLogItem: a line that carries only a ready-made message (text that already holds its own
// location, such as the account SDK's lines). No file, line or level.

#include <string>

#include "KynSDK/KSLogger/KSLogItem.h"

class KSPureLogItem : public KSLogItem {
 public:
  explicit KSPureLogItem(std::string msg) : KSLogItem(std::move(msg)) {}
  // "[date][T:thread]|msg\n".
  std::string outputString() const override;
  void appendOutput(std::string& text) const override;
  // "[date][T:thread]|msg".
  std::string outputConsole() const override;
};
