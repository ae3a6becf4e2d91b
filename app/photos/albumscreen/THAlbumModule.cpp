#include "app/photos/albumscreen/THAlbumModule.h"

#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/portraitsuits/THPortraitSelectViewController.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "platform/foundation/ClassRegistry.h"

void THAlbumModule::install() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<platform::ViewController, THAlbumMainViewContorller>(THAlbumMainViewContorller::kClassName);
  registry.registerType<platform::ViewController, THShowImageViewViewController>(
      THShowImageViewViewController::kClassName);
  registry.registerType<platform::ViewController, THPortraitSelectViewController>(
      THPortraitSelectViewController::kClassName);
}
