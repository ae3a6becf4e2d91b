/*
 * Restyles a photo-library picker that acts as its own navigation and picker delegate. Each time a
 * screen is shown, the bar gets the app's background, a title label and a custom back button. The
 * button's action depends on stack depth: with two screens it pops, and with one it reports a
 * cancel. A finished pick is forwarded to pickerDelegate_ with the original image and reference
 * URL.
 */
#include "app/photos/picker/SinglePickerController.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

using platform::Rect;

std::shared_ptr<SinglePickerController> SinglePickerController::create() {
  auto picker = std::make_shared<SinglePickerController>();
  picker->setSourceType(platform::ImagePickerControllerSourceType::PhotoLibrary);
  picker->setModalTransitionStyle(platform::ModalTransitionStyle::CrossDissolve);
  // Both delegate links are weak, so the picker does not keep itself alive.
  picker->setDelegate(std::weak_ptr<platform::NavigationControllerDelegate>(picker));
  picker->setImagePickerDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(picker));
  return picker;
}

SinglePickerController::~SinglePickerController() { pickerDelegate_.reset(); }

void SinglePickerController::navigationControllerWillShowViewController(
    platform::NavigationController& nav, const std::shared_ptr<platform::ViewController>& controller, bool /*animated*/) {
  auto bar = nav.navigationBar();
  bar->setTranslucent(false);
  bar->setBackgroundImage(platform::Image::imageNamed(kTitleBarImage));
  auto item = controller->navigationItem();
  // The stock items are cleared and the right slot gets an empty zero-size custom button.
  item->setLeftBarButtonItem(nullptr);
  item->setRightBarButtonItem(nullptr);
  item->setHidesBackButton(true);
  item->setRightBarButtonItem(platform::BarButtonItem::itemWithCustomView(std::make_shared<platform::Button>(Rect())));

  std::string title;
  void (SinglePickerController::*action)() = nullptr;
  // Any depth other than 1 or 2 returns here, leaving the bar with no title label or back button.
  const size_t depth = viewControllers().size();
  if (depth == 2) {
    title = controller->navigationItem()->title();
    // Falls back to the controller's own title when its item has none.
    if (title.empty()) title = controller->title();
    action = &SinglePickerController::onClickBack;
  } else if (depth == 1) {
    title = kFirstScreenTitle;
    action = &SinglePickerController::onClickHome;
  } else {
    return;
  }
  auto label = std::make_shared<platform::Label>(Rect(0, 0, 200, 20));
  label->setBackgroundColor(platform::Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setFont(platform::Font::boldSystemFont(20));
  label->setTextColor(platform::Color::white(1));
  label->setShadowColor(platform::Color::rgba(23 / 255.0, 27 / 255.0, 32 / 255.0, 1));
  label->setShadowOffset(platform::Size{0, -1});
  label->setText(title);
  item->setTitleView(label);

  auto back = platform::Button::buttonWithType(platform::ButtonType::Custom);
  back->setFrame(Rect(0, 0, 33, 33));
  back->setImage(platform::Image::imageNamed(kBackNormalImage), platform::ControlState::Normal);
  back->setImage(platform::Image::imageNamed(kBackPressedImage), platform::ControlState::Highlighted);
  // Captured weakly, so the button does not keep the controller alive; the chosen member function
  // is called on the locked instance.
  std::weak_ptr<SinglePickerController> weak = std::static_pointer_cast<SinglePickerController>(sharedController());
  back->addTarget(
      this, [weak, action](const std::shared_ptr<platform::Control>&) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      platform::ControlEvents::TouchUpInside);
  item->setLeftBarButtonItem(platform::BarButtonItem::itemWithCustomView(back));
}

void SinglePickerController::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::ImagePickerController& /*picker*/, const platform::ImagePickerMediaInfo& info) {
  // With no live delegate the pick is dropped; the picker stays on screen either way.
  if (auto d = pickerDelegate_.lock()) d->ImagePickerDidFinishWithImage(*this, info.originalImage, info.referenceURL);
}

void SinglePickerController::onClickHome() {
  if (auto d = pickerDelegate_.lock()) d->ImagePickerDidCancel(*this);
}

void SinglePickerController::onClickBack() { popViewControllerAnimated(true); }
