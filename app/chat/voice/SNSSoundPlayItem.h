#pragma once
// SNSSoundPlayItem: one sound of the voice player: its number, the address it was asked for by,
// volume and repeat flag, its state (1 loading, 2 playing, 3 stopped or finished), the platform
// audio player once made, and the delegate told about it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/voice/SNSAmrAudioPlayerDelegate.h"
#include "platform/media/AudioPlayer.h"

class SNSSoundPlayItem {
 public:
  static constexpr int32_t kStateLoading = 1;
  static constexpr int32_t kStatePlaying = 2;
  static constexpr int32_t kStateEnded = 3;

  const std::shared_ptr<platform::AudioPlayer>& player() const { return player_; }
  void setPlayer(std::shared_ptr<platform::AudioPlayer> v) { player_ = std::move(v); }
  int32_t identifier() const { return identifier_; }
  void setIdentifier(int32_t v) { identifier_ = v; }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
  float volume() const { return volume_; }
  void setVolume(float v) { volume_ = v; }
  bool repeat() const { return repeat_; }
  void setRepeat(bool v) { repeat_ = v; }
  int32_t state() const { return state_; }
  void setState(int32_t v) { state_ = v; }
  const std::shared_ptr<SNSAmrAudioPlayerDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<SNSAmrAudioPlayerDelegate> v) { delegate_ = std::move(v); }

 private:
  std::shared_ptr<platform::AudioPlayer> player_;
  int32_t identifier_ = 0;
  std::optional<std::string> url_;
  float volume_ = 1;
  bool repeat_ = false;
  int32_t state_ = kStateLoading;
  std::shared_ptr<SNSAmrAudioPlayerDelegate> delegate_;
};
