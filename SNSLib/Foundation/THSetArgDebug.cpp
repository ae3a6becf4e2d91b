/*
 * A lazily created shared instance held in a function-local static. resetForTesting() drops it, so
 * the next shareSetArg() builds a fresh one with both values at 0.
 */
#include "SNSLib/Foundation/THSetArgDebug.h"

namespace {
std::shared_ptr<THSetArgDebug>& instance() {
  static std::shared_ptr<THSetArgDebug> shared;
  return shared;
}
}  // namespace

std::shared_ptr<THSetArgDebug> THSetArgDebug::shareSetArg() {
  auto& shared = instance();
  if (!shared) shared = std::make_shared<THSetArgDebug>();
  return shared;
}

void THSetArgDebug::resetForTesting() {
  instance().reset();
}
