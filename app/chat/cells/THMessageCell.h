#pragma once
// THMessageCell: a list cell that shows one message. The chat screen aims its edit menu at the
// content view's frame and hands that frame to the tap handlers.

#include "platform/graphics/Geometry.h"

class THMessageCell {
 public:
  virtual ~THMessageCell() = default;
  // The frame, in the cell, of the view that holds the message content (zero without one).
  virtual platform::Rect messageContentViewFrame() const = 0;
};
