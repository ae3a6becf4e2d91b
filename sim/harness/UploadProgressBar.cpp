/*
 * Turns an upload state into one text line: a bar of '#' for the part done and '-' for the rest,
 * then the percent, and " done" or " failed" once finished.
 */
#include "sim/harness/UploadProgressBar.h"

#include <algorithm>

std::string uploadProgressBar(const platform::Value& state, int width) {
  if (!state.isDictionary() || !state["percent"].isNumber() || width <= 0) return {};
  // Clamping keeps filled within 0..width, so the count of dashes never goes negative.
  const int64_t percent = std::clamp<int64_t>(state["percent"].int64Value(), 0, 100);
  // Rounds down, e.g. 45% of 20 gives 900/100 = 9 '#' and 11 '-'.
  const int filled = static_cast<int>(percent * width / 100);
  std::string text = "upload " + std::to_string(state["index"].int64Value()) + " [";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(width - filled), '-');
  text += "] " + std::to_string(percent) + "%";
  if (state["finished"].isBool() && state["finished"].boolValue()) {
    text += state["succeeded"].isBool() && state["succeeded"].boolValue() ? " done" : " failed";
  }
  return text;
}
