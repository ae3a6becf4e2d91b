/*
 * Shared helpers for the love-record tests. installStore resets the shared core-data store and
 * opens a fresh one, and logInCouple sets the account source and the home data model. The makers
 * build stored records, their images and dictionaries shaped like server replies. storedRecord and
 * addImage create objects through db() and never save, so installStore must run first and each
 * caller saves with db().save() when it wants the objects stored.
 */
#pragma once
// The love-record tests' store: the couple's store file of 10001 and 10002 with the love-record
// entities, 10001 logged in, and small makers of stored records and reply entries.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/loverecords/THLoveRecordsModule.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

namespace lovetest {

// The shared store is reset before the module registers its entities, and the model name is set
// before the file name is opened. The ASSERT_ macros return only from this void helper, so a
// caller learns of a failure through the test's fatal-failure state, not through a return value.
inline void installStore() {
  SNSCoreData::resetForTesting();
  THLoveRecordsModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
  ASSERT_NE(SNSCoreData::sharedCoreData()->context(), nullptr);
}

// 10001 logged in, paired with `partner`.
inline void logInCouple(const std::string& partner = "10002") {
  // The account source always reports 10001 as logged in, whatever partner is passed. The partner
  // changes only the pair info and the house key: partner "10009" gives houseKey "10001_10009".
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  auto home = std::make_shared<THHomeInfo>();
  home->userInfo = std::make_shared<THUserInfo>();
  home->userInfo->setUin("10001");
  home->pairInfo = std::make_shared<THUserInfo>();
  home->pairInfo->setUin(partner);
  home->houseKey = "10001_" + partner;
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
}

// Dereferences the shared database without a check, so installStore must have run before any
// helper below that calls it.
inline THLoveRecordDataBase& db() {
  return *THLoveRecordDataBase::sharedDataBase();
}

// A stored record at `seconds`; with a server id it counts as synced.
inline std::shared_ptr<THLoveRecord> storedRecord(double seconds, const std::string& id = "",
                                                  const std::string& localId = "", const std::string& text = "r") {
  auto r = db().newLoveRecord();
  r->setDate(platform::Date(seconds));
  r->setContentInfo(text);
  // Only a non-empty server id marks the record as synced (ifSync 1). An empty id leaves it a
  // local record with no recordID.
  if (!id.empty()) {
    r->setRecordID(id);
    r->setIfSync(1);
  }
  // The local id is set only when given, and it is what a submit result's "LocalID" matches.
  if (!localId.empty()) r->setLocalId(localId);
  return r;
}

// Adds a photo-type image at `index`. An empty url or local path leaves that field unset, so an
// image with only a local path has no uploaded address.
inline std::shared_ptr<THRecordImageInfoData> addImage(const std::shared_ptr<THLoveRecord>& r, int64_t index,
                                                       const std::string& url = "", const std::string& local = "") {
  auto image = db().newImageInfo();
  image->setImageIndex(index);
  image->setImageType(THRecordImageInfoData::kImageTypePhoto);
  if (!url.empty()) image->setImageUrl(url);
  if (!local.empty()) image->setImageLocalUrl(local);
  r->addContentImagesObject(image);
  return image;
}

// One record dictionary as the server writes it.
inline platform::Value entry(const std::string& id, double time, const std::string& content = "c",
                             std::optional<std::string> localid = std::nullopt, const std::string& richval = "") {
  // The author uin is fixed at "10002", com_total at 0 and priv at 3. "localid" and "richval" are
  // added only when given, so otherwise the keys are absent rather than empty.
  platform::Value e = platform::Value::emptyDictionary();
  e.set("id", id);
  e.set("time", time);
  e.set("content", content);
  e.set("uin", "10002");
  e.set("nick", "小红");
  e.set("com_total", 0);
  e.set("priv", 3);
  if (localid) e.set("localid", *localid);
  if (!richval.empty()) e.set("richval", richval);
  return e;
}

// Copies the items into a fresh array in the order given.
inline platform::Value list(std::initializer_list<platform::Value> items) {
  platform::Value a = platform::Value::emptyArray();
  for (const auto& i : items) a.push(i);
  return a;
}

// Text that does not parse gives a default-constructed Value instead of an error, so callers get a
// value whatever the input.
inline platform::Value json(const std::string& text) {
  return platform::Json::parse(text).value_or(platform::Value());
}

}  // namespace lovetest
