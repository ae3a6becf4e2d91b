#include "app/shell/lock/THLockPasswordController.h"

#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

THLockPasswordController::THLockPasswordController() : platform::ViewController(kNibName) {}

void THLockPasswordController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(platform::Color::whiteColor());
  auto title = std::make_shared<platform::Label>(platform::Rect(20, 120, 280, 30));
  title->setBackgroundColor(platform::Color::clear());
  title->setText(kTitle);
  title->setTextAlignment(platform::TextAlignment::Center);
  root->addSubview(title);
}
