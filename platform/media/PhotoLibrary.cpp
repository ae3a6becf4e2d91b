/*
 * Keeps the photo library as files under one root folder. Photos are image files in its DCIM
 * folder, and albums are a property list of names and id lists beside that folder. Saving encodes
 * a JPEG, writes it under a fresh random id and stamps its modification time, so listing by time
 * follows save order. Album changes read the whole list, change it and write it back. One
 * recursive mutex guards the root path, the save stamp and each read-modify-write; it must be
 * recursive because rootPath locks it again inside locked sections.
 */
#include "platform/media/PhotoLibrary.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace platform {

namespace {

constexpr const char* kUrlPrefix = "assets-library://asset/asset.";
constexpr size_t kMaxIdLength = 64;

std::recursive_mutex gMutex;
std::string gRoot;

std::string upper(std::string s) {
  // Each character is cast to unsigned char first, because toupper is undefined for negative char
  // values.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool validId(const std::string& id) {
  // Ids are 1 to 64 characters of letters, digits, '-' and '_', so an id can hold no '/' or '.'
  // and cannot name a path outside DCIM.
  if (id.empty() || id.size() > kMaxIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

bool validExt(const std::string& ext) {
  // The check ignores case, so 'jpg', 'Jpeg' and 'PNG' all pass.
  const std::string u = upper(ext);
  return u == "JPG" || u == "JPEG" || u == "PNG";
}

std::string dcim() { return PhotoLibrary::rootPath() + "/DCIM"; }
std::string albumFile() { return PhotoLibrary::rootPath() + "/Albums.plist"; }

// The photo files of the DCIM folder: (id, extension as on disk), in the order they were saved
// (their modification time, then their name), as a phone's library lists them; ids are random, so
// name order alone would shuffle them.
std::vector<std::pair<std::string, std::string>> photoFiles() {
  struct Photo {
    std::filesystem::file_time_type saved;
    std::string name, id, ext;
  };
  std::vector<Photo> photos;
  auto names = FileManager::contentsOfDirectory(dcim());
  // A missing or unreadable DCIM folder gives an empty list.
  if (!names) return {};
  for (const auto& name : *names) {
    // Splits at the last dot, so 'a.b.JPG' gives the id 'a.b', which validId then rejects.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string id = name.substr(0, dot), ext = name.substr(dot + 1);
    if (!validId(id) || !validExt(ext)) continue;
    std::error_code ec;
    const auto saved = std::filesystem::last_write_time(dcim() + "/" + name, ec);
    if (ec) continue;  // gone meanwhile
    photos.push_back({saved, name, std::move(id), std::move(ext)});
  }
  std::sort(photos.begin(), photos.end(),
            [](const Photo& a, const Photo& b) { return std::tie(a.saved, a.name) < std::tie(b.saved, b.name); });
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(photos.size());
  for (auto& photo : photos) out.emplace_back(std::move(photo.id), std::move(photo.ext));
  return out;
}

// The time a photo saved now is stamped with: the file system's own time, but always after the
// photo saved before it, so photos saved within one tick of its clock keep their order. Guarded by
// gMutex.
std::filesystem::file_time_type gLastSaved = std::filesystem::file_time_type::min();

void stampSaved(const std::string& path) {
  std::error_code ec;
  auto saved = std::filesystem::last_write_time(path, ec);
  if (ec) return;
  // Example: if the previous photo was stamped t and the new file also reads t (same clock tick),
  // it gets t + 1 µs. A later file time is kept as it is.
  saved = std::max(saved, gLastSaved + std::chrono::microseconds(1));
  std::filesystem::last_write_time(path, saved, ec);
  // Only a stamp that was actually written advances gLastSaved.
  if (!ec) gLastSaved = saved;
}

// Albums in creation order: name and the ids filed in it.
using Albums = std::vector<std::pair<std::string, std::vector<std::string>>>;

Albums readAlbums() {
  Albums albums;
  auto attrs = FileManager::attributesOfItem(albumFile());
  // A missing file, or one over kMaxAlbumFileBytes, reads as no albums without being parsed.
  if (!attrs || attrs->size > PhotoLibrary::kMaxAlbumFileBytes) return albums;
  auto value = PropertyList::readFromFile(albumFile());
  if (!value || !value->isArray()) return albums;
  for (const auto& entry : value->array()) {
    // Entries past kMaxAlbums are ignored. Malformed entries are skipped and do not count toward
    // the limit.
    if (albums.size() >= PhotoLibrary::kMaxAlbums) break;
    if (!entry.isDictionary() || !entry["name"].isString() || !entry["ids"].isArray()) continue;
    std::vector<std::string> ids;
    for (const auto& id : entry["ids"].array())
      if (id.isString() && validId(id.string())) ids.push_back(id.string());
    albums.emplace_back(entry["name"].string(), std::move(ids));
  }
  return albums;
}

bool writeAlbums(const Albums& albums) {
  Value::Array list;
  for (const auto& [name, ids] : albums) {
    Value::Array idList(ids.begin(), ids.end());
    list.push_back(Value(Value::Dictionary{{Value("name"), Value(name)}, {Value("ids"), Value(idList)}}));
  }
  auto data = PropertyList::write(Value(list), PropertyList::Format::XML);
  // Returns false when encoding the list or writing the file fails.
  return data && FileManager::writeAtomically(albumFile(), *data);
}

bool validAlbumName(const std::string& name) {
  // Names are stored only inside the plist and never used as paths. Empty names, names over 255
  // bytes and names with an embedded NUL are refused.
  return !name.empty() && name.size() <= PhotoLibrary::kMaxAlbumNameBytes &&
         name.find('\0') == std::string::npos;
}

std::string newId() {
  static const char* kHex = "0123456789ABCDEF";
  uint8_t bytes[16];
  secureRandomFill(bytes, sizeof bytes);
  std::string id;
  for (int i = 0; i < 16; i++) {
    // Sixteen random bytes become 32 upper-case hex digits, with a dash before bytes 4, 6, 8 and
    // 10. The result has the 8-4-4-4-12 form, 36 characters, which validId accepts.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 15];
  }
  return id;
}

void complete(const PhotoLibrary::WriteCompletion& completion, std::string url, std::optional<ErrorInfo> error) {
  if (!completion) return;
  // The error is copied into the lambda, so the pointer passed to the completion stays valid
  // during the call. An absent error is passed as null. The completion is never called inline.
  DispatchQueue::main()->async([completion, url = std::move(url), error] {
    completion(url, error ? &*error : nullptr);
  });
}

}  // namespace

std::string PhotoLibrary::rootPath() {
  std::lock_guard lock(gMutex);
  // An empty root, as after resetForTesting, falls back to the sandbox default.
  return gRoot.empty() ? Sandbox::root() + "/PhotoLibrary" : gRoot;
}

void PhotoLibrary::setRootPath(std::string path) {
  std::lock_guard lock(gMutex);
  gRoot = std::move(path);
}

void PhotoLibrary::resetForTesting() { setRootPath(""); }

std::optional<std::string> PhotoLibrary::assetIdFromURL(const std::string& url) {
  // assets-library://asset/asset.<EXT>?id=<id>&ext=<EXT>
  const std::string prefix = kUrlPrefix;
  if (url.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const auto q = url.find("?id=", prefix.size());
  if (q == std::string::npos) return std::nullopt;
  const std::string ext = url.substr(prefix.size(), q - prefix.size());
  const auto amp = url.find("&ext=", q);
  if (amp == std::string::npos) return std::nullopt;
  std::string id = url.substr(q + 4, amp - q - 4);
  // The trailing extension must equal the one after 'asset.' exactly, letter case included, even
  // though validExt itself ignores case. So '...asset.JPG?id=x&ext=jpg' is refused.
  if (!validId(id) || !validExt(ext) || url.substr(amp + 5) != ext) return std::nullopt;
  return id;
}

std::string PhotoLibrary::assetURLForId(const std::string& id, const std::string& ext) {
  const std::string e = upper(ext);
  // The extension is upper-cased in both places, so assetIdFromURL accepts any URL built here from
  // a valid id and extension.
  return kUrlPrefix + e + "?id=" + id + "&ext=" + e;
}

std::optional<std::string> PhotoLibrary::storeImage(const Image& image, ErrorInfo* error) {
  // Encoding and id generation happen before the lock is taken; only the directory and file writes
  // are serialised.
  auto jpeg = image.jpegData(0.9);
  const std::string id = newId();
  std::lock_guard lock(gMutex);
  FileManager::createDirectory(dcim());
  // Every stored picture gets the upper-case .JPG extension, whatever its source.
  const std::string path = dcim() + "/" + id + ".JPG";
  if (!jpeg || !FileManager::writeAtomically(path, *jpeg)) {
    if (error) *error = ErrorInfo{kErrorDomain, kWriteFailedError, "Write failed"};
    return std::nullopt;
  }
  stampSaved(path);
  return id;
}

void PhotoLibrary::writeImageToSavedPhotosAlbum(const Image& image, WriteCompletion completion) {
  ErrorInfo error;
  auto id = storeImage(image, &error);
  // storeImage fills in the write-failed error on failure, and the completion then gets an empty
  // URL.
  if (!id) return complete(completion, "", error);
  complete(completion, assetURLForId(*id, "JPG"), std::nullopt);
}

bool PhotoLibrary::addAlbum(const std::string& name) {
  if (!validAlbumName(name)) return false;
  std::lock_guard lock(gMutex);
  Albums albums = readAlbums();
  // An existing album counts as success, and the file is not rewritten.
  if (std::any_of(albums.begin(), albums.end(), [&](const auto& a) { return a.first == name; })) return true;
  if (albums.size() >= kMaxAlbums) return false;
  albums.emplace_back(name, std::vector<std::string>{});
  // The album file lives directly in the root, which may not exist yet when the first album is
  // made.
  FileManager::createDirectory(rootPath());
  return writeAlbums(albums);
}

void PhotoLibrary::saveImageToAlbum(const Image& image, const std::string& albumName, WriteCompletion completion) {
  // The album must exist before the photo is stored, so a refused name stores nothing.
  if (!addAlbum(albumName))
    return complete(completion, "", ErrorInfo{kErrorDomain, kInvalidAlbumNameError, "The album cannot be made"});
  ErrorInfo error;
  auto id = storeImage(image, &error);
  if (!id) return complete(completion, "", error);
  std::lock_guard lock(gMutex);
  Albums albums = readAlbums();
  // The list is re-read under the lock after storing, so album changes made since addAlbum are
  // kept.
  for (auto& [name, ids] : albums)
    if (name == albumName) ids.push_back(*id);
  // The photo is already in DCIM at this point, so it stays among the saved photos while the
  // completion reports the error.
  if (!writeAlbums(albums))
    return complete(completion, "", ErrorInfo{kErrorDomain, kWriteFailedError, "Write failed"});
  complete(completion, assetURLForId(*id, "JPG"), std::nullopt);
}

std::vector<std::string> PhotoLibrary::albumNames() {
  std::lock_guard lock(gMutex);
  std::vector<std::string> out;
  for (const auto& a : readAlbums()) out.push_back(a.first);
  return out;
}

std::vector<std::string> PhotoLibrary::savedPhotoURLs() {
  std::lock_guard lock(gMutex);
  std::vector<std::string> out;
  for (const auto& [id, ext] : photoFiles()) out.push_back(assetURLForId(id, ext));
  return out;
}

std::vector<std::string> PhotoLibrary::assetURLsInAlbum(const std::string& album) {
  std::lock_guard lock(gMutex);
  const auto files = photoFiles();
  std::vector<std::string> out;
  for (const auto& [name, ids] : readAlbums()) {
    if (name != album) continue;
    for (const auto& id : ids) {
      // Ids with no file on disk are skipped, and the matching file supplies the extension as it
      // is on disk. Every album entry with this name contributes, in file order.
      auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == id; });
      if (it != files.end()) out.push_back(assetURLForId(it->first, it->second));
    }
  }
  return out;
}

std::shared_ptr<Image> PhotoLibrary::imageForAssetURL(const std::string& url) {
  auto id = assetIdFromURL(url);
  if (!id) return nullptr;
  std::string path;
  {
    std::lock_guard lock(gMutex);
    // When several files share the id, the last one in save order wins.
    for (const auto& [fid, ext] : photoFiles())
      if (fid == *id) path = dcim() + "/" + fid + "." + ext;
  }
  if (path.empty()) return nullptr;
  auto attrs = FileManager::attributesOfItem(path);
  // The size is checked before reading, so a file over kMaxImageFileBytes is never loaded.
  if (!attrs || attrs->size > kMaxImageFileBytes) return nullptr;
  auto bytes = FileManager::contentsAtPath(path);
  return bytes ? Image::imageWithData(*bytes) : nullptr;
}

}  // namespace platform
