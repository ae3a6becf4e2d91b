/*
 * Carries one event row between the store and its callers: id, encoded content, state, failed-send
 * count and timestamp. The accessors are plain, with no checks on the values, and a new row starts
 * unsent with no failed sends.
 */
#pragma once
// EVRStoreEvent: one row of the event store's events table.

#include <cstdint>
#include <string>

class EVRStoreEvent {
 public:
  // Row states.
  static constexpr uint32_t kUnsent = 1;
  // Rows left in this state by a process that ended mid-send are turned back to unsent when the
  // store launches.
  static constexpr uint32_t kSending = 2;

  uint32_t eventId() const { return eventId_; }
  void setEventId(uint32_t v) { eventId_ = v; }
  const std::string& content() const { return content_; }
  void setContent(std::string v) { content_ = std::move(v); }
  uint32_t status() const { return status_; }
  void setStatus(uint32_t v) { status_ = v; }
  uint32_t sendCount() const { return sendCount_; }
  void setSendCount(uint32_t v) { sendCount_ = v; }
  uint32_t ts() const { return ts_; }
  void setTs(uint32_t v) { ts_ = v; }

 private:
  uint32_t eventId_ = 0;
  std::string content_;
  uint32_t status_ = kUnsent;
  uint32_t sendCount_ = 0;
  uint32_t ts_ = 0;
};
