/*
 * Builds the emoji store's modal container: a bar-less navigation controller whose root is a new
 * store grid, pushed without animation.
 */
#include "app/richtext/emoji/THEmojiModalViewController.h"

#include "app/richtext/emoji/THEmojiStoreViewController.h"

std::shared_ptr<THEmojiModalViewController> THEmojiModalViewController::create() {
  auto modal = std::make_shared<THEmojiModalViewController>();
  modal->setNavigationBarHidden(true, false);
  modal->pushViewController(std::make_shared<THEmojiStoreViewController>(), false);
  return modal;
}
