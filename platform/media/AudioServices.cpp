/*
 * Keeps a process-wide registry mapping sound ids to file paths, plus a log of every play, all
 * guarded by one mutex. createSystemSoundID checks the file's size and that it decodes before
 * handing out the next id. playSystemSound logs only registered ids or the vibration id, and the
 * query functions read that log under the lock.
 */
#include "platform/media/AudioServices.h"

#include <algorithm>
#include <map>

#include "platform/foundation/FileManager.h"
#include "platform/media/AudioFile.h"

namespace platform {

namespace {

// Shared by every static member of AudioServices; each access takes mutex first.
struct State {
  std::mutex mutex;
  std::map<SystemSoundID, std::string> sounds;
  SystemSoundID next = AudioServices::kFirstSoundId;
  std::vector<AudioServices::Played> played;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

int32_t AudioServices::createSystemSoundID(const std::string& path, SystemSoundID* outId) {
  // A null out pointer fails before any file is touched.
  if (!outId) return kBadSoundIdError;
  auto attrs = FileManager::attributesOfItem(path);
  // A missing or oversized file is refused before its contents are read.
  if (!attrs || attrs->size > AudioFile::kMaxFileBytes) return kUnspecifiedError;
  auto bytes = FileManager::contentsAtPath(path);
  if (!bytes || !AudioFile::decode(*bytes)) return kUnspecifiedError;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  *outId = s.next++;
  s.sounds[*outId] = path;
  return kNoError;
}

int32_t AudioServices::disposeSystemSoundID(SystemSoundID id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.sounds.erase(id) ? kNoError : kBadSoundIdError;
}

void AudioServices::playSystemSound(SystemSoundID id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (id == kSystemSoundID_Vibrate) {
    // The vibration needs no registration and is logged with an empty path.
    s.played.push_back({id, ""});
    return;
  }
  auto it = s.sounds.find(id);
  if (it != s.sounds.end()) s.played.push_back({id, it->second});
}

std::vector<AudioServices::Played> AudioServices::playedSounds() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Returns a copy, so callers read it without holding the lock.
  return s.played;
}

int64_t AudioServices::vibrationCount() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return std::count_if(s.played.begin(), s.played.end(), [](const Played& p) { return p.id == kSystemSoundID_Vibrate; });
}

void AudioServices::resetForTesting() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sounds.clear();
  s.played.clear();
  s.next = kFirstSoundId;
}

}  // namespace platform
