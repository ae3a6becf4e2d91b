#pragma once
// THPreViewInfoObj: one picture to show full screen or in a cell: its large and small addresses,
// a local file while it is not uploaded yet, its description and, for a shared-album photo, the
// album and photo ids. Filled by the album grid, the love-record screens and the chat screens.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class THPreViewInfoObj : public platform::ValueObject {
 public:
  // Travels inside the previewer's argument dictionary ("ImgsArray").
  std::string className() const override { return "THPreViewInfoObj"; }

  // The full-size picture's address; also its key in THImageCache.
  const std::optional<std::string>& imgeUrlStr() const { return imgeUrlStr_; }
  void setImgeUrlStr(std::optional<std::string> v) { imgeUrlStr_ = std::move(v); }
  // The thumbnail's address (may be absent or equal to the full-size one).
  const std::optional<std::string>& smallImgUrlStr() const { return smallImgUrlStr_; }
  void setSmallImgUrlStr(std::optional<std::string> v) { smallImgUrlStr_ = std::move(v); }
  // A local file of the picture (a love-record picture not yet uploaded).
  const std::optional<std::string>& localUrlStr() const { return localUrlStr_; }
  void setLocalUrlStr(std::optional<std::string> v) { localUrlStr_ = std::move(v); }
  // The description shown under the picture; absent or empty for none.
  const std::optional<std::string>& infoStr() const { return infoStr_; }
  void setInfoStr(std::optional<std::string> v) { infoStr_ = std::move(v); }
  // Shared-album photos only: the album id and the photo id (the key of its 75 × 75 thumbnail in
  // THImageCache).
  const std::optional<std::string>& albumIDStr() const { return albumIDStr_; }
  void setAlbumIDStr(std::optional<std::string> v) { albumIDStr_ = std::move(v); }
  const std::optional<std::string>& imageIDStr() const { return imageIDStr_; }
  void setImageIDStr(std::optional<std::string> v) { imageIDStr_ = std::move(v); }
  // The picture is an animated GIF.
  bool isGif() const { return isGif_; }
  void setIsGif(bool v) { isGif_ = v; }

 private:
  std::optional<std::string> imgeUrlStr_;
  std::optional<std::string> smallImgUrlStr_;
  std::optional<std::string> localUrlStr_;
  std::optional<std::string> infoStr_;
  std::optional<std::string> albumIDStr_;
  std::optional<std::string> imageIDStr_;
  bool isGif_ = false;
};
