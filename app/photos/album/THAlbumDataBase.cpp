/*
 * Keeps the album's photo records in the app's shared object store. registerModel adds the entity
 * once; allPhotos, NewPhoto, deletePhoto and photoWithId read or change the shared context. Only
 * save, removeAllPhotos and updateWithArray commit those changes.
 */
#include "app/photos/album/THAlbumDataBase.h"

#include "SNSLib/CoreData/SLCoreDataManager.h"
#include "SNSLib/CoreData/SNSCoreData.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/Predicate.h"
#include "platform/foundation/Immortal.h"

THAlbumDataBase& THAlbumDataBase::sharedDataBase() {
  // A function-local static, so the instance is made on the first call.
  static platform::Immortal<THAlbumDataBase> instance;
  return *instance;
}

void THAlbumDataBase::registerModel() {
  SNSCoreData::registerModelBuilder(SNSCoreData::kAppModelName, [](platform::ManagedObjectModel& model) {
    using platform::AttributeType;
    // Returning when the entity already exists keeps repeated builder runs from adding it twice.
    if (model.entityNamed(THAlbumPhotos::kEntityName)) return;
    auto& photo = model.addEntity(THAlbumPhotos::kEntityName);
    photo.setClass<THAlbumPhotos>();
    photo.addAttribute("url", AttributeType::String);
    photo.addAttribute("smallurl", AttributeType::String);
    photo.addAttribute("comment", AttributeType::String);
    photo.addAttribute("uploadTime", AttributeType::Integer64);
    photo.addAttribute("photoId", AttributeType::String);
    photo.addAttribute("albumId", AttributeType::String);
  });
}

std::optional<std::vector<std::shared_ptr<THAlbumPhotos>>> THAlbumDataBase::allPhotos() {
  auto context = SNSCoreData::sharedCoreData()->context();
  // A missing context or a failed fetch gives nullopt, unlike an empty store, which gives an empty
  // list; objects of any other class are skipped.
  if (!context) return std::nullopt;
  platform::FetchRequest request(THAlbumPhotos::kEntityName);
  request.setSortDescriptors({platform::SortDescriptor("uploadTime", false), platform::SortDescriptor("url", true)});
  auto objects = SNSCoreData::sharedCoreData()->objectsWithFetchRequest(request);
  if (!objects) return std::nullopt;
  std::vector<std::shared_ptr<THAlbumPhotos>> out;
  out.reserve(objects->size());
  for (const auto& o : *objects) {
    if (auto p = std::dynamic_pointer_cast<THAlbumPhotos>(o)) out.push_back(p);
  }
  return out;
}

std::shared_ptr<THAlbumPhotos> THAlbumDataBase::NewPhoto() {
  // A null object, or one of another type, casts to null.
  return std::dynamic_pointer_cast<THAlbumPhotos>(
      SLCoreDataManager::sharedInstance().createAndAddDataByEntityName(THAlbumPhotos::kEntityName));
}

void THAlbumDataBase::deletePhoto(const std::shared_ptr<THAlbumPhotos>& photo) {
  if (photo) SLCoreDataManager::sharedInstance().removeData(photo);
}

void THAlbumDataBase::removeAllPhotos() {
  // The save runs even when the fetch fails.
  if (auto photos = allPhotos()) {
    for (const auto& p : *photos) deletePhoto(p);
  }
  save();
}

void THAlbumDataBase::save() { SNSCoreData::sharedCoreData()->save(); }

void THAlbumDataBase::updateWithArray(const platform::Value& /*array*/) { save(); }

std::shared_ptr<THAlbumPhotos> THAlbumDataBase::photoWithId(const std::string& photoId) {
  auto predicate =
      platform::Predicate::compare("photoId", platform::Predicate::Operator::EqualTo, platform::Value(photoId));
  // At most one match is fetched, so when several records share an id, one of them is returned.
  auto objects = SLCoreDataManager::sharedInstance().dataWithPredicate(predicate, THAlbumPhotos::kEntityName, 1);
  if (!objects || objects->empty()) return nullptr;
  return std::dynamic_pointer_cast<THAlbumPhotos>(objects->front());
}
