#pragma once
// The phone's photo library over a folder: the saved photos are the image files of its "DCIM"
// folder (a host or a test may drop pictures there), each known by an asset reference URL
// "assets-library://asset/asset.JPG?id=<id>&ext=JPG", the id being the file name without its
// extension (letters, digits, "-" and "_" only; other files are not photos). They are listed in
// the order they were saved (a file's modification time, then its name), never in the order of
// their random ids. Named albums are lists of those ids in the folder's "Albums.plist". Album names are never used as paths, and a
// URL's id must have that form, so neither can reach outside the folder.
// Saving runs on the calling thread; completions come on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class Image;

class PhotoLibrary {
 public:
  static constexpr const char* kErrorDomain = "ALAssetsLibraryErrorDomain";
  static constexpr int64_t kWriteFailedError = -3304;
  static constexpr int64_t kDataUnavailableError = -3310;
  static constexpr int64_t kInvalidAlbumNameError = -3301;
  // Outside input is bounded: picture files, the album list file, album names and the number of
  // albums.
  static constexpr uint64_t kMaxImageFileBytes = 64u << 20;
  static constexpr uint64_t kMaxAlbumFileBytes = 4u << 20;
  static constexpr size_t kMaxAlbumNameBytes = 255;
  static constexpr size_t kMaxAlbums = 1000;
  static constexpr const char* kSavedPhotosName = "Camera Roll";

  // The library's folder ("PhotoLibrary" beside the app's sandbox unless set).
  static std::string rootPath();
  static void setRootPath(std::string path);
  static void resetForTesting();

  using WriteCompletion = std::function<void(const std::string& assetURL, const ErrorInfo* error)>;

  // Stores the picture (upright, as JPEG) among the saved photos.
  static void writeImageToSavedPhotosAlbum(const Image& image, WriteCompletion completion);
  // Saves among the saved photos and files the picture in the named album, creating it first
  // when missing.
  static void saveImageToAlbum(const Image& image, const std::string& albumName, WriteCompletion completion);
  // Creates an album (false when the name is not acceptable); an existing one is kept.
  static bool addAlbum(const std::string& name);

  static std::vector<std::string> albumNames();
  // Asset URLs of the saved photos (in the order saved) or of a named album (in the order filed).
  static std::vector<std::string> savedPhotoURLs();
  static std::vector<std::string> assetURLsInAlbum(const std::string& name);
  // The picture of an asset URL; none for a URL that is not one of the library's.
  static std::shared_ptr<Image> imageForAssetURL(const std::string& url);

  // The id of a well-formed asset URL.
  static std::optional<std::string> assetIdFromURL(const std::string& url);
  static std::string assetURLForId(const std::string& id, const std::string& ext);

 private:
  static std::optional<std::string> storeImage(const Image& image, ErrorInfo* error);
};

}  // namespace platform
