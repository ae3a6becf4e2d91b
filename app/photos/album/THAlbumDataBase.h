#pragma once
// The shared album's local copy: one THAlbumPhotos per listed photo in the couple's own store,
// kept through SLCoreDataManager. registerModel() adds the entity to the app's model. Main thread
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"
#include "platform/foundation/Value.h"

class THAlbumPhotos : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THAlbumPhotos";
  std::string className() const override { return kEntityName; }

  // The large picture: the server's base address followed by "800".
  std::optional<std::string> url() const { return get<std::string>("url"); }
  void setUrl(const std::optional<std::string>& v) { set<std::string>("url", v); }
  // The thumbnail: the base address followed by "200".
  std::optional<std::string> smallurl() const { return get<std::string>("smallurl"); }
  void setSmallurl(const std::optional<std::string>& v) { set<std::string>("smallurl", v); }
  std::optional<std::string> comment() const { return get<std::string>("comment"); }
  void setComment(const std::optional<std::string>& v) { set<std::string>("comment", v); }
  // Seconds since 1970.
  int64_t uploadTime() const { return get<int64_t>("uploadTime").value_or(0); }
  void setUploadTime(int64_t v) { set<int64_t>("uploadTime", v); }
  std::optional<std::string> photoId() const { return get<std::string>("photoId"); }
  void setPhotoId(const std::optional<std::string>& v) { set<std::string>("photoId", v); }
  std::optional<std::string> albumId() const { return get<std::string>("albumId"); }
  void setAlbumId(const std::optional<std::string>& v) { set<std::string>("albumId", v); }
};

class THAlbumDataBase {
 public:
  // The size suffixes appended to a photo's base address.
  static constexpr const char* kLargeSuffix = "800";
  static constexpr const char* kSmallSuffix = "200";
  // The most photos one saved page may bring, and the longest address or text kept of a photo.
  static constexpr size_t kMaxPhotosPerPage = 1000;
  static constexpr size_t kMaxTextBytes = 4096;

  static THAlbumDataBase& sharedDataBase();
  // Adds THAlbumPhotos to the "Twynhome" model (once, however often it is called); before the
  // first store opens.
  static void registerModel();

  // Every stored photo, newest upload first, ties by url ascending; nothing when the fetch fails.
  std::optional<std::vector<std::shared_ptr<THAlbumPhotos>>> allPhotos();
  // A new, empty photo in the store's context (not saved); null without a store.
  std::shared_ptr<THAlbumPhotos> NewPhoto();
  // Deletes the photo from the context (null is ignored); does not save.
  void deletePhoto(const std::shared_ptr<THAlbumPhotos>& photo);
  // Deletes every stored photo, then saves.
  void removeAllPhotos();
  void save();
  // Only saves the store.
  void updateWithArray(const platform::Value& array);
  // The stored photo of that id, or null.
  std::shared_ptr<THAlbumPhotos> photoWithId(const std::string& photoId);
};
