#pragma once
// THSoundAttachment: a voice attachment decoded: its address, the clip's bytes when the resource
// cache holds them, the duration and the clip id from the richval, and (on the sender's side) the
// recording as captured.

#include <cstddef>
#include <optional>
#include <string>

#include "app/chat/model/THMessageAttachment.h"

class THFavoriteMessageAttachment;
#include "platform/foundation/Data.h"

class THSoundAttachment : public THParsedAttachment {
 public:
  // The longest clip id looked up in the cache (ids come with the partner's messages).
  static constexpr size_t kMaxCacheKeyBytes = 512;
  // The longest duration read from a richval, in seconds (longer ones are cut to it).
  static constexpr double kMaxDurationSeconds = 1e6;

  THSoundAttachment() = default;
  explicit THSoundAttachment(const THMessageAttachment& attachment);
  // A favourite's attachment, decoded the same way.
  explicit THSoundAttachment(const THFavoriteMessageAttachment& attachment);
  THSoundAttachment(const std::optional<std::string>& url, const std::optional<std::string>& paramString);

  std::optional<std::string> url;
  double duration = 0;
  std::optional<platform::Data> data;
  std::optional<platform::Data> waveData;
  std::optional<std::string> identifier;

  bool acceptsData() const override { return true; }
  void setData(std::optional<platform::Data> bytes) override { data = std::move(bytes); }
};
