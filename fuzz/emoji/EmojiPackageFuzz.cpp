// Emoji packages from outside: the first byte picks what the rest is.
//  - even: the bytes of a downloaded package archive, installed into a fresh folder with a plan
//    of two pictures: nothing is written outside the sandbox's Caches folder.
//  - odd: a store reply, read as the package list and as the obtain reply of its first package,
//    whose installation is prepared: every planned picture lies inside the package's folder and
//    every planned cache file inside the resource cache.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/richtext/emoji/THEmojiDownloadManager.h"
#include "app/richtext/emoji/THEmojiModule.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "platform/data/ManagedObjectContext.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
constexpr size_t kEmojiFuzzMaxBytes = 256 * 1024;

bool emojiFuzzInside(const std::string& path, const std::string& folder) {
  const auto p = std::filesystem::weakly_canonical(path).string();
  return p.rfind(folder + "/", 0) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = std::filesystem::temp_directory_path() / "fuzz_emoji_packages";
  static const bool ready = [] {
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THEmojiModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
  }();
  if (!ready || size < 1 || size > kEmojiFuzzMaxBytes) return 0;
  const std::string caches = std::filesystem::weakly_canonical(platform::Sandbox::cachesPath()).string();
  if (data[0] % 2 == 0) {
    const auto work = std::filesystem::path(caches) / "__emojiTmp";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    THEmojiDownloadManager::InstallPlan plan;
    plan.archivePath = (work / "fuzz.zip").string();
    plan.folder = (work / "fuzz").string();
    plan.sourceFilePaths = {plan.folder + "/e1.png", plan.folder + "/e2.gif"};
    plan.cacheFilePaths = {caches + "/moved1", caches + "/moved2"};
    platform::Data archive(data + 1, data + size);
    THEmojiDownloadManager::installArchive(archive, plan, platform::ZipLimits{64, 1 << 20, 4 << 20});
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!emojiFuzzInside(entry.path().string(), std::filesystem::weakly_canonical(root).string())) __builtin_trap();
      if (entry.is_symlink()) __builtin_trap();
    }
    return 0;
  }
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (!json) return 0;
  auto list = THEmojisPackageParser::emojiPackagesWithSourceData(*json);
  if (list && list->size() > THEmojisPackageParser::kMaxPackages) __builtin_trap();
  THEmojiPackage fallback;
  fallback.identifier = "1";
  const THEmojiPackage& package = list && !list->empty() ? *list->front() : fallback;
  THEmojisPackageParser::emojiPackageUrlWithSourceData(*json);
  auto collection = THEmojisPackageParser::emojiCollectionWithConfig(*json, package);
  if (collection) {
    if (collection->sourceFilePaths.size() != collection->cacheFilePaths.size()) __builtin_trap();
    const std::string folder = caches + "/" + collection->destPath;
    for (const auto& p : collection->sourceFilePaths)
      if (!emojiFuzzInside(p, folder)) __builtin_trap();
    for (const auto& p : collection->cacheFilePaths)
      if (!emojiFuzzInside(p, caches + "/" + SLResourceManager::kCacheFolder)) __builtin_trap();
    if (collection->emojis().size() > THEmojisPackageParser::kMaxEmojis) __builtin_trap();
  }
  // Nothing is kept: the next input starts from an empty store.
  if (auto context = SNSCoreData::sharedCoreData()->context()) context->rollback();
  return 0;
}
