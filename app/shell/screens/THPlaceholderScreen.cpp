/*
 * Builds a screen that reports the class name it was constructed with and shows the given title
 * over the fixed kNotOpenText note; a launch object is only stored for launchObject().
 */
#include "app/shell/screens/THPlaceholderScreen.h"

#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

THPlaceholderScreen::THPlaceholderScreen(std::string className, std::string title)
    : className_(std::move(className)), title_(std::move(title)) {}

void THPlaceholderScreen::viewDidLoad() {
  using namespace platform;
  auto root = view();
  root->setBackgroundColor(Color::hex(0xfdf3f5));
  // Both labels span the root's width minus a 20-point margin on each side, read when viewDidLoad
  // runs; at a width of 320 each label starts at x 20 and is 280 wide.
  auto title = std::make_shared<Label>(Rect(20, 120, root->bounds().width() - 40, 30));
  title->setBackgroundColor(Color::clear());
  title->setText(title_);
  title->setTextAlignment(TextAlignment::Center);
  title->setFont(Font::boldSystemFont(20));
  root->addSubview(title);
  auto note = std::make_shared<Label>(Rect(20, 160, root->bounds().width() - 40, 24));
  note->setBackgroundColor(Color::clear());
  note->setText(kNotOpenText);
  note->setTextAlignment(TextAlignment::Center);
  note->setTextColor(Color::hex(0x8a7a80));
  root->addSubview(note);
}
