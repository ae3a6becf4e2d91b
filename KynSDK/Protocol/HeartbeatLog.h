#pragma once
// HeartbeatLog: the statistics of the heartbeat in flight: its start time, and the report of its
// reply time ("kyn.internal.heartbeat", 0) or its time-out (-601).

class HeartbeatLog {
 public:
  void start();
  void success();
  void timeout();

  // Absolute seconds of the heartbeat in flight (0 before the first).
  double startTime() const { return startTime_; }

 private:
  void report(int ret);
  double startTime_ = 0;
};
