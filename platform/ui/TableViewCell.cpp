/*
 * Builds a table row whose content view fills the cell, minus any room taken on the right by the
 * accessory or the delete button. The text label, detail label and image view are created the
 * first time they are asked for, and go into the content view. The background, selected
 * background, accessory and delete button are subviews of the cell itself. Most state changes only
 * mark layout as needed, and layoutSubviews then works out every frame from the current state.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

namespace {
// Width reserved for an accessory type shown without an accessory view; layout adds 10 points of
// margin, for 30 in all.
constexpr double kAccessoryWidth = 20;
// Width of the delete button; layout reserves this plus 16 points, so 80 points at the right edge.
constexpr double kDeleteButtonWidth = 64;
}  // namespace

// The cell starts at 320 by 44. The content view copies these bounds, and its autoresizing mask
// lets it follow the cell until layoutSubviews sets its frame.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  addSubview(contentView_);
}

// The label is made on the first call, with a clear background and an 18-point bold font. Layout
// can place it only after someone has called this.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(std::nullopt);
    textLabel_->setFont(Font::boldSystemFont(18));
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Returns nullptr for the Default style, so callers must check. Subtitle uses a 14-point font,
// Value1 and Value2 use 17 points, all in half-white gray.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setBackgroundColor(std::nullopt);
    detailTextLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 14 : 17));
    detailTextLabel_->setTextColor(Color::white(0.5));
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    // Index 0 keeps the image beneath any labels already in the content view.
    contentView_->insertSubviewAtIndex(imageView_, 0);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  // The old view is detached first, so replacing or clearing never leaves a stale subview behind.
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    // Index 0 puts the background beneath the content view and every other subview of the cell.
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  // The view is only stored here; layoutSubviews decides whether it is in the view tree.
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  // The accessory is added to the cell rather than the content view, so it sits in the strip that
  // layout takes off the content view.
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool animated) {
  (void)animated;
  // The animated flag is ignored; the change shows at the next layout and display.
  selected_ = selected;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  (void)animated;
  highlighted_ = highlighted;
  // Only labels that already exist mirror the highlight.
  if (textLabel_) textLabel_->setHighlighted(highlighted);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(highlighted);
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool animated) {
  (void)animated;
  editing_ = editing;
  // Leaving edit mode also removes any delete button on show.
  if (!editing) hideDeleteConfirmation();
  setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
  // Any earlier button is removed first, so two calls replace the button rather than stack two of
  // them.
  hideDeleteConfirmation();
  // The button is 30 points tall, vertically centred and 8 points from the right edge; in a 320 by
  // 44 cell it lands at x 248, y 7.
  deleteButton_ = std::make_shared<Button>(Rect(bounds().width() - kDeleteButtonWidth - 8, (bounds().height() - 30) / 2,
                                                kDeleteButtonWidth, 30));
  deleteButton_->setBackgroundColor(Color::rgba(0.85, 0.1, 0.1));
  deleteButton_->setTitle(title, 0);
  deleteButton_->layer()->setCornerRadius(5);
  // The lambda holds its own copy of onDelete; the null check lets an empty function be passed in.
  deleteButton_->addTarget(this, [onDelete](const std::shared_ptr<Control>&) {
    if (onDelete) onDelete();
  }, ControlEvents::TouchUpInside);
  addSubview(deleteButton_);
}

void TableViewCell::hideDeleteConfirmation() {
  if (deleteButton_) deleteButton_->removeFromSuperview();
  deleteButton_.reset();
}

void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) {
    // The selected background shows while selected or highlighted, unless the selection style is
    // None. It goes just above the background view (index 1), or to the bottom when there is no
    // background.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (show && !selectedBackgroundView_->superviewPointer()) insertSubviewAtIndex(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    if (!show && selectedBackgroundView_->superviewPointer()) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_->setFrame(b);
  }
  double accessory = 0;
  if (accessoryView_) {
    Rect a = accessoryView_->bounds();
    // The accessory view keeps its own size and sits 10 points from the right edge, vertically
    // centred; its width plus 10 is taken from the content view.
    accessory = a.width() + 10;
    accessoryView_->setFrame(Rect(b.width() - a.width() - 10, (b.height() - a.height()) / 2, a.width(), a.height()));
  } else if (accessoryType_ != TableViewCellAccessoryType::None) {
    accessory = kAccessoryWidth + 10;
  }
  // The delete button needs at least 80 points. For example, an accessory type reserves 30, which
  // is raised to 80, leaving the content view 240 of 320 points.
  if (deleteButton_) accessory = std::max(accessory, kDeleteButtonWidth + 16);
  // Clamped at zero so a narrow cell never gets a negative content width.
  contentView_->setFrame(Rect(0, 0, std::max(0.0, b.width() - accessory), b.height()));
  Rect c = contentView_->bounds();
  double x = 10;
  // The image view is placed only when it has an image: natural width, height capped at the
  // content height. The labels then start 10 points past it.
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    double h = std::min(s.height, c.height());
    imageView_->setFrame(Rect(x, (c.height() - h) / 2, s.width, h));
    x += s.width + 10;
  }
  double width = std::max(0.0, c.width() - x - 10);
  // With no detail label, or in the Default style, the text label fills the row. Subtitle in a
  // 44-point row puts the text at y 2 with height 24 and the detail at y 24 with height 18.
  if (textLabel_ && (!detailTextLabel_ || style_ == TableViewCellStyle::Default)) {
    textLabel_->setFrame(Rect(x, 0, width, c.height()));
  } else if (textLabel_ && detailTextLabel_) {
    if (style_ == TableViewCellStyle::Subtitle) {
      textLabel_->setFrame(Rect(x, 2, width, c.height() / 2 + 2));
      detailTextLabel_->setFrame(Rect(x, c.height() / 2 + 2, width, c.height() / 2 - 4));
    } else {
      // Value1 and Value2 split the width in half; only Value1 right-aligns the detail.
      textLabel_->setFrame(Rect(x, 0, width / 2, c.height()));
      detailTextLabel_->setFrame(Rect(x + width / 2, 0, width / 2, c.height()));
      detailTextLabel_->setTextAlignment(style_ == TableViewCellStyle::Value1 ? TextAlignment::Right : TextAlignment::Left);
    }
  } else if (detailTextLabel_) {
    // Only the detail label exists, so it takes the whole width.
    detailTextLabel_->setFrame(Rect(x, 0, width, c.height()));
  }
}

void TableViewCell::appendDescription(std::string& line) const {
  // The reuse identifier is added only when it is not empty, then one word for each state flag
  // that is true.
  if (!reuseIdentifier_.empty()) line += " reuse=" + quoted(reuseIdentifier_);
  if (selected_) line += " selected";
  if (highlighted_) line += " highlighted";
  if (editing_) line += " editing";
}

}  // namespace platform
