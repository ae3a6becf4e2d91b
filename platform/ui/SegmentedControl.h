#pragma once
// A row of segments of which one is selected. A tap on another enabled segment selects it and
// sends ValueChanged; a momentary control selects only while the finger is down.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace platform {

class Image;
class Label;

enum class SegmentedControlStyle : int32_t { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
 public:
  static constexpr int64_t kNoSegment = -1;

  explicit SegmentedControl(std::vector<std::string> titles = {});

  int64_t numberOfSegments() const { return static_cast<int64_t>(segments_.size()); }
  int64_t selectedSegmentIndex() const { return selected_; }
  // Out-of-range indices deselect (kNoSegment). Sends nothing.
  void setSelectedSegmentIndex(int64_t index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool v) { momentary_ = v; }
  SegmentedControlStyle segmentedControlStyle() const { return style_; }
  void setSegmentedControlStyle(SegmentedControlStyle s) { style_ = s; }

  void insertSegmentWithTitle(std::string title, int64_t index, bool animated = false);
  void removeSegmentAtIndex(int64_t index, bool animated = false);
  void removeAllSegments();
  std::string titleForSegmentAtIndex(int64_t index) const;
  void setTitle(std::string title, int64_t segment);
  std::shared_ptr<Image> imageForSegmentAtIndex(int64_t index) const;
  void setImage(std::shared_ptr<Image> image, int64_t segment);
  bool isEnabledForSegmentAtIndex(int64_t index) const;
  void setEnabled(bool enabled, int64_t segment);
  using Control::setEnabled;
  // 0: shared equally.
  double widthForSegmentAtIndex(int64_t index) const;
  void setWidth(double width, int64_t segment);
  // The segment's rectangle in the control.
  Rect rectForSegmentAtIndex(int64_t index) const;
  // The segment under a point (kNoSegment when none).
  int64_t segmentAtPoint(Point p) const;

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 protected:
  bool handlesTapsItself() const override { return true; }
  void appendDescription(std::string& line) const override;

 private:
  struct Segment {
    std::string title;
    std::shared_ptr<Image> image;
    bool enabled = true;
    double width = 0;
    std::shared_ptr<Label> label;
  };
  void rebuildLabels();

  std::vector<Segment> segments_;
  int64_t selected_ = kNoSegment;
  int64_t pressed_ = kNoSegment;
  bool momentary_ = false;
  SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
};

}  // namespace platform
