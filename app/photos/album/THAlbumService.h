#pragma once
// THAlbumService: the couple's shared album on the server: one page of its photos
// ("twyn_photo_pic_list_v2", by "start" and "num") and the delete of one photo
// ("twyn_photo_pic_del", by "lloclist"), both under "twyn.cgireq.photo". Callers make one service
// a request or reuse one: every request keeps its own completion, and each is answered exactly
// once (-404 when no reply came, THBaseServiceResponse::kCancelledCode when the request was
// withdrawn, or answered after the account, couple or store that asked changed). A delete the
// server accepted (code 0) posts
// "_Album_Photo_Delete_Notification_". saveNewPhotoList stores a listed page. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "app/photos/album/THAlbumInfo.h"
#include "platform/foundation/Value.h"

class THAlbumService : public THBaseService, public std::enable_shared_from_this<THAlbumService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.photo";
  static constexpr const char* kListCgi = "twyn_photo_pic_list_v2";
  static constexpr const char* kDeleteCgi = "twyn_photo_pic_del";
  static constexpr const char* kDeleteNotification = "_Album_Photo_Delete_Notification_";
  // No reply reached the app.
  static constexpr int32_t kNoReplyCode = -404;
  // The album screen's pages: the first, and every further one.
  static constexpr int32_t kFirstPageCount = 48;
  static constexpr int32_t kNextPageCount = 20;

  // One page from `start`, at most `count` photos.
  void getAlbumIdWithstartNum(int32_t start, int32_t count, Block block);
  // Deletes one photo of the album.
  void deletePhotoWithId(const std::string& albumId, const std::string& photoId, Block block);

  // Stores one THAlbumPhotos per photo of a listed page (the "photos" array of the reply's
  // "data"), in order, then saves once. Nothing happens for a value that is not an array; elements
  // that are not objects are skipped, and so is a photo whose id is already stored (or came earlier
  // in the page). At most THAlbumDataBase::kMaxPhotosPerPage are taken.
  static void saveNewPhotoList(const platform::Value& photos, const std::optional<std::string>& albumId);

  // What a list reply says of the album ("data" → "album": "albumid" as text, "total"); nothing
  // when the reply has no album object.
  static std::optional<THAlbumInfo> albumInfoWithReply(const platform::Value& json);
  // The reply's "data" → "photos" when it is an array, else null.
  static platform::Value photosWithReply(const platform::Value& json);

 private:
  class Request;
  void send(const std::string& cgi, const platform::Value& params, bool isDelete, Block block);
};
