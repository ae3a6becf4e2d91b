#pragma once
// THEmojiModalViewController: the emoji store as the navigator presents it ("emojiStore"): a
// navigation controller without a bar that starts on a new store grid.

#include <memory>

#include "platform/ui/NavigationController.h"

class THEmojiModalViewController : public platform::NavigationController {
 public:
  static constexpr const char* kClassName = "THEmojiModalViewController";

  // The container with its grid pushed (not animated).
  static std::shared_ptr<THEmojiModalViewController> create();
  std::string className() const override { return kClassName; }
};
