#pragma once
// THSpinnerView: the chat rows' activity indicator (the sending mark, the loading row, a picture
// that has not arrived): an activity indicator that draws its twelve spokes while it spins, so
// that a rendered list shows it.

#include "platform/ui/ActivityIndicatorView.h"

class THSpinnerView : public platform::ActivityIndicatorView {
 public:
  explicit THSpinnerView(const platform::Rect& frame);
  void drawRect(const platform::Rect& rect) override;
};
