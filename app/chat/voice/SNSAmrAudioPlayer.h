#pragma once
// SNSAmrAudioPlayer: plays AMR voice clips. Each sound gets the next number; a clip asked for by
// address is fetched through the resource cache (state 1) and then played (state 2); bytes play at
// once. A clip is converted to WAV and played by the platform's audio player; its end (state 3)
// removes it. A sound that cannot start (an address that is not http or https, a failed download,
// bytes that do not make a playable sound) ends at once too and is reported to its delegate as
// finished, on the main queue, so no sound stays loading or playing for ever.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/chat/voice/SNSAmrAudioPlayerDelegate.h"
#include "app/chat/voice/SNSSoundPlayItem.h"
#include "platform/foundation/Data.h"
#include "platform/media/AudioPlayer.h"

class SNSAmrAudioPlayer : public platform::AudioPlayerDelegate,
                          public SLResourceManagerDelegate,
                          public std::enable_shared_from_this<SNSAmrAudioPlayer> {
 public:
  using Delegate = std::shared_ptr<SNSAmrAudioPlayerDelegate>;

  static std::shared_ptr<SNSAmrAudioPlayer> sharedPlayer();
  static void resetForTesting();

  // Loads the clip through the resource cache and then plays it; answers the sound's number.
  int32_t playSoundWithURL(const std::string& url, bool repeat, float volume, const Delegate& delegate);
  // Plays the clip at once; answers the sound's number.
  int32_t playSoundWithData(platform::ByteView data, bool repeat, float volume, const Delegate& delegate);

  // Stops and forgets every sound; each sound's delegate hears playerDidStopAllSound.
  void stopAllSound();
  // Stops and forgets the first matching sound without telling its delegate.
  bool stopSoundWithIdentifier(int32_t identifier);
  bool stopSoundWithUrl(const std::string& url);
  bool hasSoundWithIdentifier(int32_t identifier) const;
  bool hasSoundWithUrl(const std::string& url) const;
  // The sound's state, 0 when there is none.
  int32_t audioStateWithIdentifier(int32_t identifier) const;
  int32_t audioStateWithUrl(const std::string& url) const;

  const std::vector<std::shared_ptr<SNSSoundPlayItem>>& playItems() const { return playItems_; }
  int32_t playerIndex() const { return playerIndex_; }

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

  // platform::AudioPlayerDelegate
  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;
  void audioPlayerBeginInterruption(platform::AudioPlayer& player) override;
  void audioPlayerEndInterruption(platform::AudioPlayer& player) override;

 private:
  // The clip as a WAV audio player (one that refuses to prepare when the bytes are no clip).
  std::shared_ptr<platform::AudioPlayer> makePlayer(platform::ByteView amr, const SNSSoundPlayItem& item);
  // Starts a prepared player, or ends the item when it does not prepare.
  void start(std::shared_ptr<SNSSoundPlayItem> item);
  // Ends an item that could not start: state 3, out of the list, its delegate told on the main queue.
  void endUnstarted(std::shared_ptr<SNSSoundPlayItem> item);
  std::shared_ptr<SNSSoundPlayItem> itemWithPlayer(const platform::AudioPlayer& player) const;

  std::vector<std::shared_ptr<SNSSoundPlayItem>> playItems_;
  int32_t playerIndex_ = 0;
};
