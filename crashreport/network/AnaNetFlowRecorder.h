#pragma once
// AnaNetFlowRecorder: counts the bytes and requests of the SDK's own exchanges per calendar day
// and month, apart for Wi-Fi and other connections, and keeps the figures in the user defaults.
// An outside listener, when attached, hears every event and, once a day, that today's upload
// over other connections passed the limit. Every figure is read and written under one lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crashreport/network/AnaCommunicationNetFlowDelegate.h"

namespace platform {
class Timer;
}

class AnaNetFlowRecorder : public AnaCommunicationNetFlowDelegate,
                           public std::enable_shared_from_this<AnaNetFlowRecorder> {
 public:
  static std::shared_ptr<AnaNetFlowRecorder> sharedInstance();
  // The network layer's traffic receiver: the recorder while it is enabled, none otherwise.
  static std::shared_ptr<AnaCommunicationNetFlowDelegate> netFlowDelegate();
  static void resetForTesting();

  bool enable(bool on);
  bool loadData();
  bool persistData();
  bool clean();
  bool cleanPersistData();
  void onNetFlowHappened(const std::string& serverUrl, const std::string& status, int32_t elapse, bool isWiFi,
                         int32_t upFlowBytes, int32_t downFlowBytes, double reqTime) override;
  void setOtherNotifier(std::shared_ptr<AnaCommunicationNetFlowDelegate> notifier);
  // A one-shot timer on the calling thread's loop that clears dayFlowRetained.
  void initResetDayFlowTimer(double seconds);
  void resetDayFlowSwitch();

  int32_t maxDayFlow() const;
  void setMaxDayFlow(int32_t bytes);
  bool dayFlowRetained() const;
  void setDayFlowRetained(bool retained);
  bool enabled() const;
  void setEnabled(bool enabled);

  struct Figures {
    int32_t totalFlow = 0, toDayFlow = 0, totalWiFiFlow = 0, toDayWiFiFlow = 0;
    int32_t totalDownFlow = 0, toDayDownFlow = 0, totalDownWiFiFlow = 0, toDayDownWiFiFlow = 0;
    int32_t todayCount = 0, totalCount = 0, todayWifiCount = 0, totalWifiCount = 0;
    std::optional<std::string> dayStr, monthStr;
  };
  Figures figures() const;
  int32_t toDayFlow() const;
  int32_t totalFlow() const;

 private:
  bool loadDataLocked();
  void persistDataLocked();

  mutable std::recursive_mutex mutex_;
  Figures f_;
  bool enabled_ = false;
  bool loaded_ = false;
  int32_t maxDayFlow_ = 2097152;
  bool dayFlowRetained_ = false;
  std::shared_ptr<AnaCommunicationNetFlowDelegate> otherNotifier_;
  std::shared_ptr<platform::Timer> resetTimer_;
};
