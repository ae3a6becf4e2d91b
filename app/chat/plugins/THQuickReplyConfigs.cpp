/*
 * Looks up quick-reply texts and picture names by status number in a list that is read from the
 * bundle into process-wide state the first time a lookup happens. initialize() marks the state as
 * loaded before reading, so a file that cannot be read is tried only once and logged. After that
 * the config stays empty and every lookup finds nothing. resetForTesting() clears the state so
 * that the next lookup reads the file again.
 */
#include "app/chat/plugins/THQuickReplyConfigs.h"

#include <cctype>

#include "SNSLib/Resource/SLResourceUtil.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace {

struct QuickReplyConfigsState {
  bool loaded = false;
  platform::Value config;
};

QuickReplyConfigsState& quickReplyConfigsState() {
  static platform::Immortal<QuickReplyConfigsState> state;
  return *state;
}

// The first item whose "id" equals the identifier's number; null when none does.
const platform::Value* quickReplyConfigsItem(const std::string& identifier) {
  // Every lookup goes through here, which makes the first lookup load the list.
  THQuickReplyConfigs::initialize();
  // A number: optional blanks and sign, then a digit.
  size_t i = 0;
  while (i < identifier.size() && std::isspace(static_cast<unsigned char>(identifier[i]))) ++i;
  if (i < identifier.size() && (identifier[i] == '-' || identifier[i] == '+')) ++i;
  // Text that, after blanks and an optional sign, does not start with a digit is rejected. For
  // example, "abc" finds nothing, while " +3" is read as 3.
  if (i >= identifier.size() || !std::isdigit(static_cast<unsigned char>(identifier[i]))) return nullptr;
  const int64_t number = platform::Value(identifier).int64Value();
  const platform::Value& items = quickReplyConfigsState().config["items"];
  if (!items.isArray()) return nullptr;
  for (const auto& item : items.array()) {
    const platform::Value& id = item["id"];
    // Items whose id is not a number are skipped. The first match wins, so a later duplicate id is
    // never reached.
    if (id.isNumber() && id.int64Value() == number) return &item;
  }
  return nullptr;
}

}  // namespace

void THQuickReplyConfigs::initialize() {
  auto& state = quickReplyConfigsState();
  if (state.loaded) return;
  state.loaded = true;
  std::string error;
  auto config = platform::PropertyList::readFromFile(SLResourceUtil::filePathInBundle(kConfigFile), &error);
  if (!config) {
    TWYN_LOG_WARN("the quick reply list cannot be read: {}", error);
    return;
  }
  state.config = std::move(*config);
}

std::string THQuickReplyConfigs::textWithQuickReplyIdentifier(const std::string& identifier) {
  const platform::Value* item = quickReplyConfigsItem(identifier);
  if (!item) return kUnsupportedText;
  return (*item)["text"].string();
}

std::optional<std::string> THQuickReplyConfigs::imageNameWithQuickReplyIdentifier(const std::string& identifier) {
  const platform::Value* item = quickReplyConfigsItem(identifier);
  // A missing item and an "img" value that is not a string both mean no picture.
  if (!item || !(*item)["img"].isString()) return std::nullopt;
  return (*item)["img"].string();
}

void THQuickReplyConfigs::resetForTesting() { quickReplyConfigsState() = QuickReplyConfigsState{}; }
