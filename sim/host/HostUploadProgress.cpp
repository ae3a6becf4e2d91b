/*
 * Turns the app uploader's progress reports into host output. install() clears the stored report
 * and registers an observer. For each report, the observer builds a dictionary, stores it as the
 * latest under a mutex, and prints line(p) to stderr. state() returns a copy of that stored
 * report, and percent() reads its "percent" field, giving -1 while the stored value is still null.
 */
#include "sim/host/HostUploadProgress.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {

struct HostUploadLatest {
  std::mutex mutex;
  platform::Value value;
};

HostUploadLatest& hostUploadLatest() {
  static platform::Immortal<HostUploadLatest> latest;
  return *latest;
}

int64_t hostUploadPercent(int64_t sent, int64_t total) {
  // A zero or negative total gives 0 instead of being divided by.
  if (total <= 0) return 0;
  // Clamped before the scaling, which then cannot overflow.
  const int64_t within = std::clamp<int64_t>(sent, 0, total);
  // Truncates toward zero: 4718592 of 10485760 gives 45, a negative sent gives 0, and a sent above
  // total gives 100.
  return static_cast<int64_t>(static_cast<long double>(within) * 100 / static_cast<long double>(total));
}

}  // namespace

void HostUploadProgress::install() {
  {
    auto& latest = hostUploadLatest();
    std::lock_guard lock(latest.mutex);
    latest.value = platform::Value();
  }
  SNSFileUploader::setProgressObserver([](const SNSFileUploader::Progress& p) {
    platform::Value v = platform::Value::emptyDictionary();
    v.set("index", p.index);
    v.set("type", static_cast<int64_t>(p.type));
    v.set("sent", p.sent);
    v.set("total", p.total);
    // A finished report says 100 or 0 whatever its byte counts, so a failed upload reads 0 even
    // after bytes went out.
    v.set("percent", p.finished ? (p.succeeded ? int64_t{100} : int64_t{0}) : hostUploadPercent(p.sent, p.total));
    v.set("finished", p.finished);
    v.set("succeeded", p.succeeded);
    {
      auto& latest = hostUploadLatest();
      std::lock_guard lock(latest.mutex);
      latest.value = v;
    }
    std::fprintf(stderr, "host: %s\n", line(p).c_str());
  });
}

platform::Value HostUploadProgress::state() {
  auto& latest = hostUploadLatest();
  std::lock_guard lock(latest.mutex);
  return latest.value;
}

platform::Value HostUploadProgress::percent() {
  const platform::Value latest = state();
  return platform::Value(latest.isDictionary() ? latest["percent"].int64Value() : int64_t{-1});
}

std::string HostUploadProgress::line(const SNSFileUploader::Progress& p) {
  const std::string head = "upload " + std::to_string(p.index) + ": ";
  if (p.finished) return head + (p.succeeded ? "done" : "failed");
  return head + std::to_string(hostUploadPercent(p.sent, p.total)) + "% (" + std::to_string(p.sent) + " of " +
         std::to_string(p.total) + " bytes)";
}
