// The least home screen: the couple's nicknames (cut as every screen cuts them) and the unread
// counters, following each new main page and each change of the counters.

#include <gtest/gtest.h>

#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THHomeViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UITester.h"

namespace {

TEST(HomeScreenTest, NicknamesAreCutAtSixCharacters) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"阿远", "阿远"},
      {"一二三四五六", "一二三四五六"},
      {"一二三四五六七", "一二三四五六..."},
      {"abcdefg", "abcdef..."},
  };
  for (const auto& [nickname, shown] : rows) EXPECT_EQ(THHomeViewController::shownNickname(nickname), shown);
}

TEST(HomeScreenTest, ShowsTheCoupleAndFollowsTheMainPage) {
  platform::UITester tester;
  auto home = std::make_shared<THHomeViewController>();
  tester.setRootViewController(home);
  auto info = std::make_shared<THHomeInfo>();
  info->userInfo = std::make_shared<THUserInfo>();
  info->userInfo->setNickname("阿远");
  info->pairInfo = std::make_shared<THUserInfo>();
  info->pairInfo->setNickname("小葵和她的猫咪们");
  info->unreadMessageNum = 2;
  THDataCenter::defaultDataCenter()->saveDataModel(info, THDataCenter::kHomeDataModelKey);
  platform::NotificationCenter::defaultCenter().postNotificationName(THHomeInfoService::kUpdateNotification);
  tester.pump();
  EXPECT_NE(tester.findByText("阿远 & 小葵和她的猫..."), nullptr) << tester.dump();
  EXPECT_NE(tester.findByText("2 条新消息 · 0 条新动态"), nullptr) << tester.dump();

  // A chat push changed the counters: the unread line is read again.
  info->unreadMessageNum = 5;
  info->unreadSharedFeedsNum = 1;
  platform::NotificationCenter::defaultCenter().postNotificationName(THHomeViewController::kUnreadChangedNotification);
  tester.pump();
  EXPECT_NE(tester.findByText("5 条新消息 · 1 条新动态"), nullptr) << tester.dump();
}

}  // namespace
