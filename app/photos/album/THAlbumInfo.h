#pragma once
// THAlbumInfo: the couple's shared album as a listing reply names it: its id and how many photos
// the whole album holds.

#include <cstdint>
#include <optional>
#include <string>

class THAlbumInfo {
 public:
  const std::optional<std::string>& AlubmId() const { return alubmId_; }
  void setAlubmId(std::optional<std::string> v) { alubmId_ = std::move(v); }
  int32_t total() const { return total_; }
  void setTotal(int32_t v) { total_ = v; }

 private:
  std::optional<std::string> alubmId_;
  int32_t total_ = 0;
};
