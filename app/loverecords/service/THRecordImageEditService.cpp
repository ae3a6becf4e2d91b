#include "app/loverecords/service/THRecordImageEditService.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "platform/foundation/Immortal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

platform::Immortal<std::shared_ptr<THRecordImageEditService>> gRecordImageEditService;

std::shared_ptr<platform::View> recordImageEditWindow() {
  auto app = platform::Application::sharedApplication();
  std::shared_ptr<platform::View> window = app->delegate() ? app->delegate()->window() : nullptr;
  if (!window) window = app->keyWindow();
  return window;
}

std::shared_ptr<SLTipView> recordImageEditTip(const char* text, bool busy) {
  auto tip = SLTipView::create(std::string(text), busy, recordImageEditWindow(), !busy);
  tip->show();
  return tip;
}

void recordImageEditTellViewer(const std::weak_ptr<THRecordImageDeleteViewer>& viewer) {
  if (auto v = viewer.lock()) v->handleDeleteSuccess();
}

}  // namespace

std::shared_ptr<THRecordImageEditService> THRecordImageEditService::sharedService() {
  if (!*gRecordImageEditService) *gRecordImageEditService = std::make_shared<THRecordImageEditService>();
  return *gRecordImageEditService;
}

void THRecordImageEditService::resetForTesting() {
  gRecordImageEditService->reset();
}

void THRecordImageEditService::deleteShowImageWithImageData(const std::shared_ptr<THRecordImageInfoData>& image,
                                                            const std::weak_ptr<THRecordImageDeleteViewer>& viewer) {
  if (!image) return;
  auto tip = recordImageEditTip(kDeletingText, true);
  ifHaveDeleteRecord_ = true;
  auto db = THLoveRecordDataBase::sharedDataBase();
  auto record = image->loveRecord();
  if (!record || record->ifSync().value_or(0) == 0) {
    tip->close();
    db->deleteImage(image);
    db->save();
    recordImageEditTellViewer(viewer);
    return;
  }
  // The picture is held by its id, and taken again from the store when the answer comes: the
  // store may have dropped the object meanwhile (a sync removed the record).
  // The id is only good in the store it came from: after a switch of the store (an account
  // change) the answer changes nothing.
  const auto objectID = image->objectID();
  std::weak_ptr<platform::ManagedObjectContext> store = SNSCoreData::sharedCoreData()->context();
  auto service = std::make_shared<THLoveRecordService>();
  service->deleteLoveRecordImageWithAlbumID(
      image->albumID(), image->imageID(),
      [tip, objectID, store, viewer](const std::shared_ptr<THLoveRecordServiceResponse>& r) {
        tip->close();
        if (!r || !r->success()) {
          // Withdrawn at a relogin or logout: not a failure (the server may have deleted it).
          if (!r || !r->cancelled()) recordImageEditTip(kDeleteFailedText, false);
          return;
        }
        auto context = store.lock();
        if (context != SNSCoreData::sharedCoreData()->context()) context = nullptr;
        auto current =
            context ? std::dynamic_pointer_cast<THRecordImageInfoData>(context->objectWithID(objectID)) : nullptr;
        if (current && !current->isDeleted()) {
          current->setImageUrl(std::nullopt);
          current->setImageLocalUrl(std::nullopt);
          current->setIsInvalid(1);
          current->setImageWidth(kPlaceholderWidth);
          current->setImageHeight(kPlaceholderHeight);
          THLoveRecordDataBase::sharedDataBase()->save();
        }
        recordImageEditTellViewer(viewer);
      });
}
