/*
 * Snapshots the account, house key and database file name, using empty strings where any is
 * absent, so comparisons are plain string equality.
 */
#include "app/shell/THRequestOwner.h"

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"

THRequestOwner THRequestOwner::current() {
  THRequestOwner owner;
  owner.account = THAccount::uin().value_or("");
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (home && home->houseKey) owner.houseKey = *home->houseKey;
  owner.store = SNSCoreData::sharedCoreData()->databaseFileName().value_or("");
  return owner;
}
