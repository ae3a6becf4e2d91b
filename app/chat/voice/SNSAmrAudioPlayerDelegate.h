#pragma once
// SNSAmrAudioPlayerDelegate: what the voice player tells about a sound, by its number and the
// address it was asked for by (none for a sound given as bytes). Every call is optional.

#include <cstdint>
#include <optional>
#include <string>

class SNSAmrAudioPlayer;

class SNSAmrAudioPlayerDelegate {
 public:
  virtual ~SNSAmrAudioPlayerDelegate() = default;
  // A sound asked for by address has been downloaded and its audio player made.
  virtual void playerDidFinishLoadingAudioDataWithIdentifier(SNSAmrAudioPlayer& /*player*/, int32_t /*identifier*/,
                                                             const std::optional<std::string>& /*url*/) {}
  // Just before playback starts.
  virtual void playerWillStartPlayWithAudioIdentifier(SNSAmrAudioPlayer& /*player*/, int32_t /*identifier*/,
                                                      const std::optional<std::string>& /*url*/) {}
  // The sound ended: by itself, or because it could not start (its download failed or its bytes
  // did not make a playable sound).
  virtual void playerDidFinishPlayWithAudioIdentifier(SNSAmrAudioPlayer& /*player*/, int32_t /*identifier*/,
                                                      const std::optional<std::string>& /*url*/) {}
  // stopAllSound stopped the sounds: told once per sound this delegate had.
  virtual void playerDidStopAllSound(SNSAmrAudioPlayer& /*player*/) {}
};
