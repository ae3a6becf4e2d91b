/*
 * Writes the error text cut to kMaxLines lines, its attribute and the app version.
 */
#include "analytics/EVRErrorEvent.h"

#include "analytics/EVRHelper.h"

void EVRErrorEvent::encode(platform::Value& json) {
  std::string text;
  size_t lines = 0;
  size_t start = 0;
  while (lines < kMaxLines) {
    size_t end = error_.find('\n', start);
    if (lines > 0) text += '\n';
    text += error_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  json.set("er", text);
  json.set("ea", attr_);
  json.set("av", EVRHelper::getInstance()->getEnv().app_version());
}
