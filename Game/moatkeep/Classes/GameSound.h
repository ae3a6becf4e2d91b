#pragma once
// The game's sound switch (the user default "TW_SOUND", on when missing), its effects and its
// background music, played through the engine's audio engine. Main thread only.

namespace GameSound {

inline constexpr const char* kSoundKey = "TW_SOUND";

bool isSoundOn();
// n from 1 to 4: "sound/hit0n.wav".
void playHitEffect(int n);
void playTapEffect();
void playReadyGoEffect();
void playLoseEffect();
void playWinEffect();
void playStatisticEffect();
void playStampEffect();
// "sound/bgNN.mp3"; -1 records no track and plays nothing.
void playMusic(int track, bool loop);
void playHomeMusic();
void playGameMusic();
void stopMusic(bool releaseData);
void pauseMusic();
void resumeMusic();
void toggleSound();
void preloadMusic();

// The current track (-1 none) and the paused flag.
int currentTrack();
bool isMusicPaused();
void resetForTesting();

}  // namespace GameSound
