#pragma once
// The app's home-picture service: the shell's screens reach the photos feature's uploader
// through it. Installed when the shell app starts.

#include <memory>

#include "app/shell/home/THHomePictures.h"

std::shared_ptr<THHomePictures> makeHostHomePictures();
