/*
 * Supplies the single shared loading marker, created once and never destroyed, so rows can find it
 * by pointer.
 */
#include "app/chat/model/THMessageTimePoint.h"

#include "platform/foundation/Immortal.h"

const std::shared_ptr<THLoadingPlaceHolder>& THLoadingPlaceHolder::sharedPlaceHolder() {
  static platform::Immortal<std::shared_ptr<THLoadingPlaceHolder>> placeHolder(std::make_shared<THLoadingPlaceHolder>());
  return *placeHolder;
}
