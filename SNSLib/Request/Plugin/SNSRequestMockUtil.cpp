/*
 * Holds the mock table, URL to model, loaded on the first lookup from a bundled property list and
 * kept until resetForTesting. A lookup picks a response by matching the request parameters as
 * "name=value" conditions, falls back to "normal", and returns the success or error text according
 * to the model's expectSuccess.
 */
#include "SNSLib/Request/Plugin/SNSRequestMockUtil.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "SNSLib/Request/Plugin/SNSModelParserUtil.h"
#include "SNSLib/Request/Plugin/SNSRequestMockModel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace {
std::mutex gRequestMockUtilMutex;
// An empty optional means not loaded yet. An engaged but empty map means loaded with nothing to
// mock.
std::optional<std::map<std::string, std::shared_ptr<SNSRequestMockModel>>> gTable;

std::shared_ptr<SNSRequestMockModel> model(const std::string& url) {
  // Loading takes the same mutex, so it must run before this lock is taken, not under it.
  SNSRequestMockUtil::loadConfigIfNeeds();
  std::lock_guard lock(gRequestMockUtilMutex);
  auto it = gTable->find(url);
  return it == gTable->end() ? nullptr : it->second;
}
}  // namespace

void SNSRequestMockUtil::loadConfigIfNeeds() {
  std::lock_guard lock(gRequestMockUtilMutex);
  if (gTable) return;
  // Set before the file is read, so a missing resource or a malformed file still counts as loaded
  // and is not read again.
  gTable.emplace();
  auto path = platform::Sandbox::pathForResource("requestMockConfig", "plist");
  if (!path) return;
  auto config = platform::PropertyList::readFromFile(*path);
  if (!config || !config->isDictionary()) return;
  for (const auto& [url, dict] : config->dictionary()) {
    // Entries with a non-string key, or with a value that modelFromDict rejects, are skipped.
    if (!url.isString()) continue;
    auto m = SNSModelParserUtil::modelFromDict(dict);
    if (!m) continue;
    m->url = url.string();
    (*gTable)[url.string()] = m;
  }
}

bool SNSRequestMockUtil::canMockUrl(const std::string& url) {
  auto m = model(url);
  // A URL that is in the table but has enable set to false is not mocked.
  return m && m->enable;
}

std::string SNSRequestMockUtil::mockedResultWithUrl(const std::string& url, const platform::Value& params) {
  auto m = model(url);
  if (!m) return "no mocked data found";
  std::shared_ptr<SNSMockResponse> chosen;
  if (params.isDictionary()) {
    for (const auto& [name, value] : params.dictionary()) {
      // Parameters {"mode": "fast"} give the condition "mode=fast". Names and values that are not
      // strings use their description text.
      const std::string condition = (name.isString() ? name.string() : name.description()) + "=" +
                                    (value.isString() ? value.string() : value.description());
      for (const auto& r : m->responses) {
        if (r->condition == condition) {
          chosen = r;
          break;
        }
      }
      // The first parameter, in dictionary order, that has a matching response wins.
      if (chosen) break;
    }
  }
  if (!chosen) {
    for (const auto& r : m->responses) {
      if (r->condition == "normal") {
        chosen = r;
        break;
      }
    }
  }
  if (!chosen) {
    TWYN_LOG_INFO("no mock data found for {}", url);
    // Returns the same text as for an unknown URL, and it is used as the mocked answer.
    return "no mocked data found";
  }
  return m->expectSuccess ? chosen->successResponse : chosen->errorResponse;
}

void SNSRequestMockUtil::resetForTesting() {
  std::lock_guard lock(gRequestMockUtilMutex);
  gTable.reset();
}
