/*
 * Plays the game's sound effects and background music through the shared SimpleAudioEngine. Every
 * call first reads the saved sound switch from CCUserDefault. One file-local state records the
 * last requested track and whether music is paused, so toggleSound can restart that track, still
 * paused if it was, when sound is switched back on. playMusic records the track even while sound
 * is off. stopMusic clears it only while sound is on.
 */
#include "Game/moatkeep/Classes/GameSound.h"

#include <cstdio>

#include "Game/engine/cocos2d.h"

namespace {

// A track of -1 means no track; paused is kept apart from the engine's own state.
struct GameSoundState {
  int track = -1;
  bool paused = false;
};

// Function-local static, built on first use and shared by every function below.
GameSoundState& gameSoundState() {
  static GameSoundState state;
  return state;
}

CocosDenshion::SimpleAudioEngine* gameSoundEngine() {
  return CocosDenshion::SimpleAudioEngine::sharedEngine();
}

// Effects never loop and are simply skipped while sound is off.
void gameSoundEffect(const char* file) {
  if (GameSound::isSoundOn()) gameSoundEngine()->playEffect(file, false);
}

}  // namespace

namespace GameSound {

bool isSoundOn() {
  // A missing key reads as on.
  return cocos2d::CCUserDefault::sharedUserDefault()->getBoolForKey(kSoundKey, true);
}

void playHitEffect(int n) {
  char name[32];
  // For example, n = 3 gives "sound/hit03.wav"; 32 bytes is enough for any int.
  std::snprintf(name, sizeof name, "sound/hit%02d.wav", n);
  gameSoundEffect(name);
}
void playTapEffect() {
  gameSoundEffect("sound/tap.wav");
}
void playReadyGoEffect() {
  gameSoundEffect("sound/ready_go.wav");
}
void playLoseEffect() {
  gameSoundEffect("sound/lose.wav");
}
void playWinEffect() {
  gameSoundEffect("sound/win.wav");
}
void playStatisticEffect() {
  gameSoundEffect("sound/statistic.wav");
}
void playStampEffect() {
  gameSoundEffect("sound/stamp_on.wav");
}

void playMusic(int track, bool loop) {
  // Recorded before the checks, so a track requested while sound is off still plays once sound is
  // switched on.
  gameSoundState().track = track;
  if (track == -1 || !isSoundOn()) return;
  if (gameSoundEngine()->isBackgroundMusicPlaying()) gameSoundEngine()->stopBackgroundMusic(false);
  char name[32];
  // For example, track 2 gives "sound/bg02.mp3".
  std::snprintf(name, sizeof name, "sound/bg%02d.mp3", track);
  gameSoundEngine()->playBackgroundMusic(name, loop);
}

void playHomeMusic() {
  playMusic(1, true);
}
void playGameMusic() {
  playMusic(2, true);
}

void stopMusic(bool releaseData) {
  // With sound off the track stays recorded, so a later toggle to on restarts it.
  if (!isSoundOn()) return;
  gameSoundEngine()->stopBackgroundMusic(releaseData);
  gameSoundState().track = -1;
}

void pauseMusic() {
  // The flag is set even with no track or sound off, so toggleSound can pause again after
  // restarting.
  gameSoundState().paused = true;
  if (gameSoundState().track != -1 && isSoundOn()) gameSoundEngine()->pauseBackgroundMusic();
}

void resumeMusic() {
  gameSoundState().paused = false;
  if (gameSoundState().track != -1 && isSoundOn()) gameSoundEngine()->resumeBackgroundMusic();
}

void toggleSound() {
  const bool wasOn = isSoundOn();
  cocos2d::CCUserDefault::sharedUserDefault()->setBoolForKey(kSoundKey, !wasOn);
  // Switching off releases the music data but keeps track and paused, so switching on can restore
  // them.
  if (wasOn) {
    gameSoundEngine()->stopAllEffects();
    gameSoundEngine()->stopBackgroundMusic(true);
    return;
  }
  if (gameSoundState().track == -1) return;
  // The track restarts from its beginning, then pauses again if a pause was in force.
  playMusic(gameSoundState().track, true);
  if (gameSoundState().paused) gameSoundEngine()->pauseBackgroundMusic();
}

void preloadMusic() {
  gameSoundEngine()->preloadBackgroundMusic("sound/bg01.mp3");
  gameSoundEngine()->preloadBackgroundMusic("sound/bg02.mp3");
}

int currentTrack() {
  return gameSoundState().track;
}
bool isMusicPaused() {
  return gameSoundState().paused;
}
void resetForTesting() {
  // Clears the recorded state only; the audio engine is left as it is.
  gameSoundState() = GameSoundState{};
}

}  // namespace GameSound
