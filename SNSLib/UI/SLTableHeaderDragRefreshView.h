#pragma once
// The header above the first row of a pull-to-refresh table: an arrow and a text while pulling,
// a spinner while loading.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class SLTableHeaderDragRefreshView : public platform::View {
 public:
  // Pulled past the threshold (releasing refreshes), pulling, loading.
  static constexpr int32_t kStateRelease = 0;
  static constexpr int32_t kStatePulling = 1;
  static constexpr int32_t kStateLoading = 2;
  static constexpr double kDefaultHeight = 65;
  static constexpr double kArrowDuration = 0.18;
  static constexpr const char* kReleaseText = "松开即可刷新...";
  static constexpr const char* kPullText = "下拉可以刷新...";
  static constexpr const char* kLoadingText = "正在加载...";

  // The header with its arrow, text and spinner laid out across the width; state 0.
  explicit SLTableHeaderDragRefreshView(const platform::Rect& frame = {0, 0, 320, kDefaultHeight});

  int32_t state() const { return state_; }
  void setState(int32_t state);
  // Turns the arrow (half a turn) or back upright over 0.18 s.
  void setImageFlipped(bool flipped);

  const std::shared_ptr<platform::ImageView>& arrowImageView() const { return arrowImageView_; }
  const std::shared_ptr<platform::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }

 private:
  int32_t state_ = kStateRelease;
  std::shared_ptr<platform::ImageView> arrowImageView_;
  std::shared_ptr<platform::Label> textLabel_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
};
