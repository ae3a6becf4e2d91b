// The friend picker and its store against the devserver: the store of the signed-in account alone
// (named by its decimal number only), groups rebuilt from the server's items, failures that keep
// what shows, search, an open friend screen following a rebuilt store, choosing a friend, leaving,
// the bound on the items of one answer, and store queries with the group name bound.

#include "app/shell/tests/PairingTestSupport.h"

#include <filesystem>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/shell/pairing/SNSLumoFriendsGroupViewController.h"
#include "app/shell/pairing/THInviteViewController.h"
#include "app/shell/pairing/THLumoFriendSelectViewController.h"
#include "platform/foundation/Sandbox.h"

namespace {

using platform::Value;

Value friendItem(Value fuin, std::optional<std::string> group, std::string nick) {
  Value item = Value::emptyDictionary();
  if (!fuin.isNull()) item.set("fuin", fuin);
  if (group) item.set("group", *group);
  item.set("nick", nick);
  return item;
}

Value friendAnswer(std::vector<Value> items) {
  Value list = Value::emptyArray();
  for (auto& i : items) list.push(i);
  Value answer = Value::emptyDictionary();
  answer.set("code", 0);
  answer.set("item", list);
  return answer;
}

std::vector<std::string> friendUins(const std::vector<std::shared_ptr<THLumoFriend>>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f->uin().value_or("(nil)"));
  return out;
}

class PairingFriendPickerTest : public pairingtest::PairingLoopbackTest {
 protected:
  void SetUp() override {
    PairingLoopbackTest::SetUp();
    backend->setHandler("twyn_lumofriends_list", [this](const CgiRequest&, CgiCoupleWorld&) {
      std::lock_guard lock(mutex);
      CgiReply reply;
      reply.json = answer;
      return reply;
    });
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump(1);
  }
  void setAnswer(Value v) {
    std::lock_guard lock(mutex);
    answer = std::move(v);
  }
  // Opens the picker from the invitation screen and waits for the server's answer.
  std::shared_ptr<SNSLumoFriendsGroupViewController> openPicker() {
    const size_t before = backend->requestCount("twyn_lumofriends_list");
    current<THInviteViewController>()->clickSelectLumoFriendBtn();
    tester->pump(1);
    auto picker = current<SNSLumoFriendsGroupViewController>();
    EXPECT_NE(picker, nullptr);
    EXPECT_TRUE(waitFor([&] { return backend->requestCount("twyn_lumofriends_list") > before; }));
    tester->pump(0.5);
    return picker;
  }
  std::vector<std::string> groupNames(const SNSLumoFriendsGroupViewController& picker) {
    std::vector<std::string> out;
    for (const auto& g : picker.groupList()) out.push_back(g->name().value_or("(nil)") + "@" + std::to_string(g->insertId()));
    return out;
  }

  std::mutex mutex;
  Value answer = friendAnswer({friendItem(Value(int64_t{10002}), "同学", "小葵"),
                               friendItem(Value("10003"), std::nullopt, "无组"),
                               friendItem(Value(), "家人", "无号"),
                               friendItem(Value(int64_t{10004}), "同学", "阿宁")});
};

TEST_F(PairingFriendPickerTest, GroupsFromTheAnswerInTheAccountsOwnStore) {
  THLumoFriendDataBase::registerModel();  // a second registration adds nothing
  auto picker = openPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitFor([&] { return picker->groupList().size() == 2; }));
  EXPECT_TRUE(picker->storeReady());
  EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), "Twynhome_10001.sqlite");
  // Groups in the order of their first friend; a skipped item still counts for the positions;
  // an item without a number gives "0".
  EXPECT_EQ(groupNames(*picker), (std::vector<std::string>{"同学@1", "家人@3"}));
  auto classmates = picker->groupList()[0]->friends();
  std::vector<int64_t> positions;
  for (const auto& f : classmates) positions.push_back(f->insertId());
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(friendUins(picker->groupList()[1]->friends()), (std::vector<std::string>{"0"}));
  EXPECT_NE(tester->findByText("同学"), nullptr);
  EXPECT_NE(tester->findByText("家人"), nullptr);

  // Written to the account's own file when saved.
  THLumoFriendDataBase::sharedDataBase().save();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(platform::Sandbox::documentsPath()) /
                                      "Twynhome_10001.sqlite"));

  // Leaving by the back button empties the store.
  ASSERT_TRUE(tester->tapText("返回"));
  tester->pump(1);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
  EXPECT_TRUE(THLumoFriendDataBase::sharedDataBase().getAllGroups().empty());
}

TEST_F(PairingFriendPickerTest, TheStoreIsNamedByTheDecimalAccountNumberOnly) {
  for (const char* uin : {"../10001", "10001/../../x", "10001.sqlite", "", "１０００１"}) {
    SCOPED_TRACE(uin);
    THAccount::setSource({[] { return true; }, [uin] { return std::optional<std::string>(uin); }});
    clearTips();
    const auto before = SNSCoreData::sharedCoreData()->databaseFileName();
    const size_t requests = backend->requestCount("twyn_lumofriends_list");
    current<THInviteViewController>()->clickSelectLumoFriendBtn();
    tester->pump(1);
    auto picker = current<SNSLumoFriendsGroupViewController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->storeReady());
    EXPECT_EQ(SNSCoreData::sharedCoreData()->databaseFileName(), before);
    EXPECT_TRUE(picker->groupList().empty());
    EXPECT_NE(tester->findByText(SNSLumoFriendsGroupViewController::kNoStoreText), nullptr);
    EXPECT_EQ(backend->requestCount("twyn_lumofriends_list"), requests);
    navigator->navigateWithIdentifier("invite", Value());
    tester->pump(1);
  }
  for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::documentsPath())) {
    EXPECT_EQ(entry.path().filename().string().find(".."), std::string::npos);
  }
}

TEST_F(PairingFriendPickerTest, FailedAndEmptyAnswersKeepWhatShows) {
  auto picker = openPicker();
  ASSERT_TRUE(waitFor([&] { return picker->groupList().size() == 2; }));
  // Left without the back button: the groups stay for the next visit.
  navigator->navigateWithIdentifier("invite", Value());
  tester->pump(1);
  Value failed = Value::emptyDictionary();
  failed.set("code", 1005);
  setAnswer(failed);
  picker = openPicker();
  ASSERT_TRUE(waitForText(SNSLumoFriendsGroupViewController::kLoadFailedText));
  EXPECT_EQ(groupNames(*picker), (std::vector<std::string>{"同学@1", "家人@3"}));

  clearTips();
  picker->applyFriendsAnswer(friendAnswer({}));
  EXPECT_EQ(tester->findByText(SNSLumoFriendsGroupViewController::kLoadFailedText), nullptr);
  EXPECT_EQ(picker->groupList().size(), 2u);
  // Groups on show: no empty-list message.
  EXPECT_TRUE(picker->emptyLabel()->isHidden());
}

TEST_F(PairingFriendPickerTest, AnEmptyListSaysThereIsNoFriend) {
  setAnswer(friendAnswer({}));
  auto picker = openPicker();
  // Nothing is said before the list is known; once it answers empty, the screen says so.
  ASSERT_TRUE(waitFor([&] { return !picker->emptyLabel()->isHidden(); }));
  EXPECT_TRUE(picker->groupList().empty());
  EXPECT_NE(tester->findByText(SNSLumoFriendsGroupViewController::kNoFriendsText), nullptr);
  // Friends arrive: the message goes.
  picker->applyFriendsAnswer(friendAnswer({friendItem(Value(int64_t{10005}), "同学", "阿福")}));
  EXPECT_EQ(picker->groupList().size(), 1u);
  EXPECT_TRUE(picker->emptyLabel()->isHidden());
}

TEST_F(PairingFriendPickerTest, SearchAndAnOpenFriendScreenFollowingTheStore) {
  auto picker = openPicker();
  ASSERT_TRUE(waitFor([&] { return picker->groupList().size() == 2; }));
  ASSERT_TRUE(tester->tapText("同学"));
  tester->pump(1);
  auto friends = picker->frendSelectCtrl();
  ASSERT_NE(friends, nullptr);
  EXPECT_EQ(friendUins(friends->friendsList()), (std::vector<std::string>{"10002", "10004"}));
  EXPECT_NE(tester->findByText("小葵"), nullptr);

  struct Case {
    std::string typed;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases{{"阿", {"10004"}}, {"1000", {"10002", "10004"}}, {"10004", {"10004"}},
                                {"葵", {"10002"}}, {"x", {}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tester->enterText(friends->searchField(), c.typed));
    auto found = friendUins(friends->friendsList());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.typed;
  }
  ASSERT_TRUE(tester->enterText(friends->searchField(), "  "));
  EXPECT_EQ(friends->friendsList().size(), 2u);

  // A new answer rebuilds the store under the open screen: it shows the new group's friends, with
  // the search on show, and holds no object of the old store.
  ASSERT_TRUE(tester->enterText(friends->searchField(), "阿"));
  auto oldGroup = friends->group;
  picker->applyFriendsAnswer(friendAnswer({friendItem(Value(int64_t{10005}), "同学", "阿福"),
                                           friendItem(Value(int64_t{10004}), "同学", "阿宁")}));
  EXPECT_NE(friends->group, oldGroup);
  ASSERT_NE(friends->group, nullptr);
  EXPECT_FALSE(friends->group->isDeleted());
  EXPECT_EQ(friends->groupName, "同学");
  auto shown = friendUins(friends->friendsList());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"10004", "10005"}));
  for (const auto& f : friends->friendsList()) EXPECT_FALSE(f->isDeleted());

  // The group disappears: no group, and nothing found.
  picker->applyFriendsAnswer(friendAnswer({friendItem(Value(int64_t{10006}), "家人", "妈妈")}));
  EXPECT_EQ(friends->group, nullptr);
  EXPECT_EQ(friends->groupName, std::nullopt);
  EXPECT_TRUE(friends->friendsList().empty());
  EXPECT_TRUE(friends->searchFriendWithKeyword("").empty());
}

TEST_F(PairingFriendPickerTest, ChoosingAFriendFillsTheInvitation) {
  auto picker = openPicker();
  ASSERT_TRUE(waitFor([&] { return picker->groupList().size() == 2; }));
  ASSERT_TRUE(tester->tapText("同学"));
  tester->pump(1);
  ASSERT_TRUE(tester->tapText("阿宁"));
  tester->pump(1);
  EXPECT_EQ(navigator->currentViewControllerIdentifier(), "invite");
  auto invite = current<THInviteViewController>();
  EXPECT_EQ(invite->mLumoField()->text(), "10004");
  ASSERT_NE(home->pairInfo, nullptr);
  EXPECT_EQ(home->pairInfo->uin(), "10004");
  EXPECT_EQ(home->pairInfo->nickname(), "阿宁");
  EXPECT_TRUE(THLumoFriendDataBase::sharedDataBase().getAllGroups().empty());
  // Nothing is sent yet.
  EXPECT_EQ(backend->requestCount("twyn_pair_invite"), 0u);
}

TEST_F(PairingFriendPickerTest, ItemsOfOneAnswerAreBoundedAndNamesAreBound) {
  auto picker = openPicker();
  std::vector<Value> many;
  for (size_t i = 0; i <= SNSLumoFriendsGroupViewController::kMaxFriendItems; ++i) {
    many.push_back(friendItem(Value(static_cast<int64_t>(20000 + i)), "大组", "n"));
  }
  picker->applyFriendsAnswer(friendAnswer(many));
  ASSERT_EQ(picker->groupList().size(), 1u);
  EXPECT_EQ(picker->groupList()[0]->friends().size(), SNSLumoFriendsGroupViewController::kMaxFriendItems);

  // Group names from the server are values of the query, never part of it.
  const std::string quoted = "B' OR name != '";
  picker->applyFriendsAnswer(friendAnswer({friendItem(Value(int64_t{1}), "A", "a"),
                                           friendItem(Value(int64_t{2}), quoted, "b")}));
  auto& store = THLumoFriendDataBase::sharedDataBase();
  ASSERT_NE(store.groupWithName(quoted), nullptr);
  EXPECT_EQ(store.groupWithName(quoted)->name(), quoted);
  EXPECT_EQ(store.groupWithName("A' OR '1'='1"), nullptr);
  EXPECT_EQ(store.groupWithName("A")->insertId(), 1);
}

}  // namespace
