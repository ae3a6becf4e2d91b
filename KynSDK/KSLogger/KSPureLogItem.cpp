#include "KynSDK/KSLogger/KSPureLogItem.h"

#include <fmt/format.h>

#include <iterator>

std::string KSPureLogItem::outputString() const {
  std::string text;
  appendOutput(text);
  return text;
}

void KSPureLogItem::appendOutput(std::string& text) const {
  fmt::format_to(std::back_inserter(text), "[{}][T:{}]|{}\n", date(), thread(), msg());
}

std::string KSPureLogItem::outputConsole() const {
  return fmt::format("[{}][T:{}]|{}", date(), thread(), msg());
}
