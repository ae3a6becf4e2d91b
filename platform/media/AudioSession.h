#pragma once
// The app's audio session: category, activity, whether a microphone is there, the output route
// and interruptions. The route follows the category: play-and-record plays through the earpiece,
// the other categories through the loudspeaker (a caller that holds the phone to the ear switches
// to play-and-record). A test or the host can refuse the next category change or activation,
// remove the microphone and begin or end an interruption (from any thread: players hear of it on
// the main thread; the session itself may be first asked for there too). Everything else is used on
// the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ErrorInfo.h"

namespace platform {

class AudioSession {
 public:
  static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
  static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
  static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
  static constexpr const char* kCategoryRecord = "AVAudioSessionCategoryRecord";
  static constexpr const char* kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
  // Posted (object: none) when an interruption begins or ends; userInfo "type" 1 began, 0 ended.
  static constexpr const char* kInterruptionNotification = "AVAudioSessionInterruptionNotification";

  enum class Route { Loudspeaker, Earpiece };

  static AudioSession& sharedInstance();
  static void resetForTesting();

  // False (with *error filled) when the change was refused or the category is unknown.
  bool setCategory(const std::string& category, ErrorInfo* error = nullptr);
  const std::string& category() const { return category_; }
  bool setActive(bool active, ErrorInfo* error = nullptr);
  bool isActive() const { return active_; }
  bool inputAvailable() const { return inputAvailable_; }
  Route route() const;

  // Controls for a test or the host.
  void setInputAvailable(bool available) { inputAvailable_ = available; }
  void refuseNextChange(ErrorInfo error) { refusal_ = std::move(error), refuseNext_ = true; }
  // Begins or ends an interruption: the players that play are paused and told, then told again
  // at the end (on the main queue).
  void beginInterruption();
  void endInterruption();
  bool isInterrupted() const { return interrupted_.load(); }
  // Every category set so far, oldest first.
  const std::vector<std::string>& categoryHistory() const { return history_; }

  // Players register to hear interruptions.
  using InterruptionListener = std::function<void(bool began)>;
  int addInterruptionListener(InterruptionListener listener);
  void removeInterruptionListener(int token);

 private:
  bool takeRefusal(ErrorInfo* error);
  void notify(bool began);

  std::string category_ = kCategorySoloAmbient;
  bool active_ = false;
  bool inputAvailable_ = true;
  std::atomic<bool> interrupted_{false};  // changed from any thread
  bool refuseNext_ = false;
  ErrorInfo refusal_;
  std::vector<std::string> history_;
  std::vector<std::pair<int, InterruptionListener>> listeners_;
  int nextToken_ = 1;
};

}  // namespace platform
