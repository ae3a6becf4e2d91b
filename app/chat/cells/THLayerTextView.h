#pragma once
// THLayerTextView: the rich text of a chat row (a bubble's text, a time header). The text view
// clears its bounds before it draws, as a view with its own layer does; this one draws into a
// layer of its own and lays that over what is below, so the bubble behind the text stays.

#include "app/richtext/SNSTextView.h"

class THLayerTextView : public SNSTextView {
 public:
  explicit THLayerTextView(const platform::Rect& frame) : SNSTextView(frame) {}
  void drawRect(const platform::Rect& rect) override;
};
