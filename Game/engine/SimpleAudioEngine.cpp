/*
 * Implements an audio engine that plays nothing: each call appends a text line to m_log and
 * updates only the state the getters report, namely the music flag, the clamped volumes and the
 * effect counter. One shared instance is made on first sharedEngine and deleted by end.
 */
#include "Game/engine/SimpleAudioEngine.h"

#include <algorithm>
#include <cstdio>

namespace CocosDenshion {

namespace {
SimpleAudioEngine* g_engine = nullptr;
// A null file name logs as empty, e.g. "playEffect  loop=0" with two spaces.
std::string name(const char* file) { return file ? file : ""; }
std::string number(float v) {
  char text[32];
  // %g keeps volumes short: 0.5 prints "0.5" and 1 prints "1" rather than "1.000000".
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}
}  // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
  // After end, a fresh engine starts with an empty log, volumes of 1 and effect ids again from 1.
  if (!g_engine) g_engine = new SimpleAudioEngine();
  return g_engine;
}

void SimpleAudioEngine::end() {
  delete g_engine;
  g_engine = nullptr;
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* file) { record("preloadBackgroundMusic " + name(file)); }
void SimpleAudioEngine::playBackgroundMusic(const char* file, bool loop) {
  m_bMusicPlaying = true;
  record("playBackgroundMusic " + name(file) + " loop=" + (loop ? "1" : "0"));
}
void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
  m_bMusicPlaying = false;
  record(std::string("stopBackgroundMusic release=") + (releaseData ? "1" : "0"));
}
void SimpleAudioEngine::pauseBackgroundMusic() {
  // Pausing clears the flag just as stopping does, so isBackgroundMusicPlaying cannot tell paused
  // from stopped.
  m_bMusicPlaying = false;
  record("pauseBackgroundMusic");
}
void SimpleAudioEngine::resumeBackgroundMusic() {
  m_bMusicPlaying = true;
  record("resumeBackgroundMusic");
}
void SimpleAudioEngine::rewindBackgroundMusic() { record("rewindBackgroundMusic"); }
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  // The clamped value is stored and logged, so 1.5 is logged as "setBackgroundMusicVolume 1".
  m_fMusicVolume = std::clamp(volume, 0.0f, 1.0f);
  record("setBackgroundMusicVolume " + number(m_fMusicVolume));
}
void SimpleAudioEngine::setEffectsVolume(float volume) {
  m_fEffectsVolume = std::clamp(volume, 0.0f, 1.0f);
  record("setEffectsVolume " + number(m_fEffectsVolume));
}
unsigned int SimpleAudioEngine::playEffect(const char* file, bool loop) {
  record("playEffect " + name(file) + " loop=" + (loop ? "1" : "0"));
  // Pre-increment makes the first id 1, and no id repeats while the engine lives.
  return ++m_uNextEffect;
}
// The id is not checked against the ones playEffect issued; any number is logged.
void SimpleAudioEngine::stopEffect(unsigned int id) { record("stopEffect " + std::to_string(id)); }
void SimpleAudioEngine::pauseEffect(unsigned int id) { record("pauseEffect " + std::to_string(id)); }
void SimpleAudioEngine::resumeEffect(unsigned int id) { record("resumeEffect " + std::to_string(id)); }
void SimpleAudioEngine::pauseAllEffects() { record("pauseAllEffects"); }
void SimpleAudioEngine::resumeAllEffects() { record("resumeAllEffects"); }
void SimpleAudioEngine::stopAllEffects() { record("stopAllEffects"); }
void SimpleAudioEngine::preloadEffect(const char* file) { record("preloadEffect " + name(file)); }
void SimpleAudioEngine::unloadEffect(const char* file) { record("unloadEffect " + name(file)); }

}  // namespace CocosDenshion
