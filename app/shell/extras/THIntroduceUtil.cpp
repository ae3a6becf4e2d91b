/*
 * Reads the new-user and new-feature lists of intro picture names from the bundled property list,
 * and holds the process-wide flag that openGameOnHomeAppear reports. The flag is atomic, so reads
 * and writes from any thread see whole values.
 */
#include "app/shell/extras/THIntroduceUtil.h"

#include <atomic>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace {

std::atomic<bool> gIntroduceOpenGame{false};

// Returns none when the resource, a dictionary root or an array under key is missing. Entries that
// are not strings are skipped, and at most kMaxImages names are kept.
std::optional<std::vector<std::string>> introduceSeries(const char* key) {
  auto path = platform::Sandbox::pathForResource(THIntroduceUtil::kConfigName, "plist");
  if (!path) return std::nullopt;
  auto config = platform::PropertyList::readFromFile(*path);
  if (!config || !config->isDictionary()) return std::nullopt;
  const platform::Value& list = (*config)[key];
  if (!list.isArray()) return std::nullopt;
  std::vector<std::string> names;
  for (const platform::Value& name : list.array()) {
    if (names.size() >= THIntroduceUtil::kMaxImages) break;
    if (name.isString()) names.push_back(name.string());
  }
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> THIntroduceUtil::newUserImages() { return introduceSeries("allIntroduce"); }

std::optional<std::vector<std::string>> THIntroduceUtil::newFeatureImages() {
  return introduceSeries("updateIntroduce");
}

bool THIntroduceUtil::openGameOnHomeAppear() { return gIntroduceOpenGame; }
void THIntroduceUtil::setOpenGameOnHomeAppear(bool open) { gIntroduceOpenGame = open; }
void THIntroduceUtil::resetForTesting() { gIntroduceOpenGame = false; }
