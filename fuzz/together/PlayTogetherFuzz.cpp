// Play-together input from outside: the first byte picks what the rest is.
//  - 0 mod 3: a list or package reply (JSON), read as the list's entries and the package URLs.
//  - 1 mod 3: a URL a page navigates to, read as a bridge command with its parameters.
//  - 2 mod 3: the bytes of a downloaded offline package, installed into a fresh app folder:
//    nothing is written outside the sandbox, and no link is left behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/together/THAppWebviewController.h"
#include "app/together/THOfflineAppDownloadCenter.h"
#include "app/together/THPlayTogetherInfoService.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
constexpr size_t kTogetherFuzzMaxBytes = 256 * 1024;

bool togetherFuzzInside(const std::string& path, const std::string& folder) {
  return std::filesystem::weakly_canonical(path).string().rfind(folder + "/", 0) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = std::filesystem::temp_directory_path() / "fuzz_together_inputs";
  static const bool ready = [] {
    std::filesystem::create_directories(root);
    platform::setLogLevel(platform::LogLevel::Error);
    return platform::Sandbox::setRoot(root.string());
  }();
  if (!ready || size < 1 || size > kTogetherFuzzMaxBytes) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto json = platform::Json::parse(rest);
      if (!json) return 0;
      const auto entries = THPlayTogetherInfoService::entriesWithSourceData(*json);
      if (entries.size() > THPlayTogetherInfoService::kMaxEntries) __builtin_trap();
      (void)THPlayTogetherInfoService::packageUrlsWithSourceData(*json);
      for (const auto& e : entries) {
        if (e.launchUrl) (void)THOfflineAppDownloadCenter::startFilePath(e.playID, *e.launchUrl);
      }
      return 0;
    }
    case 1: {
      auto command = THAppWebviewController::parseCommandURL(std::string(rest));
      if (!command) return 0;
      if (command->params.size() > THAppWebviewController::kMaxParams) __builtin_trap();
      for (const auto& [key, value] : command->params)
        (void)THAppWebviewController::requestParamsWithParamString(value);
      return 0;
    }
    default: {
      const std::string base = std::filesystem::weakly_canonical(root).string();
      const std::string appDir = THOfflineAppDownloadCenter::getAppDirPathWithAppID("12");
      platform::Data package(data + 1, data + size);
      THOfflineAppDownloadCenter::installPackage(package, platform::Sandbox::cachesPath() + "/12", appDir,
                                                 platform::ZipLimits{64, 1 << 20, 4 << 20});
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!togetherFuzzInside(entry.path().string(), base)) __builtin_trap();
        if (entry.is_symlink()) __builtin_trap();
      }
      return 0;
    }
  }
}
