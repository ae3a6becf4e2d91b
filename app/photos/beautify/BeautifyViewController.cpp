/*
 * Shows the edit history's current picture, renders it again through the beauty engine on a worker
 * queue whenever a strength changes, and shows only the newest result on the main thread. The
 * views built in loadView are the only state the other methods touch. viewDidLoad wires their
 * images and ranges, and viewWillAppear slides them in and starts the first rendering. Each
 * rendering carries a serial number that the main-thread callback checks against renderSerial_.
 * leaving_ and the null checks on the views stop late renderings and late animation callbacks from
 * touching a controller that is leaving or has unloaded its views.
 */
#include "app/photos/beautify/BeautifyViewController.h"

#include "app/photos/beautify/UIManager.h"
#include "app/photos/history/ImageEditHistoryManager.h"
#include "app/photos/imaging/ImageBeautifyManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"

using platform::Rect;

BeautifyViewController::BeautifyViewController() : platform::ViewController(kNibName) {
  // The original is read once, at construction. Cancel and the long press show this picture, and
  // every rendering starts from it.
  image_ = ImageEditHistoryManager::Instance().getCurrentImage();
}

std::shared_ptr<BeautifyViewController> BeautifyViewController::self() {
  return std::static_pointer_cast<BeautifyViewController>(sharedController());
}

std::shared_ptr<platform::Button> BeautifyViewController::makeButton(const Rect& frame, const char* title,
                                                                     void (BeautifyViewController::*action)()) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(std::string(title), platform::ControlState::Normal);
  b->setTitleColor(platform::Color::white(1), platform::ControlState::Normal);
  b->setTitleColor(platform::Color::rgba(1, 0.6, 0.75, 1), platform::ControlState::Selected);
  b->titleLabel()->setFont(platform::Font::systemFont(14));
  // The button holds only a weak reference, so it does not keep the controller alive. After the
  // controller is freed, a tap does nothing.
  std::weak_ptr<BeautifyViewController> weak = self();
  b->addTarget(
      this,
      [weak, action](const std::shared_ptr<platform::Control>&) {
        if (auto s = weak.lock()) ((*s).*action)();
      },
      platform::ControlEvents::TouchUpInside);
  return b;
}

void BeautifyViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  root->setFrame(Rect(0, 0, 320, 480));
  root->setBackgroundColor(platform::Color::black());
  imageView_ = std::make_shared<platform::ImageView>(Rect(0, 0, 320, 395));
  imageView_->setContentMode(platform::ViewContentMode::ScaleAspectFit);
  root->addSubview(imageView_);

  toolbar_ = std::make_shared<platform::View>(Rect(0, 395, 320, 85));
  toolbar_->setBackgroundColor(platform::Color::rgba(0.1, 0.1, 0.1, 1));
  toolbar_->setClipsToBounds(true);
  // The strip is 600 points wide and overhangs the 320-point toolbar, which clips it. The mode
  // buttons slide it between x = -170 (whiten) and x = -111 (smooth).
  toolbarBG_ = std::make_shared<platform::ImageView>(Rect(-170, 0, 600, 85));
  toolbar_->addSubview(toolbarBG_);
  cancelButton_ = makeButton(Rect(4, 8, 56, 30), "取消", &BeautifyViewController::cancelButtonPressed);
  confirmButton_ = makeButton(Rect(260, 8, 56, 30), "确定", &BeautifyViewController::confirmButtonPressed);
  buttonWhiten_ = makeButton(Rect(100, 8, 60, 30), "Whiten", &BeautifyViewController::whitenButtonPressed);
  buttonSmooth_ = makeButton(Rect(160, 8, 60, 30), "Smooth", &BeautifyViewController::smoothButtonPressed);
  slider_ = std::make_shared<platform::Slider>(Rect(20, 46, 280, 30));
  std::weak_ptr<BeautifyViewController> weak = self();
  slider_->addTarget(
      this,
      [weak](const std::shared_ptr<platform::Control>&) {
        if (auto s = weak.lock()) s->sliderValueChanged();
      },
      platform::ControlEvents::ValueChanged);
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>{cancelButton_, confirmButton_, buttonWhiten_,
                                                                    buttonSmooth_, slider_}) {
    toolbar_->addSubview(v);
  }
  root->addSubview(toolbar_);
  indicator_ = std::make_shared<platform::ActivityIndicatorView>(Rect(142, 180, 36, 36));
  indicator_->setHidesWhenStopped(true);
  root->addSubview(indicator_);
}

void BeautifyViewController::viewDidLoad() {
  buttonSmooth_->setTitle(std::string("Smooth"), platform::ControlState::Normal);
  buttonWhiten_->setTitle(std::string("Whiten"), platform::ControlState::Normal);
  // The screen starts on whitening.
  buttonWhiten_->setSelected(true);
  // The track images are stretched with a 9-point left cap. An image that fails to load stays null
  // and is passed to the slider as is.
  slider_->setThumbImage(platform::Image::imageNamed(kThumbImage));
  for (auto [name, left] : {std::pair{kLeftTrackImage, true}, std::pair{kRightTrackImage, false}}) {
    auto track = platform::Image::imageNamed(name);
    if (track) track = track->stretchableImage(9, 0);
    if (left) {
      slider_->setMinimumTrackImage(track);
    } else {
      slider_->setMaximumTrackImage(track);
    }
  }
  auto& engine = photos::ImageBeautifyManager::sharedManager();
  // The slider opens in whiten mode, so it takes the engine's whiten range and the stored whiten
  // strength.
  slider_->setMinimumValue(engine.getMinWhiten());
  slider_->setMaximumValue(engine.getMaxWhiten());
  slider_->setValue(whiten_);
  imageView_->setImage(image_);
  // A press of at least kPressSeconds with one finger drives imageViewTouched. That handler swaps
  // between the original and the result.
  auto press = std::make_shared<platform::LongPressGestureRecognizer>();
  press->setNumberOfTouchesRequired(1);
  press->setMinimumPressDuration(kPressSeconds);
  std::weak_ptr<BeautifyViewController> weak = self();
  press->addTarget(this, [weak](platform::GestureRecognizer& r) {
    if (auto s = weak.lock()) s->imageViewTouched(r);
  });
  imageView_->setUserInteractionEnabled(true);
  imageView_->addGestureRecognizer(press);
}

void BeautifyViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Only a non-animated appearance runs the slide-in. It starts from the editor's resting picture
  // frame with the toolbar just below the 480-point screen, and the first rendering starts when
  // the slide ends.
  if (animated) return;
  imageView_->setFrame(UIManager::Instance().getImageRect());
  toolbar_->setFrame(Rect(0, 480, 320, 85));
  std::weak_ptr<BeautifyViewController> weak = self();
  platform::View::animateWithDuration(
      kMoveSeconds,
      [this] {
        imageView_->setFrame(Rect(0, 0, 320, 395));
        toolbar_->setFrame(Rect(0, 395, 320, 85));
      },
      [weak](bool) {
        if (auto s = weak.lock()) s->beautify();
      });
}

void BeautifyViewController::viewDidUnload() {
  // After these resets, beautify returns at once, and pending render or animation callbacks find
  // null views and stop.
  imageView_.reset();
  toolbar_.reset();
  toolbarBG_.reset();
  slider_.reset();
  buttonSmooth_.reset(), buttonWhiten_.reset(), cancelButton_.reset(), confirmButton_.reset();
  indicator_.reset();
}

namespace {
// Read and written on the main thread only; each rendering takes its own copy.
std::function<void()>& beautifyRenderWaiter() {
  // The waiter is a function-local static, so it starts out empty.
  static std::function<void()> waiter;
  return waiter;
}
}  // namespace

void BeautifyViewController::setRenderWaiterForTesting(std::function<void()> waiter) {
  beautifyRenderWaiter() = std::move(waiter);
}

void BeautifyViewController::beautify() {
  // Rendering is skipped while leaving or after the views were unloaded.
  if (leaving_ || !slider_) return;
  slider_->setEnabled(false);
  indicator_->startAnimating();
  // Example: slider moves start renderings 1 and 2. If 1 finishes after 2, its serial 1 no longer
  // equals renderSerial_ 2, so its picture is dropped. The slider stays disabled and the spinner
  // keeps turning until the newest rendering lands.
  const uint64_t serial = ++renderSerial_;
  ++renderingsRunning_;
  // The picture, both strengths and the current waiter are copied into the task, so later slider
  // moves or a new waiter do not change a rendering already queued.
  const auto picture = image_;
  const float white = whiten_, smooth = smooth_;
  std::weak_ptr<BeautifyViewController> weak = self();
  platform::DispatchQueue::global()->async([weak, picture, white, smooth, serial, wait = beautifyRenderWaiter()] {
    if (wait) wait();
    auto result = photos::ImageBeautifyManager::sharedManager().beautifyImage(picture, white, smooth);
    platform::DispatchQueue::main()->async([weak, result, serial] {
      auto s = weak.lock();
      if (!s) return;
      // The count drops for every finished rendering, shown or not, so rendering() turns false
      // only after the last one ends.
      --s->renderingsRunning_;
      if (serial != s->renderSerial_ || s->leaving_ || !s->imageView_) return;
      s->resultImage_ = result;
      s->imageView_->setImage(result);
      s->slider_->setEnabled(true);
      s->indicator_->stopAnimating();
    });
  });
}

void BeautifyViewController::whitenButtonPressed() {
  buttonSmooth_->setSelected(false);
  buttonWhiten_->setSelected(true);
  // Slider input is blocked during the 0.3-second slide. The range and value are swapped only in
  // the completion, so a drag cannot land in the wrong mode's range.
  slider_->setUserInteractionEnabled(false);
  std::weak_ptr<BeautifyViewController> weak = self();
  platform::View::animateWithDuration(
      kSwitchSeconds, [this] { toolbarBG_->setFrame(Rect(-170, 0, 600, 85)); },
      [weak](bool) {
        auto s = weak.lock();
        if (!s || !s->slider_) return;
        auto& engine = photos::ImageBeautifyManager::sharedManager();
        s->slider_->setMinimumValue(engine.getMinWhiten());
        s->slider_->setMaximumValue(engine.getMaxWhiten());
        // Each mode keeps its own strength, so switching restores that mode's last value rather
        // than the slider's current one.
        s->slider_->setValue(s->whiten_);
        s->slider_->setUserInteractionEnabled(true);
      });
}

// This mirrors whitenButtonPressed with the smooth range, the smooth value and the -111 strip
// position.
void BeautifyViewController::smoothButtonPressed() {
  buttonWhiten_->setSelected(false);
  buttonSmooth_->setSelected(true);
  slider_->setUserInteractionEnabled(false);
  std::weak_ptr<BeautifyViewController> weak = self();
  platform::View::animateWithDuration(
      kSwitchSeconds, [this] { toolbarBG_->setFrame(Rect(-111, 0, 600, 85)); },
      [weak](bool) {
        auto s = weak.lock();
        if (!s || !s->slider_) return;
        auto& engine = photos::ImageBeautifyManager::sharedManager();
        s->slider_->setMinimumValue(engine.getMinSmooth());
        s->slider_->setMaximumValue(engine.getMaxSmooth());
        s->slider_->setValue(s->smooth_);
        s->slider_->setUserInteractionEnabled(true);
      });
}

void BeautifyViewController::sliderValueChanged() {
  // The value goes to whichever mode button is selected, and every change starts a new rendering.
  if (buttonWhiten_->isSelected()) {
    whiten_ = static_cast<float>(slider_->value());
  } else {
    smooth_ = static_cast<float>(slider_->value());
  }
  beautify();
}

void BeautifyViewController::imageViewTouched(platform::GestureRecognizer& recognizer) {
  using State = platform::GestureRecognizer::State;
  switch (recognizer.state()) {
    case State::Began:
      // While the finger is down, the unedited picture shows. When the press ends or is cancelled,
      // resultImage_ returns; it stays null until a rendering result has been accepted.
      imageView_->setImage(image_);
      break;
    case State::Ended:
    case State::Cancelled:
    case State::Failed:
      imageView_->setImage(resultImage_);
      break;
    default:
      break;
  }
}

void BeautifyViewController::leave(const Rect& imageFrame) {
  // This is set before anything else, so confirm, cancel and beautify return early from now on,
  // and pending results are dropped.
  leaving_ = true;
  std::weak_ptr<BeautifyViewController> weak = self();
  platform::View::animateWithDuration(
      kMoveSeconds,
      [this, imageFrame] {
        toolbar_->setFrame(Rect(0, 480, 320, 85));
        imageView_->setFrame(imageFrame);
      },
      [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        // The pop is not animated because the slide has already moved the picture to its
        // destination frame.
        if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
      });
}

void BeautifyViewController::confirmButtonPressed() {
  if (leaving_) return;
  // Without a result, nothing is pushed into the history. rectWithImage then gives a zero-size
  // rectangle at the screen's centre.
  if (resultImage_) {
    ImageEditHistoryManager::Instance().pushNode(
        std::make_shared<ImageEditHistoryNode>(ImageEditHistoryNode::kOperationBeautify), resultImage_);
  }
  leave(UIManager::rectWithImage(resultImage_));
}

void BeautifyViewController::cancelButtonPressed() {
  if (leaving_) return;
  // The original is shown again before the picture slides back to the editor's resting frame.
  imageView_->setImage(image_);
  leave(UIManager::Instance().getImageRect());
}
