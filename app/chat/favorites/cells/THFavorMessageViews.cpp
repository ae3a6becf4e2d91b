// The favourite row cell and its voice and picture bubbles.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "SNSLib/Foundation/SLConsole.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/chat/favorites/cells/THFavorMessageAudioView.h"
#include "app/chat/favorites/cells/THFavorMessageCell.h"
#include "app/chat/favorites/cells/THFavorMessageImageView.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

using platform::Value;

// Builds the notification payload: a dictionary holding section and row, or an empty dictionary
// when no index path was set.
Value favorViewsIndexPath(const std::optional<platform::IndexPath>& path) {
  Value v = Value::emptyDictionary();
  if (path) {
    v.set("section", path->section);
    v.set("row", path->row);
  }
  return v;
}

}  // namespace

// Receives the portraits and resources of one cell without keeping the cell alive.
class THFavorMessageCellPortraitReceiver : public THUserPortraitManagerDelegate, public SLResourceManagerDelegate {
 public:
  // Holds a raw pointer to its cell. The cell's destructor calls detach, so answers that arrive
  // later do nothing instead of touching a freed cell.
  explicit THFavorMessageCellPortraitReceiver(THFavorMessageCell* cell) : cell_(cell) {}
  void detach() { cell_ = nullptr; }
  void managerDidLoadedWithPortraitImage(THUserPortraitManager&,
                                         const std::shared_ptr<platform::Image>& image) override {
    // setPortraitImage ignores a null image, so whatever is shown stays.
    if (cell_) cell_->setPortraitImage(image);
  }
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    // Null resources, and portrait files over THUserPortraitManager::kMaxPortraitBytes, are
    // dropped without decoding. The URL goes along with the data to THPictureBounds.
    if (cell_ && res && res->data.size() <= THUserPortraitManager::kMaxPortraitBytes) {
      cell_->setPortraitImage(THPictureBounds::imageWithUrl(res->url, res->data));
    }
    return true;
  }

 private:
  THFavorMessageCell* cell_;
};

class THFavorMessageImageViewReceiver : public SLResourceManagerDelegate {
 public:
  // Uses the same detach scheme as the cell's receiver, for one picture view.
  explicit THFavorMessageImageViewReceiver(THFavorMessageImageView* view) : view_(view) {}
  void detach() { view_ = nullptr; }
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    if (view_) {
      // A null resource counts as a failure: the spinner stops and the default picture returns.
      if (res) {
        view_->resourceLoaded(res->data);
      } else {
        view_->resourceFailed();
      }
    }
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string&) override {
    // An I/O error ends the load the same way a null resource does.
    if (view_) view_->resourceFailed();
    return true;
  }

 private:
  THFavorMessageImageView* view_;
};

// ---- THFavorMessageCell

THFavorMessageCell::THFavorMessageCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  using namespace platform;
  // Rows do not highlight on tap; in edit mode the delete mark shows the selection instead.
  setSelectionStyle(TableViewCellSelectionStyle::None);
  // The receiver exists before any request, so setIsOwner and setPortraitUrl can hand it to the
  // managers.
  receiver_ = std::make_shared<THFavorMessageCellPortraitReceiver>(this);
  cellContentView_ = std::make_shared<View>(Rect(0, 0, 300, 70));
  cellContentView_->setBackgroundColor(Color::clear());
  // The default portrait is added first, at the same frame, so the real portrait added after it
  // covers it once an image arrives.
  defaultPortraitView_ = std::make_shared<ImageView>(Rect(15, 12, 39, 39));
  portraitImageView_ = std::make_shared<ImageView>(Rect(15, 12, 39, 39));
  portraitImageView_->setTag(kTagPortrait);
  cellContentView_->addSubview(defaultPortraitView_);
  cellContentView_->addSubview(portraitImageView_);
  // For the default 70-point row the date sits at y 49; setRowHeight moves it for other heights.
  dateLabel_ = std::make_shared<Label>(Rect(kContentX, 49, 200, 16));
  dateLabel_->setTag(kTagDate);
  dateLabel_->setBackgroundColor(Color::clear());
  dateLabel_->setFont(Font::systemFont(11));
  dateLabel_->setTextColor(Color::hex(0xA09096));
  cellContentView_->addSubview(dateLabel_);
  contentView()->addSubview(cellContentView_);
  // The edit layer spans the whole row and starts hidden and transparent. It carries the selection
  // mark and a full-row button, which catches taps only while the layer is raised above the
  // content.
  editContentView_ = std::make_shared<View>(Rect(0, 0, kRowWidth, 70));
  editContentView_->setBackgroundColor(Color::clear());
  editContentView_->setHidden(true);
  editContentView_->setAlpha(0);
  deleteFlagImageView_ = std::make_shared<ImageView>(Rect(10, 24, 22, 22));
  deleteFlagImageView_->setImage(Image::imageNamed("fav_select_flag.png"));
  deleteFlagImageView_->setTag(kTagSelectFlag);
  deleteFlagImageView_->setHidden(true);
  editContentView_->addSubview(deleteFlagImageView_);
  selectButton_ = std::make_shared<Button>(Rect(0, 0, kRowWidth, 70));
  selectButton_->setTag(kTagSelectButton);
  selectButton_->setAutoresizingMask(ViewAutoresizing::FlexibleHeight | ViewAutoresizing::FlexibleWidth);
  editContentView_->addSubview(selectButton_);
  contentView()->addSubview(editContentView_);
  // Taps go to handleSelected, which does nothing outside edit mode.
  selectButton_->addTarget(
      this, [this](const std::shared_ptr<Control>&) { handleSelected(); }, ControlEvents::TouchUpInside);
}

THFavorMessageCell::~THFavorMessageCell() {
  // Answers still on their way find no cell.
  receiver_->detach();
  THUserPortraitManager::sharedManager()->removeDelegate(receiver_.get());
}

// Stretches the row and its layers to the given height, pinning the date near the bottom and the
// mark to the middle. Height 70 puts the date at y 49 and the mark at 24; height 221 puts them at
// 200 and 99.5. The content layer keeps its x, so a row in edit mode stays shifted.
void THFavorMessageCell::setRowHeight(double height) {
  using platform::Rect;
  setFrame(Rect(0, 0, kRowWidth, height));
  const Rect content = cellContentView_->frame();
  cellContentView_->setFrame(Rect(content.origin.x, 0, content.width(), height));
  editContentView_->setFrame(Rect(0, 0, kRowWidth, height));
  dateLabel_->setFrame(Rect(kContentX, height - 21, 200, 16));
  deleteFlagImageView_->setFrame(Rect(10, (height - 22) / 2, 22, 22));
}

// Asks for the owner's portrait for one's own favourites and for the partner's otherwise; the
// answer comes back through the receiver.
void THFavorMessageCell::setIsOwner(bool mine) {
  ownerFlag_ = mine;
  auto manager = THUserPortraitManager::sharedManager();
  if (mine) {
    manager->getPortraitOfOwnerWithDelegate(receiver_);
  } else {
    manager->getPortraitOfLoverWithDelegate(receiver_);
  }
}

void THFavorMessageCell::setDefaultPortrait(const std::shared_ptr<platform::Image>& image) {
  defaultPortraitView_->setImage(image);
}

// A null image leaves the current portrait, so the default picture beneath stays visible.
void THFavorMessageCell::setPortraitImage(const std::shared_ptr<platform::Image>& image) {
  if (image) portraitImageView_->setImage(image);
}

void THFavorMessageCell::setPortraitUrl(const std::string& url) {
  auto manager = SLResourceManager::sharedManager();
  // Drops this receiver's earlier resource request first, so the cell asks only for the latest
  // URL.
  manager->removeRequestWithDelegate(receiver_);
  manager->requestResourceWithUrl(url, receiver_);
}

void THFavorMessageCell::setDate(platform::Date date) {
  // Dates show as year, two-digit month and day, then the time in 24-hour form.
  dateLabel_->setText(SLDateUtil::convertToStringFromDate(date, std::string("y-MM-dd HH:mm")));
}

// Replaces any earlier bubble; a null view only removes the old one.
void THFavorMessageCell::setMessageContentView(const std::shared_ptr<platform::View>& view) {
  if (favContentView_) favContentView_->removeFromSuperview();
  favContentView_ = view;
  if (view) cellContentView_->addSubview(view);
}

// The mark's visibility is the selection state itself; isDelete reads it back, so there is no
// separate flag.
void THFavorMessageCell::setIsDelete(bool isDelete) {
  deleteFlagImageView_->setHidden(!isDelete);
}

bool THFavorMessageCell::isDelete() const {
  return !deleteFlagImageView_->isHidden();
}

void THFavorMessageCell::handleSelected() {
  // The cell itself is the notification object, so the screen can tell which row was tapped.
  if (!isEditing_) return;
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kSelectedNotification, Value(std::static_pointer_cast<platform::ValueObject>(shared_from_this())));
}

void THFavorMessageCell::setCellEditing(bool editing, bool animated) {
  using namespace platform;
  isEditing_ = editing;
  // The current content height is kept through both slides.
  const double height = cellContentView_->frame().height();
  // The animation blocks hold weak pointers, so they do not keep a freed cell's views alive and
  // simply do nothing then.
  std::weak_ptr<View> edit = editContentView_;
  std::weak_ptr<View> content = cellContentView_;
  // Entering edit mode: the edit layer is shown at alpha 0 and raised so its button takes taps.
  // The content then slides right by kEditShift to width 260 over 0.5 s, and afterwards the edit
  // layer fades in over 0.2 s.
  if (editing) {
    editContentView_->setAlpha(0);
    editContentView_->setHidden(false);
    contentView()->bringSubviewToFront(editContentView_);
    if (!animated) {
      editContentView_->setAlpha(1);
      // Without animation, the final state is set at once.
      cellContentView_->setFrame(Rect(kEditShift, 0, 260, height));
      return;
    }
    View::animateWithDuration(
        0.5, 0, ViewAnimationOptions::BeginFromCurrentState,
        [content, height] {
          if (auto c = content.lock()) c->setFrame(Rect(kEditShift, 0, 260, height));
        },
        [edit](bool) {
          View::animateWithDuration(0.2, [edit] {
            if (auto e = edit.lock()) e->setAlpha(1);
          });
        });
    return;
  }
  // Leaving edit mode: the content is raised so taps reach the bubbles again. The edit layer fades
  // out while the content slides back to x 0 and width 300, and the layer is hidden only once the
  // animation completes.
  contentView()->bringSubviewToFront(cellContentView_);
  if (!animated) {
    editContentView_->setAlpha(0);
    cellContentView_->setFrame(Rect(0, 0, 300, height));
    editContentView_->setHidden(true);
    return;
  }
  View::animateWithDuration(
      0.5, 0, ViewAnimationOptions::BeginFromCurrentState,
      [edit, content, height] {
        if (auto e = edit.lock()) e->setAlpha(0);
        if (auto c = content.lock()) c->setFrame(Rect(0, 0, 300, height));
      },
      [edit](bool) {
        if (auto e = edit.lock()) e->setHidden(true);
      });
}

// ---- THFavorMessageAudioView

THFavorMessageAudioView::THFavorMessageAudioView() : platform::View(platform::Rect(0, 0, kMaxWidth, kHeight)) {
  using namespace platform;
  setBackgroundColor(Color::clear());
  // The button starts at the 60-point minimum width; setDuration resizes it.
  voiceBtn_ = std::make_shared<Button>(Rect(0, 0, 60, kHeight));
  voiceBtn_->setTag(kTagVoiceButton);
  addSubview(voiceBtn_);
  voiceIcon_ = std::make_shared<ImageView>(Rect(12, 8, 20, 20));
  // The icon and the label ignore touches, so taps on them reach the button underneath.
  voiceIcon_->setUserInteractionEnabled(false);
  addSubview(voiceIcon_);
  durationLabel_ = std::make_shared<Label>(Rect(36, 8, 40, 20));
  durationLabel_->setTag(kTagDuration);
  durationLabel_->setBackgroundColor(Color::clear());
  durationLabel_->setFont(Font::systemFont(13));
  durationLabel_->setTextColor(Color::hex(0x7A6A70));
  durationLabel_->setUserInteractionEnabled(false);
  addSubview(durationLabel_);
  THFavorMessageAudioView* self = this;
  voiceBtn_->addTarget(
      this, [self](const std::shared_ptr<Control>&) { self->handleVoiceBtnTapped(); }, ControlEvents::TouchUpInside);
}

// This works out to 6 points per second on top of 60. 10 s gives 120 and 20 s gives 180; 30 s
// would give 240 but is capped at kMaxWidth, 180.
double THFavorMessageAudioView::widthForDuration(double seconds) {
  return std::min(seconds * 3 / 60 * 120 + 60, kMaxWidth);
}

std::string THFavorMessageAudioView::durationText(double seconds) {
  // Clamping to 0..1e6 keeps the cast to int64_t in range and turns negative durations into 0. The
  // value is then rounded up: 2.1 s shows as "3''".
  const double whole = std::ceil(std::clamp(seconds, 0.0, 1e6));
  return fmt::format("{}''", static_cast<int64_t>(whole));
}

void THFavorMessageAudioView::setDuration(double seconds) {
  const double w = widthForDuration(seconds);
  voiceBtn_->setFrame(platform::Rect(0, 0, w, kHeight));
  durationLabel_->setText(durationText(seconds));
  // The label sits 44 points in from the bubble's right end, but never left of 36, where the icon
  // ends. Width 120 puts it at 76; width 60 puts it at 36.
  durationLabel_->setFrame(platform::Rect(std::max(36.0, w - 44), 8, 40, 20));
  // The view itself takes the bubble's width, keeping its origin, so the frame the cell reads
  // matches the bubble.
  setFrame(platform::Rect(frame().origin.x, frame().origin.y, w, kHeight));
}

void THFavorMessageAudioView::handleVoiceBtnTapped() {
  // The payload carries the row's section and row, or is empty when no index path was set.
  platform::NotificationCenter::defaultCenter().postNotificationName(kRequestToPlayNotification,
                                                                     favorViewsIndexPath(indexPath_));
}

// ---- THFavorMessageImageView

THFavorMessageImageView::THFavorMessageImageView(const platform::Rect& frame) : platform::View(frame) {
  using namespace platform;
  setBackgroundColor(Color::clear());
  receiver_ = std::make_shared<THFavorMessageImageViewReceiver>(this);
  // The bubble button fills the view and resizes with it. It is the bottom layer, under the
  // default picture, the thumbnail and the spinner, which are added after it.
  backgroundBtn_ = std::make_shared<Button>(Rect(0, 0, frame.width(), frame.height()));
  backgroundBtn_->setTag(kTagPictureButton);
  backgroundBtn_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
  addSubview(backgroundBtn_);
  // Both pictures are inset 5 points on each side, matching the 10 points thumbSizeOfSize adds.
  defaultImage_ = std::make_shared<ImageView>(Rect(5, 5, frame.width() - 10, frame.height() - 10));
  defaultImage_->setImage(Image::imageNamed("load_pic_default_b.png"));
  defaultImage_->setUserInteractionEnabled(false);
  addSubview(defaultImage_);
  imageView_ = std::make_shared<ImageView>(Rect(5, 5, frame.width() - 10, frame.height() - 10));
  imageView_->setUserInteractionEnabled(false);
  addSubview(imageView_);
  // A 20-point spinner is centred in the view and stays hidden until a load starts.
  loadingIndicator_ =
      std::make_shared<ActivityIndicatorView>(Rect(frame.width() / 2 - 10, frame.height() / 2 - 10, 20, 20));
  loadingIndicator_->setHidden(true);
  addSubview(loadingIndicator_);
  THFavorMessageImageView* self = this;
  backgroundBtn_->addTarget(
      this, [self](const std::shared_ptr<Control>&) { self->handleBtnTapped(); }, ControlEvents::TouchUpInside);
}

THFavorMessageImageView::~THFavorMessageImageView() {
  // Any later answer for this view reaches a detached receiver and is ignored.
  receiver_->detach();
}

void THFavorMessageImageView::setImageUrl(const std::string& url) {
  // While loading, the default picture is hidden and the spinner runs.
  defaultImage_->setHidden(true);
  loadingIndicator_->setHidden(false);
  loadingIndicator_->startAnimating();
  SLResourceManager::sharedManager()->requestResourceWithUrl(url, receiver_);
}

void THFavorMessageImageView::resourceLoaded(const platform::Data& data) {
  // Files over kMaxPictureBytes (8 MiB) are not decoded, so the thumbnail stays empty and the
  // default picture shown below is what remains visible. A decoded thumbnail covers the default
  // picture.
  if (data.size() <= kMaxPictureBytes) imageView_->setImage(THPictureBounds::imageWithData(data));
  SLConsole::sllog("self.imageView.frame = ({:f}, {:f})", frame().width(), frame().height());
  loadingIndicator_->stopAnimating();
  loadingIndicator_->setHidden(true);
  defaultImage_->setHidden(false);
}

void THFavorMessageImageView::resourceFailed() {
  // On failure, the default picture shows in the thumbnail's place.
  loadingIndicator_->stopAnimating();
  loadingIndicator_->setHidden(true);
  defaultImage_->setHidden(false);
}

void THFavorMessageImageView::handleBtnTapped() {
  // Same payload as the voice tap: the row's index, or an empty dictionary.
  platform::NotificationCenter::defaultCenter().postNotificationName(kRequestToViewImageNotification,
                                                                     favorViewsIndexPath(indexPath_));
}
