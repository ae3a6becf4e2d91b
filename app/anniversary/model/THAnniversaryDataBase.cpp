/*
 * Backs the anniversary store with one lazily created instance. It declares the three entities for
 * the app's model and creates, fetches and deletes rows in SNSCoreData's shared context. Every
 * fetch goes through one helper that returns nothing when there is no context, so callers tell a
 * missing store from an empty list by the optional. Creates and deletes only change the context;
 * the rows are written when save() runs. allShowAnniversary is the one query that adds app rules
 * on top of a fetch, reading the home info's festival switch to pick what is listed.
 */
#include "app/anniversary/model/THAnniversaryDataBase.h"

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/Predicate.h"
#include "platform/data/SortDescriptor.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::AttributeType;
using platform::Predicate;
using platform::Value;

// Holds the single instance. It is empty until the first sharedDataBase call, and empty again
// after resetForTesting.
platform::Immortal<std::shared_ptr<THAnniversaryDataBase>> gAnniversaryDataBase;

// Builds one fetch request on the shared context. A null predicate matches every row, and a null
// sortKey leaves the order to the store. Without a context the result is nullopt, not an empty
// list.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> anniversaryDataBaseFetch(const char* entity, Predicate::Ptr predicate,
                                                                       const char* sortKey, bool ascending = true) {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return std::nullopt;
  platform::FetchRequest request(entity);
  if (predicate) request.setPredicate(std::move(predicate));
  if (sortKey) request.setSortDescriptors({platform::SortDescriptor(sortKey, ascending)});
  return context->fetch<T>(request);
}

// Builds an equality predicate on an integer key. It serves both anniversaryType on anniversaries
// and type on extend records.
Predicate::Ptr anniversaryDataBaseKind(const char* key, int32_t kind) {
  return Predicate::compare(key, Predicate::Operator::EqualTo, Value(kind));
}

}  // namespace

std::shared_ptr<THAnniversaryDataBase> THAnniversaryDataBase::sharedDataBase() {
  // The instance is created on the first call and reused after that. resetForTesting empties it,
  // so the next call makes a new instance.
  if (!*gAnniversaryDataBase) *gAnniversaryDataBase = std::make_shared<THAnniversaryDataBase>();
  return *gAnniversaryDataBase;
}

void THAnniversaryDataBase::resetForTesting() { gAnniversaryDataBase->reset(); }

void THAnniversaryDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  // The module can be installed more than once (a store reset, a second launch): a model that
  // already holds the entities keeps them as they are.
  if (model.entityNamed(THAnniversaryData::kEntityName)) return;
  // The attribute names are also the string keys that this file's predicates and sort descriptors
  // use ("anniversaryId", "anniversaryType", "index", "date"). Renaming one here means renaming it
  // there too.
  auto& ann = model.addEntity(THAnniversaryData::kEntityName);
  ann.setClass<THAnniversaryData>();
  ann.addAttribute("anniversaryId", AttributeType::Integer64);
  ann.addAttribute("lunarDateFlag", AttributeType::Boolean);
  ann.addAttribute("anniversaryType", AttributeType::Integer32);
  ann.addAttribute("name", AttributeType::String);
  ann.addAttribute("anniversaryUin", AttributeType::String);
  ann.addAttribute("ownerUin", AttributeType::String);
  ann.addAttribute("note", AttributeType::String);
  ann.addAttribute("date", AttributeType::Date);
  ann.addAttribute("numDaysExtend", AttributeType::Integer32);
  ann.addAttribute("extendDate", AttributeType::Date);
  ann.addAttribute("index", AttributeType::Integer32);
  // Cascade means deleting an anniversary also deletes its reminders, so removeAnniversary needs
  // no loop over them. The inverse is the reminder's "anniversary" to-one declared below.
  ann.addToMany("reminders", THAnniversaryReminderData::kEntityName, "anniversary", platform::DeleteRule::Cascade);

  auto& reminder = model.addEntity(THAnniversaryReminderData::kEntityName);
  reminder.setClass<THAnniversaryReminderData>();
  reminder.addAttribute("sound", AttributeType::String);
  reminder.addAttribute("index", AttributeType::Integer32);
  reminder.addAttribute("offsetTime", AttributeType::Double);
  reminder.addToOne("anniversary", THAnniversaryData::kEntityName, "reminders");

  // Extend records have no relation to the anniversary entity. Their "type" holds a
  // THAnniversaryKind value, 5, 6 or 8 in the queries below.
  auto& extend = model.addEntity(THAnniversaryLoveExtendData::kEntityName);
  extend.setClass<THAnniversaryLoveExtendData>();
  extend.addAttribute("name", AttributeType::String);
  extend.addAttribute("desc", AttributeType::String);
  extend.addAttribute("numDays", AttributeType::Integer32);
  extend.addAttribute("date", AttributeType::Date);
  extend.addAttribute("recommendID", AttributeType::String);
  extend.addAttribute("isLeap", AttributeType::Boolean);
  extend.addAttribute("isLunar", AttributeType::Boolean);
  extend.addAttribute("type", AttributeType::Integer32);
}

std::shared_ptr<THAnniversaryData> THAnniversaryDataBase::newAnniversaryData() {
  // dynamic_pointer_cast gives null if the object made for the entity is not of the class set in
  // addEntitiesToModel. The same holds for the two factories below.
  return std::dynamic_pointer_cast<THAnniversaryData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THAnniversaryData::kEntityName));
}

std::shared_ptr<THAnniversaryReminderData> THAnniversaryDataBase::newRemindData() {
  return std::dynamic_pointer_cast<THAnniversaryReminderData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THAnniversaryReminderData::kEntityName));
}

std::shared_ptr<THAnniversaryLoveExtendData> THAnniversaryDataBase::newLoveExtendData() {
  return std::dynamic_pointer_cast<THAnniversaryLoveExtendData>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THAnniversaryLoveExtendData::kEntityName));
}

std::optional<THAnniversaryDataBase::Anniversaries> THAnniversaryDataBase::allAnniversary() {
  return anniversaryDataBaseFetch<THAnniversaryData>(THAnniversaryData::kEntityName, nullptr, nullptr);
}

std::shared_ptr<THAnniversaryData> THAnniversaryDataBase::anniversaryWithIdentifier(int64_t identifier) {
  // With no sort key, which of several rows with the same id comes first is left to the store. A
  // fetch failure and an empty result both give null.
  auto list = anniversaryDataBaseFetch<THAnniversaryData>(
      THAnniversaryData::kEntityName,
      Predicate::compare("anniversaryId", Predicate::Operator::EqualTo, Value(identifier)), nullptr);
  if (!list || list->empty()) return nullptr;
  return list->front();
}

void THAnniversaryDataBase::removeAnniversaryWithIdentifier(int64_t identifier) {
  // Does nothing when no row has the identifier.
  if (auto a = anniversaryWithIdentifier(identifier)) removeAnniversary(a);
}

void THAnniversaryDataBase::removeAnniversary(const std::shared_ptr<THAnniversaryData>& anniversary) {
  if (anniversary) SNSCoreData::sharedCoreData()->deleteObject(anniversary);
}

void THAnniversaryDataBase::removeExtendData(const std::shared_ptr<THAnniversaryLoveExtendData>& extend) {
  if (extend) SNSCoreData::sharedCoreData()->deleteObject(extend);
}

void THAnniversaryDataBase::removeReminder(const std::shared_ptr<THAnniversaryReminderData>& reminder) {
  if (!reminder) return;
  // The reminder is taken out of its owner's set before its row is deleted, as
  // THAnniversaryData::removeReminders does.
  if (auto owner = reminder->anniversary()) owner->removeRemindersObject(reminder);
  SNSCoreData::sharedCoreData()->deleteObject(reminder);
}

void THAnniversaryDataBase::removeAllAnniversary() {
  if (auto all = allAnniversary()) {
    // Each deletion goes through removeAnniversary, so the cascade rule also removes every
    // reminder. A failed fetch deletes nothing.
    for (const auto& a : *all) removeAnniversary(a);
  }
}

void THAnniversaryDataBase::removeAllExtendAnns() {
  if (auto all = allExtendAnns()) {
    for (const auto& e : *all) removeExtendData(e);
  }
}

THAnniversaryDataBase::Anniversaries THAnniversaryDataBase::allShowAnniversary() {
  // The rows are fetched in ascending index order, and the filters below keep that order.
  auto all = anniversaryDataBaseFetch<THAnniversaryData>(THAnniversaryData::kEntityName, nullptr, "index");
  if (!all) return {};
  const bool anyDate = std::any_of(all->begin(), all->end(), [](const auto& a) { return a->date().has_value(); });
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  const bool festivalsOn = home && home->festivalRemindEnable;
  Anniversaries out;
  // With no dated record and the festival switch off, or no home info at all, only love and
  // birthday records are listed, undated ones included.
  if (!anyDate && !festivalsOn) {
    for (const auto& a : *all) {
      if (a->type() == kTHAnniversaryLove || a->type() == kTHAnniversaryBirthday) out.push_back(a);
    }
    return out;
  }
  // Otherwise only dated records are listed, and if any love-milestone record exists the plain
  // love record is dropped. For example, dated types [1, 7, 4] give [7, 4].
  const bool hasMilestone =
      std::any_of(all->begin(), all->end(), [](const auto& a) { return a->type() == kTHAnniversaryLoveMilestone; });
  for (const auto& a : *all) {
    if (!a->date()) continue;
    if (hasMilestone && a->type() == kTHAnniversaryLove) continue;
    out.push_back(a);
  }
  return out;
}

std::optional<THAnniversaryDataBase::Anniversaries> THAnniversaryDataBase::loveAnniversary() {
  return anniversaryDataBaseFetch<THAnniversaryData>(
      THAnniversaryData::kEntityName, anniversaryDataBaseKind("anniversaryType", kTHAnniversaryLove), nullptr);
}

std::optional<THAnniversaryDataBase::Anniversaries> THAnniversaryDataBase::extendLoveAnniversary() {
  return anniversaryDataBaseFetch<THAnniversaryData>(
      THAnniversaryData::kEntityName, anniversaryDataBaseKind("anniversaryType", kTHAnniversaryLoveMilestone), "date");
}

std::optional<THAnniversaryDataBase::Anniversaries> THAnniversaryDataBase::allAnniversaryExceptFestival() {
  // Everything except festivals, in ascending anniversaryId order.
  return anniversaryDataBaseFetch<THAnniversaryData>(
      THAnniversaryData::kEntityName,
      Predicate::compare("anniversaryType", Predicate::Operator::NotEqualTo, Value(int32_t{kTHAnniversaryFestival})),
      "anniversaryId");
}

std::optional<THAnniversaryDataBase::Anniversaries> THAnniversaryDataBase::allFestivalAnniversary() {
  return anniversaryDataBaseFetch<THAnniversaryData>(
      THAnniversaryData::kEntityName, anniversaryDataBaseKind("anniversaryType", kTHAnniversaryFestival), nullptr);
}

std::optional<THAnniversaryDataBase::Extends> THAnniversaryDataBase::allExtendAnns() {
  return anniversaryDataBaseFetch<THAnniversaryLoveExtendData>(THAnniversaryLoveExtendData::kEntityName, nullptr,
                                                               "numDays");
}

std::optional<THAnniversaryDataBase::Extends> THAnniversaryDataBase::allExtendLoveAnns() {
  // Sorted by ascending numDays. The detail screen's getNextExtendLoveDay depends on this order
  // when it takes the first record at or beyond a day count.
  return anniversaryDataBaseFetch<THAnniversaryLoveExtendData>(
      THAnniversaryLoveExtendData::kEntityName, anniversaryDataBaseKind("type", kTHAnniversaryMilestoneRecord),
      "numDays");
}

std::optional<THAnniversaryDataBase::Extends> THAnniversaryDataBase::allExtendSystemAnns() {
  // The In predicate matches either kind. Sorting by type puts wedding records (5) before
  // recommended ones (6).
  return anniversaryDataBaseFetch<THAnniversaryLoveExtendData>(
      THAnniversaryLoveExtendData::kEntityName,
      Predicate::compare("type", Predicate::Operator::In,
                         Value(std::vector<Value>{Value(int32_t{kTHAnniversaryRecommended}),
                                                  Value(int32_t{kTHAnniversaryWedding})})),
      "type");
}

// None of the other methods save, so their creates and deletes reach the store only through this
// call.
void THAnniversaryDataBase::save() { SNSCoreData::sharedCoreData()->save(); }
