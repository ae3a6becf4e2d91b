#pragma once
// What a fuzz target sets up once per process: logs silenced (a run reads millions of inputs), and
// for targets that write, a sandbox of the target's own in the temporary folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

inline bool fuzzSilenceLogs() {
  platform::setLogLevel(platform::LogLevel::Error);
  platform::setLogSink([](platform::LogLevel, const platform::LogSite&, std::string_view) {});
  return true;
}

// Silences the logs and roots the sandbox in <temp>/<name> (made when missing); answers the root.
inline std::filesystem::path fuzzSandbox(const std::string& name) {
  fuzzSilenceLogs();
  const auto root = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(root);
  platform::Sandbox::setRoot(root.string());
  return root;
}
