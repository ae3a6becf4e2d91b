#include "KynSDK/KSLogger/KSPureLogItem.h"

#include <fmt/format.h>

std::string KSPureLogItem::outputString() const {
  return fmt::format("[{}][T:{}]|{}\n", date(), thread(), msg());
}

std::string KSPureLogItem::outputConsole() const {
  return fmt::format("[{}][T:{}]|{}", date(), thread(), msg());
}
