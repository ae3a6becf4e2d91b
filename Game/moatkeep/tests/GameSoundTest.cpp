// The sound switch, the effects and the background music.

#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

// The base fixture resets GameSound, the audio engine and the shared user-defaults object before
// and after each test, so each test begins with no track playing.
class GameSoundTest : public gametest::GameTest {};

TEST_F(GameSoundTest, MusicFollowsTheSwitch) {
  using V = std::vector<std::string>;
  // One row of the table holds a label for failure messages, the call to make, the exact audio
  // engine calls it must produce, and the track number expected afterwards, with -1 for no track.
  struct Step {
    const char* what;
    std::function<void()> act;
    V log;
    int track;
  };
  // The rows run in order on shared state, because the switch and the current track carry over
  // from row to row. The row that switches sound back on expects the track restarted and paused
  // only because an earlier row paused while sound was off.
  const Step steps[] = {
      {"a fresh install plays", [] { GameSound::playHomeMusic(); }, V{"playBackgroundMusic sound/bg01.mp3 loop=1"}, 1},
      {"an effect", [] { GameSound::playHitEffect(3); }, V{"playEffect sound/hit03.wav loop=0"}, 1},
      {"switching off stops it", [] { GameSound::toggleSound(); }, V{"stopAllEffects", "stopBackgroundMusic release=1"},
       1},
      {"no effects while off", [] { GameSound::playTapEffect(); }, V{}, 1},
      {"pausing while off only notes it", [] { GameSound::pauseMusic(); }, V{}, 1},
      {"switching on restarts the track, paused", [] { GameSound::toggleSound(); },
       V{"playBackgroundMusic sound/bg01.mp3 loop=1", "pauseBackgroundMusic"}, 1},
      {"resume", [] { GameSound::resumeMusic(); }, V{"resumeBackgroundMusic"}, 1},
      {"the game track replaces the home one", [] { GameSound::playGameMusic(); },
       V{"stopBackgroundMusic release=0", "playBackgroundMusic sound/bg02.mp3 loop=1"}, 2},
      {"stop forgets the track", [] { GameSound::stopMusic(true); }, V{"stopBackgroundMusic release=1"}, -1},
      {"pause without a track", [] { GameSound::pauseMusic(); }, V{}, -1},
  };
  for (const Step& s : steps) {
    // Clearing the log first makes each row's log hold only the calls made by that row's own
    // action.
    CocosDenshion::SimpleAudioEngine::sharedEngine()->clearLog();
    s.act();
    EXPECT_EQ(audioLog(), s.log) << s.what;
    EXPECT_EQ(GameSound::currentTrack(), s.track) << s.what;
  }
  // The two toggles in the table leave the sound on at this point.
  EXPECT_TRUE(GameSound::isSoundOn());
  GameSound::toggleSound();
  // With a default of true, a key that was never written reads as on, so the check passes only if
  // switching off was written to the user defaults.
  EXPECT_FALSE(cocos2d::CCUserDefault::sharedUserDefault()->getBoolForKey(GameSound::kSoundKey, true));
}

TEST_F(GameSoundTest, BridgeTracksVibratesAndSharesWithoutAHostScreen) {
  std::vector<std::pair<std::string, platform::Value>> opened;
  GameHostBridge::setScreenOpener(
      [&](const std::string& id, const platform::Value& object) { opened.emplace_back(id, object); });
  // An empty weak pointer gives a bridge with no host screen: popGameView has nothing to pop, and
  // sharing still reaches the static screen opener.
  GameHostBridge bridge{std::weak_ptr<GameHostScreen>()};
  bridge.popGameView();
  bridge.trackEvent("play.beat", "share", nullptr);
  bridge.trackEvent("play.beat.OverByTime", "level", "2");
  bridge.trackEvent("play.beat", nullptr, "x");
  // A null label or a null value leaves the pair out of the recorded event; only when both are
  // present is the pair added, as in "level=2".
  EXPECT_EQ(GameHostBridge::trackedEvents(),
            (std::vector<std::string>{"play.beat", "play.beat.OverByTime level=2", "play.beat"}));
  bridge.vibrate();
  EXPECT_EQ(platform::AudioServices::vibrationCount(), 1);
  // Sharing opens the anniversaryShared screen through the opener, with score and rank as fields
  // of the object it passes.
  bridge.shareScore(12, 3);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "anniversaryShared");
  EXPECT_EQ(opened[0].second["score"].intValue(), 12);
  EXPECT_EQ(opened[0].second["rank"].intValue(), 3);
}

}  // namespace
