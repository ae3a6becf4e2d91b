#pragma once
// THSoundAttachment: a voice attachment decoded: its address, the clip's bytes when the resource
// cache holds them, the duration and the clip id from the richval, and (on the sender's side) the
// recording as captured.

#include <optional>
#include <string>

#include "app/chat/model/THMessageAttachment.h"

class THFavoriteMessageAttachment;
#include "platform/foundation/Data.h"

class THSoundAttachment : public THParsedAttachment {
 public:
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
