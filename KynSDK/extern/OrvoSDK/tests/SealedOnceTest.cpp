// The memory of sealed answers taken, as the app's processes share it: each run of the app, and
// each process of the app running beside another one with the same library folder, refuses the
// sealed bytes any of them took. Every other process here is this test program, started again for
// one take with the library folder of the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Util/OrvoSealedOnce.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/ChildTest.h"

namespace {

using Kind = OrvoSealedOnce::Kind;

constexpr const char* kRootVar = "TWYN_ORVO_SEALED_ROOT";
constexpr const char* kBytesVar = "TWYN_ORVO_SEALED_BYTES";
constexpr const char* kKindVar = "TWYN_ORVO_SEALED_KIND";
constexpr const char* kOutVar = "TWYN_ORVO_SEALED_OUT";

// One take in a process of its own.
TEST(OrvoSealedOnceChild, DISABLED_OneTake) {
  const char* root = std::getenv(kRootVar);
  const char* bytes = std::getenv(kBytesVar);
  const char* kind = std::getenv(kKindVar);
  const char* out = std::getenv(kOutVar);
  ASSERT_TRUE(root && bytes && kind && out);
  ASSERT_TRUE(platform::Sandbox::setRoot(root));
  const bool taken = OrvoSealedOnce::take(std::string(kind) == "tickets" ? Kind::TicketList : Kind::TransferPayload,
                                          platform::dataFromString(bytes));
  std::ofstream(out) << (taken ? "taken" : "refused");
}

const char* kindName(Kind kind) {
  return kind == Kind::TicketList ? "tickets" : "transfer";
}

// Offers the bytes in another process of the app, with this test's library folder: "taken" or
// "refused".
std::string takeInAnotherProcess(Kind kind, const std::string& bytes) {
  const std::string out = platform::Sandbox::root() + "/tmp/sealed-once-child.txt";
  std::remove(out.c_str());
  platform::testing::ChildTest child(
      "OrvoSealedOnceChild.DISABLED_OneTake",
      {std::string(kRootVar) + "=" + platform::Sandbox::root(), std::string(kBytesVar) + "=" + bytes,
       std::string(kKindVar) + "=" + kindName(kind), std::string(kOutVar) + "=" + out});
  if (!child.started()) return "not started";
  if (!platform::testing::ChildTest::passed(child.wait())) return "failed";
  std::string word;
  std::ifstream(out) >> word;
  return word;
}

// Two processes of the app with one library folder (each read the store before the other's take):
// neither's store loses what the other took, so a later run refuses the sealed bytes of both.
TEST(OrvoSealedOnceStore, ProcessesSharingTheLibraryFolderRefuseWhatAnyOfThemTook) {
  for (Kind kind : {Kind::TicketList, Kind::TransferPayload}) {
    SCOPED_TRACE(kindName(kind));
    const std::string tag = kindName(kind);
    // This process reads the store (and takes a block of its own).
    ASSERT_TRUE(OrvoSealedOnce::take(kind, platform::dataFromString(tag + " this process's first")));
    // The other process takes a reply.
    ASSERT_EQ(takeInAnotherProcess(kind, tag + " the other process's reply"), "taken");
    // This process takes one after it, and refuses what the other took.
    ASSERT_TRUE(OrvoSealedOnce::take(kind, platform::dataFromString(tag + " this process's second")));
    EXPECT_FALSE(OrvoSealedOnce::take(kind, platform::dataFromString(tag + " the other process's reply")));

    // A later run refuses every one of them, and takes new bytes.
    for (const char* bytes : {" this process's first", " the other process's reply", " this process's second"}) {
      EXPECT_EQ(takeInAnotherProcess(kind, tag + bytes), "refused") << bytes;
    }
    EXPECT_EQ(takeInAnotherProcess(kind, tag + " a new reply"), "taken");
  }
}

// A store that is not one (cut short, grown past the bound, not there at all) is not read: the
// process goes on with what it takes from then on, and stores it for the next run.
TEST(OrvoSealedOnceStore, AStoreThatIsNoneIsReplacedByTheTakesThatFollow) {
  struct Case {
    const char* name;
    std::optional<platform::Data> stored;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"cut inside a digest", platform::Data(OrvoSealedOnce::kDigestLength * 3 + 5, 0x5a)},
      {"past the bound", platform::Data(OrvoSealedOnce::kDigestLength * (OrvoSealedOnce::kRemembered + 1), 0x5a)},
      {"empty", platform::Data()},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrvoSealedOnce::forgetInMemoryForTesting();
    const std::string path = OrvoSealedOnce::storePath(Kind::TransferPayload);
    std::remove(path.c_str());
    if (c.stored) {
      ASSERT_TRUE(platform::FileManager::writeAtomically(path, *c.stored, nullptr));
    }
    const std::string bytes = "after a store that is none " + std::to_string(++round);
    EXPECT_TRUE(OrvoSealedOnce::take(Kind::TransferPayload, platform::dataFromString(bytes)));
    EXPECT_EQ(takeInAnotherProcess(Kind::TransferPayload, bytes), "refused");
    auto store = platform::FileManager::contentsAtPath(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(OrvoSealedOnce::digestsOfStore(*store).has_value());
  }
}

}  // namespace
