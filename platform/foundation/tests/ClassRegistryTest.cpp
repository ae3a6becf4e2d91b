/*
 * Tests a registry that makes objects of a base type by name, keeping entries apart by their
 * constructor argument types. One name can be bound to a type, a constructor signature or a
 * factory lambda, then replaced and removed.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"

using namespace platform;

namespace {
struct Screen {
  virtual ~Screen() = default;
  virtual std::string title() const = 0;
};
struct HomeScreen : Screen {
  std::string title() const override { return "home"; }
};
struct TitledScreen : Screen {
  explicit TitledScreen(std::string t) : t_(std::move(t)) {}
  std::string title() const override { return t_; }
  std::string t_;
};
}  // namespace

TEST(ClassRegistry, MakesClassesByNameAndSignature) {
  ClassRegistry registry;
  // A registration without argument types uses the default constructor; with std::string it binds
  // TitledScreen's one-argument constructor.
  registry.registerType<Screen, HomeScreen>("home");
  registry.registerType<Screen, TitledScreen, std::string>("titled");
  registry.registerClass<Screen>("lambda", [] { return std::make_shared<TitledScreen>("made"); });

  EXPECT_EQ(registry.create<Screen>("home")->title(), "home");
  EXPECT_EQ(registry.create<Screen>("lambda")->title(), "made");
  EXPECT_EQ((registry.create<Screen, std::string>("titled", "chat")->title()), "chat");
  // Names are looked up per signature: "titled" takes an argument, "home" does not.
  EXPECT_EQ(registry.create<Screen>("titled"), nullptr);
  EXPECT_EQ((registry.create<Screen, std::string>("home", "x")), nullptr);
  EXPECT_EQ(registry.create<Screen>("unknown"), nullptr);
  EXPECT_TRUE(registry.contains<Screen>("home"));
  EXPECT_FALSE((registry.contains<Screen, std::string>("home")));
  // Only names under the no-argument signature are listed, so titled is absent.
  EXPECT_EQ(registry.names<Screen>(), (std::vector<std::string>{"home", "lambda"}));

  // A later registration of the same name replaces the earlier one.
  registry.registerClass<Screen>("home", [] { return std::make_shared<TitledScreen>("new home"); });
  EXPECT_EQ(registry.create<Screen>("home")->title(), "new home");
  // Once unregistered, the name yields nullptr again.
  registry.unregisterClass<Screen>("home");
  EXPECT_EQ(registry.create<Screen>("home"), nullptr);
}
