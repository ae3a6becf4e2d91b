// Any reply body read as an album page and stored: nothing crashes, a page stores at most the
// bounded number of photos, and no photo id is stored twice.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "app/photos/album/THAlbumService.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
constexpr size_t kAlbumFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process: it roots the sandbox in a temp directory, quiets logging below errors,
  // registers the album model and opens the SQLite store; if the store cannot be set, every later
  // input returns at once.
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "fuzz_album_reply";
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THAlbumDataBase::registerModel();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
  }();
  if (!ready || size > kAlbumFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto& db = THAlbumDataBase::sharedDataBase();
  // Empties the store first, so the size bound and the duplicate check below see only photos
  // stored from this input.
  db.removeAllPhotos();
  auto info = THAlbumService::albumInfoWithReply(*json);
  // Stores twice: once from the photo list parsed out of the reply, under the page's album id if
  // it has one, and once from the raw reply with no album id.
  THAlbumService::saveNewPhotoList(THAlbumService::photosWithReply(*json), info ? info->AlubmId() : std::nullopt);
  THAlbumService::saveNewPhotoList(*json, std::nullopt);
  auto all = db.allPhotos();
  if (!all) return 0;
  // Each of the two saves may add at most one page, so the store may hold up to twice
  // kMaxPhotosPerPage.
  if (all->size() > 2 * THAlbumDataBase::kMaxPhotosPerPage) __builtin_trap();
  std::set<std::string> ids;
  for (const auto& p : *all) {
    // Photos without an id are not counted; any id seen twice traps.
    if (p->photoId() && !ids.insert(*p->photoId()).second) __builtin_trap();
  }
  return 0;
}
