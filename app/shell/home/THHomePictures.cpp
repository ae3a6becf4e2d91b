/*
 * Holds the one installed uploader in a process-wide slot: install replaces it, and installed
 * returns it, or null before any install.
 */
#include "app/shell/home/THHomePictures.h"

#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THHomePictures>> gHomePictures;
}  // namespace

void THHomePictures::install(std::shared_ptr<THHomePictures> pictures) {
  *gHomePictures = std::move(pictures);
}

std::shared_ptr<THHomePictures> THHomePictures::installed() {
  return *gHomePictures;
}
