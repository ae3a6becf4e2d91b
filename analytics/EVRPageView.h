/*
 * Page-view event of type 1: a page name, an optional referrer and a duration that is 0 until set.
 * The referrer is left out of the JSON when absent, and encode may rewrite it.
 */
#pragma once
// EVRPageView (type 1): one timed page view with its referrer.

#include <optional>
#include <string>

#include "analytics/EVREvent.h"

class EVRPageView : public EVREvent {
 public:
  int32_t getType() const override { return 1; }
  void encode(platform::Value& json) override;

  const std::string& page() const { return page_; }
  void setPage(std::string v) { page_ = std::move(v); }
  const std::optional<std::string>& refer() const { return refer_; }
  void setRefer(std::optional<std::string> v) { refer_ = std::move(v); }
  uint32_t duration() const { return duration_; }
  void setDuration(uint32_t v) { duration_ = v; }

 private:
  std::string page_;
  std::optional<std::string> refer_;
  uint32_t duration_ = 0;
};
