/*
 * Exercises the default NotificationCenter. Observers register a name and an optional object
 * filter and get a token back; posts call the matching blocks synchronously on the posting thread,
 * in registration order; and dropping the token removes the observer. The tests check name and
 * object matching, the empty name that matches every post, object filters that hold their sender
 * weakly, removal from inside a block or from another thread during a call, and resetForTesting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/NotificationCenter.h"

using namespace platform;

namespace {
// A bare ValueObject used only as a sender identity for object filters.
struct Sender : ValueObject {
  std::string className() const override { return "Sender"; }
};
}  // namespace

TEST(NotificationCenter, DeliversByNameAndObjectInOrderOnThePostingThread) {
  auto& center = NotificationCenter::defaultCenter();
  auto senderA = std::make_shared<Sender>();
  auto senderB = std::make_shared<Sender>();
  Value a(std::static_pointer_cast<ValueObject>(senderA));
  Value b(std::static_pointer_cast<ValueObject>(senderB));
  std::vector<std::string> seen;

  // A null Value as the object filter matches any sender.
  auto any = center.addObserverForName("__THMessageStateChangedNotification", Value(), [&](const Notification& n) {
    seen.push_back("any:" + n.userInfo["k"].string());
  });
  auto onlyA = center.addObserverForName("__THMessageStateChangedNotification", a, [&](const Notification& n) {
    seen.push_back("a:" + n.userInfo["k"].string());
  });
  // The empty name matches every post, including the Load post that carries no object.
  auto allNames =
      center.addObserverForName("", Value(), [&](const Notification& n) { seen.push_back("all:" + n.name); });
  Value pushFlag = Value::emptyDictionary();
  pushFlag.set("IsPushRequest", "1");
  // This filter is a dictionary Value, not an object. It matches the post carrying an equal
  // dictionary but not the bare Load post.
  auto byValue = center.addObserverForName("Load", pushFlag, [&](const Notification&) { seen.push_back("value"); });

  Value info = Value::emptyDictionary();
  info.set("k", "1");
  center.postNotificationName("__THMessageStateChangedNotification", a, info);
  info.set("k", "2");
  center.postNotificationName("__THMessageStateChangedNotification", b, info);
  center.postNotificationName("Load", pushFlag);
  center.postNotificationName("Load");
  // For each post, the matching observers run in registration order; the bare Load post reaches
  // only the all-names observer.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"any:1", "a:1", "all:__THMessageStateChangedNotification", "any:2",
                                      "all:__THMessageStateChangedNotification", "all:Load", "value", "all:Load"}));

  // Delivery happens on the posting thread.
  std::thread::id deliveredOn;
  auto threadCheck =
      center.addObserverForName("T", Value(), [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread poster([&] { center.postNotificationName("T"); });
  std::thread::id posterId = poster.get_id();
  poster.join();
  EXPECT_EQ(deliveredOn, posterId);

  // An observer filtering by a sender does not keep it alive, and stops matching when it is gone.
  seen.clear();
  // Both the shared_ptr and the Value copy are dropped, so no strong reference to senderA remains,
  // and onlyA must no longer match.
  senderA.reset();
  a = Value();
  center.postNotificationName("__THMessageStateChangedNotification", b, info);
  EXPECT_EQ(seen, (std::vector<std::string>{"any:2", "all:__THMessageStateChangedNotification"}));
}

TEST(NotificationCenter, DestroyingTheTokenRemovesTheObserver) {
  auto& center = NotificationCenter::defaultCenter();
  int calls = 0;
  auto token = center.addObserverForName("N", Value(), [&](const Notification&) { ++calls; });
  center.postNotificationName("N");
  // observerCount counts live observers; the count of 1 relies on the previous test's tokens
  // having been destroyed when it ended.
  EXPECT_EQ(center.observerCount(), 1u);
  token.reset();
  center.postNotificationName("N");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0u);

  // An observer may remove itself, and one that a block removes is not called afterwards.
  NotificationCenter::ObserverToken self, later;
  std::vector<std::string> order;
  // The block resets its own token and later's, so neither the rest of the first post nor the
  // second post may call later or itself again.
  self = center.addObserverForName("N", Value(), [&](const Notification&) {
    order.push_back("self");
    self.reset();
    later.reset();
  });
  later = center.addObserverForName("N", Value(), [&](const Notification&) { order.push_back("later"); });
  center.postNotificationName("N");
  center.postNotificationName("N");
  EXPECT_EQ(order, (std::vector<std::string>{"self"}));

  // A token destroyed while its block runs on another thread waits for that call.
  std::atomic<bool> inside{false}, release{false}, finished{false};
  auto slow = center.addObserverForName("slow", Value(), [&](const Notification&) {
    inside = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread poster([&] { center.postNotificationName("slow"); });
  while (!inside) std::this_thread::yield();
  // reset runs on another thread while the block is still spinning. finished being true after join
  // shows that removal waited for the in-flight call.
  std::thread remover([&] { slow.reset(); });
  release = true;
  remover.join();
  EXPECT_TRUE(finished);
  poster.join();

  // A reset center forgets its observers; their tokens stay harmless.
  auto stale = center.addObserverForName("N", Value(), [&](const Notification&) { ++calls; });
  // resetForTesting drops the observers while the token stale still exists; calls stays 1, and
  // resetting stale afterwards must do nothing.
  NotificationCenter::resetForTesting();
  center.postNotificationName("N");
  EXPECT_EQ(calls, 1);
  stale.reset();
}
