/*
 * Registers the album screens in the shared class registry so that navigators can make them by
 * class name. The album screen is registered twice under the same name: once as a plain type, and
 * once with a factory that takes the opening controller. The previewer and the portrait-suit
 * screen are registered as plain types under their own names.
 */
#include "app/photos/albumscreen/THAlbumModule.h"

#include "app/photos/albumscreen/THAlbumMainViewContorller.h"
#include "app/photos/portraitsuits/THPortraitSelectViewController.h"
#include "app/photos/viewer/THShowImageViewViewController.h"
#include "platform/foundation/ClassRegistry.h"

void THAlbumModule::install() {
  auto& registry = platform::ClassRegistry::shared();
  registry.registerType<platform::ViewController, THAlbumMainViewContorller>(THAlbumMainViewContorller::kClassName);
  // The timeline makes the album with itself as the argument: its add delegate, told of every
  // record sent from the album.
  registry.registerClass<platform::ViewController, std::shared_ptr<platform::ViewController>>(
      THAlbumMainViewContorller::kClassName, [](std::shared_ptr<platform::ViewController> opener) {
        auto album = std::make_shared<THAlbumMainViewContorller>();
        // dynamic_pointer_cast yields null when the opener is not a THLoveRecordAddDelegate, and
        // the album then has no add delegate. The setter stores a weak pointer, so the album never
        // keeps its opener alive.
        album->setMAddRecorddelete(std::dynamic_pointer_cast<THLoveRecordAddDelegate>(opener));
        return album;
      });
  registry.registerType<platform::ViewController, THShowImageViewViewController>(
      THShowImageViewViewController::kClassName);
  registry.registerType<platform::ViewController, THPortraitSelectViewController>(
      THPortraitSelectViewController::kClassName);
}
