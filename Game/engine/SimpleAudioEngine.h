#pragma once
// Sound effects and background music, recorded instead of played: every call is logged in order.

#include <string>
#include <vector>

namespace CocosDenshion {

class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* sharedEngine();
  // Drops the engine and its log.
  static void end();

  void preloadBackgroundMusic(const char* file);
  void playBackgroundMusic(const char* file, bool loop = false);
  void stopBackgroundMusic(bool releaseData = false);
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  void rewindBackgroundMusic();
  bool isBackgroundMusicPlaying() const { return m_bMusicPlaying; }
  float getBackgroundMusicVolume() const { return m_fMusicVolume; }
  void setBackgroundMusicVolume(float volume);
  float getEffectsVolume() const { return m_fEffectsVolume; }
  void setEffectsVolume(float volume);
  // Returns the effect's id (from 1).
  unsigned int playEffect(const char* file, bool loop = false);
  void stopEffect(unsigned int id);
  void pauseEffect(unsigned int id);
  void resumeEffect(unsigned int id);
  void pauseAllEffects();
  void resumeAllEffects();
  void stopAllEffects();
  void preloadEffect(const char* file);
  void unloadEffect(const char* file);

  // "playEffect hit.mp3 loop=0", "playBackgroundMusic home.mp3 loop=1", "stopBackgroundMusic release=0", ...
  const std::vector<std::string>& log() const { return m_log; }
  void clearLog() { m_log.clear(); }

 private:
  void record(std::string line) { m_log.push_back(std::move(line)); }
  std::vector<std::string> m_log;
  bool m_bMusicPlaying = false;
  float m_fMusicVolume = 1, m_fEffectsVolume = 1;
  unsigned int m_uNextEffect = 0;
};

}  // namespace CocosDenshion
