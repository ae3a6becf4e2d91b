/*
 * Builds the voice-message content: an icon and a duration label. setDuration sets the width from
 * the duration and writes the label. setIsOwner then places the icon and label against the current
 * width, so it should follow setDuration.
 */
#include "app/chat/cells/THAudioMessageContentView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

THAudioMessageContentView::THAudioMessageContentView() : platform::View(platform::Rect(0, 0, 90, kHeight)) {
  voiceIcon = std::make_shared<platform::ImageView>(platform::Rect(0, 5, 22, 22));
  durationLabel = std::make_shared<platform::Label>(platform::Rect(22, 6, 40, 20));
  durationLabel->setFont(platform::Font::systemFont(14));
  durationLabel->setTextColor(platform::Color::white(0.35));
  durationLabel->setBackgroundColor(platform::Color::clear());
  addSubview(voiceIcon);
  addSubview(durationLabel);
}

double THAudioMessageContentView::widthForDuration(double seconds) {
  // Grows 5.5 points per second from 90 and is capped at kMaxWidth. Example: 10 s gives
  // 10*3/60*110 + 90 = 145, and 20 s gives exactly 200.
  return std::min(seconds * 3 / 60 * 110 + 90, kMaxWidth);
}

void THAudioMessageContentView::setDuration(double seconds) {
  setBounds(platform::Rect(0, 0, widthForDuration(seconds), kHeight));
  // The partner's number: cut to the bound before it becomes a whole number (NaN shows 0).
  const double whole = std::isnan(seconds) ? 0.0 : std::ceil(std::clamp(seconds, 0.0, kMaxLabelSeconds));
  durationLabel->setText(fmt::format("{}''", static_cast<int64_t>(whole)));
}

void THAudioMessageContentView::setIsOwner(bool owner) {
  // Uses the current bounds. Example: width 145 with a 22-point icon puts the icon at x 123 and
  // the 40-wide label at x 83.
  const double width = bounds().size.width;
  platform::Rect icon = voiceIcon->frame();
  platform::Rect label = durationLabel->frame();
  if (owner) {
    icon.origin = {width - icon.size.width, 0};
    durationLabel->setTextAlignment(platform::TextAlignment::Right);
    label.origin.x = icon.origin.x - label.size.width;
  } else {
    icon.origin = {0, 0};
    durationLabel->setTextAlignment(platform::TextAlignment::Left);
    label.origin.x = icon.size.width;
  }
  voiceIcon->setFrame(icon);
  durationLabel->setFrame(label);
}
