#pragma once
// KSPureLogItem: a line that carries only a ready-made message (text that already holds its own
// location, such as the account SDK's lines). No file, line or level; its day-file line is
// "[date][T:thread]|msg\n" and its console echo "[date][T:thread]|msg". The form is kept in the
// item itself (KSLogItem::isPure), so the line keeps it when the logger stores it as a KSLogItem.

#include <string_view>

#include "KynSDK/KSLogger/KSLogItem.h"

class KSPureLogItem : public KSLogItem {
 public:
  explicit KSPureLogItem(std::string_view msg);
};
