#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/SafeSingleItemWrapper.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FailingSecureItemStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecureItemStore.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/Gate.h"

namespace {

using platform::Data;
constexpr const char* kAccount = SafeSingleItemWrapper::kSecAttrAccount;
constexpr const char* kValue = SafeSingleItemWrapper::kSecValueData;

const Data kTgtgt = platform::dataFromString("TGTGT-KEY-0123456789");
const Data kKsid = platform::dataFromString("KSID-abcdef");

struct SafeStoreCapturingSink : OrvoErrorLogSink {
  int32_t writeLog(const std::string& line) override {
    lines.push_back(line);
    return 0;
  }
  uint32_t uin_() const override { return 0; }
  std::vector<std::string> lines;
};

// The keychain of the tests below: records the thread of every write and removal, and can keep the
// next write inside the store (a slow keychain) until the test lets it go. A write made on the
// thread that asked for the hold is told but never kept: it would wait for that thread itself.
class WatchedSecureItemStore : public platform::FailingSecureItemStore {
 public:
  Status write(const std::string& identifier, const platform::SecureItem& item) override {
    std::shared_ptr<std::promise<void>> reached;
    std::function<void()> wait;
    {
      std::lock_guard lock(mutex_);
      threads_.push_back(std::this_thread::get_id());
      reached = std::exchange(reached_, nullptr);
      if (std::this_thread::get_id() != holder_) wait = std::exchange(wait_, nullptr);
    }
    if (reached) reached->set_value();
    if (wait) wait();
    return FailingSecureItemStore::write(identifier, item);
  }
  Status remove(const std::string& identifier) override {
    {
      std::lock_guard lock(mutex_);
      threads_.push_back(std::this_thread::get_id());
    }
    return FailingSecureItemStore::remove(identifier);
  }

  // The next write is told to the future it answers, then waits for the gate.
  std::future<void> holdNextWrite(const platform::testing::Gate& gate) {
    std::lock_guard lock(mutex_);
    holder_ = std::this_thread::get_id();
    reached_ = std::make_shared<std::promise<void>>();
    wait_ = gate.waiter();
    return reached_->get_future();
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::thread::id> threads_;
  std::shared_ptr<std::promise<void>> reached_;
  std::function<void()> wait_;
  std::thread::id holder_;
};

// Keeps the stores' writer busy until the gate opens: nothing asked meanwhile is made.
void holdWriter(const platform::testing::Gate& gate) {
  OrvoStoreWriter::shared().run("test: hold the writer", gate.waiter());
}

class OrvoSafeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SecureItemStore::setShared(keychain);
    OrvoLog::setErrorLogSink(sink);
  }
  // The fallback file's path, once what the store asked to be written is on the disk.
  std::string fallbackPath() const {
    OrvoStoreWriter::shared().waitForWrites();
    return SafeSingleItemWrapper::dataSafeFilePathWithName("Ksid");
  }
  platform::Value fallbackFile() const {
    return platform::PropertyList::readFromFile(fallbackPath()).value_or(platform::Value());
  }

  std::shared_ptr<WatchedSecureItemStore> keychain = std::make_shared<WatchedSecureItemStore>();
  std::shared_ptr<SafeStoreCapturingSink> sink = std::make_shared<SafeStoreCapturingSink>();
};

TEST_F(OrvoSafeStore, KeychainModeStoresBothValuesInOneItem) {
  {
    SafeSingleItemWrapper store("Ksid");
    EXPECT_FALSE(store.isUseFile());
    // Never written: empty values, not none.
    EXPECT_EQ(store.safeObjectForKey(kAccount), Data{});
    EXPECT_EQ(store.safeObjectForKey(kValue), Data{});

    EXPECT_TRUE(store.setSafeObject(kTgtgt, kAccount));
    EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
    OrvoStoreWriter::shared().waitForWrites();
    size_t writes = keychain->writeAttempts();
    EXPECT_FALSE(store.setSafeObject(kTgtgt, kAccount));  // equal
    EXPECT_FALSE(store.setSafeObject(std::nullopt, kValue));
    OrvoStoreWriter::shared().waitForWrites();
    EXPECT_EQ(keychain->writeAttempts(), writes);
  }
  OrvoStoreWriter::shared().waitForWrites();
  auto item = keychain->read("Ksid");
  EXPECT_EQ(item.item.account, kTgtgt);
  EXPECT_EQ(item.item.value, kKsid);
  EXPECT_FALSE(platform::FileManager::fileExists(fallbackPath()));

  SafeSingleItemWrapper again("Ksid");
  EXPECT_EQ(again.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_EQ(again.safeObjectForKey(kValue), kKsid);
  again.resetSafeKeychainItem();
  EXPECT_EQ(again.safeObjectForKey(kAccount), Data{});
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_EQ(keychain->read("Ksid").status, platform::SecureItemStore::Status::NotFound);
}

TEST_F(OrvoSafeStore, RefusedWriteMovesBothValuesToAPrivateFile) {
  SafeSingleItemWrapper store("Ksid");
  ASSERT_TRUE(store.setSafeObject(kTgtgt, kAccount));
  OrvoStoreWriter::shared().waitForWrites();  // the keychain took this one
  keychain->setRefusesWrites(true);

  EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
  platform::Value file = fallbackFile();
  EXPECT_TRUE(store.isUseFile());
  EXPECT_EQ(file[kAccount].data(), kTgtgt);
  EXPECT_EQ(file[kValue].data(), kKsid);
  EXPECT_EQ(platform::FileManager::attributesOfItem(fallbackPath())->permissions & 0777, 0600u);
  std::string folder = fallbackPath().substr(0, fallbackPath().rfind('/'));
  EXPECT_EQ(platform::FileManager::attributesOfItem(folder)->permissions & 0777, 0700u);

  // File mode for the rest of its life, and at the next creation (the file holds a TGTGT key),
  // without touching the keychain.
  keychain->setRefusesWrites(false);
  EXPECT_FALSE(store.setSafeObject(kKsid, kValue));
  EXPECT_TRUE(store.setSafeObject(platform::dataFromString("KSID-2"), kValue));
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_EQ(keychain->read("Ksid").item, (platform::SecureItem{kTgtgt, {}}));
  size_t reads = keychain->readAttempts();
  size_t writes = keychain->writeAttempts();
  SafeSingleItemWrapper next("Ksid");
  EXPECT_TRUE(next.isUseFile());
  EXPECT_EQ(next.safeObjectForKey(kValue), platform::dataFromString("KSID-2"));
  EXPECT_EQ(next.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_TRUE(next.setSafeObject(platform::dataFromString("KSID-3"), kValue));
  EXPECT_EQ(keychain->readAttempts(), reads);
  EXPECT_EQ(keychain->writeAttempts(), writes);

  // Secrets never reach a log line: only their lengths do.
  for (const auto& line : sink->lines) {
    EXPECT_EQ(line.find("TGTGT-KEY"), std::string::npos) << line;
    EXPECT_EQ(line.find("KSID-"), std::string::npos) << line;
  }
}

TEST_F(OrvoSafeStore, AFallbackFileWithoutTgtgtKeyIsDroppedAtTheNextCreation) {
  keychain->setRefusesWrites(true);
  {
    SafeSingleItemWrapper store("Ksid");
    EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
    EXPECT_FALSE(fallbackFile().contains(kAccount));
    EXPECT_TRUE(store.isUseFile());
  }
  keychain->setRefusesWrites(false);
  SafeSingleItemWrapper next("Ksid");
  EXPECT_FALSE(next.isUseFile());
  EXPECT_FALSE(platform::FileManager::fileExists(fallbackPath()));

  // A file that does not parse goes the same way.
  ASSERT_TRUE(platform::FileManager::writeAtomically(fallbackPath(), platform::dataFromString("junk")));
  SafeSingleItemWrapper damaged("Ksid");
  EXPECT_FALSE(damaged.isUseFile());
  EXPECT_FALSE(platform::FileManager::fileExists(fallbackPath()));
}

TEST_F(OrvoSafeStore, ResetInFileModeKeepsValuesUntilTheNextCreation) {
  keychain->setRefusesWrites(true);
  SafeSingleItemWrapper store("Ksid");
  ASSERT_TRUE(store.setSafeObject(kTgtgt, kAccount));
  ASSERT_TRUE(platform::FileManager::fileExists(fallbackPath()));  // the refusal is learnt
  store.resetSafeKeychainItem();
  EXPECT_FALSE(platform::FileManager::fileExists(fallbackPath()));
  EXPECT_EQ(store.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_EQ(store.safeObjectForKey(kValue), std::nullopt);

  keychain->setRefusesWrites(false);
  SafeSingleItemWrapper next("Ksid");
  EXPECT_FALSE(next.isUseFile());
}

TEST_F(OrvoSafeStore, AFailedReadAnswersNoValue) {
  keychain->write("Ksid", {kTgtgt, kKsid});
  keychain->setFailsReads(true);
  SafeSingleItemWrapper store("Ksid");
  EXPECT_FALSE(store.isUseFile());
  EXPECT_EQ(store.safeObjectForKey(kValue), std::nullopt);
  EXPECT_EQ(store.safeObjectForKey(kAccount), std::nullopt);
  // An item that cannot be loaded cannot be rewritten whole either: the value goes to the file.
  EXPECT_TRUE(store.setSafeObject(platform::dataFromString("KSID-3"), kValue));
  EXPECT_TRUE(store.isUseFile());
  EXPECT_EQ(keychain->read("Ksid").status, platform::SecureItemStore::Status::Failed);

  // Once the item reads again, a store in keychain mode sees it.
  keychain->setFailsReads(false);
  platform::FileManager::removeItem(fallbackPath());
  SafeSingleItemWrapper recovered("Ksid");
  EXPECT_EQ(recovered.safeObjectForKey(kValue), kKsid);
}

// A login sets the secrets on the main thread: the keychain is written later by the stores'
// writer, never on the thread that set them, which reads them back at once; a new wrapper reads
// them. A reset asked after a write that still waits leaves no item behind it.
TEST_F(OrvoSafeStore, TheItemIsWrittenOffTheCallingThreadInTheOrderAsked) {
  {
    SafeSingleItemWrapper store("Ksid");
    platform::testing::Gate gate;
    holdWriter(gate);
    EXPECT_TRUE(store.setSafeObject(kTgtgt, kAccount));
    EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
    EXPECT_EQ(store.safeObjectForKey(kAccount), kTgtgt);
    EXPECT_EQ(store.safeObjectForKey(kValue), kKsid);
    EXPECT_EQ(keychain->writeAttempts(), 0u) << "the setter wrote the keychain itself";
    gate.open();
  }
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_EQ(keychain->read("Ksid").item, (platform::SecureItem{kTgtgt, kKsid}));

  {
    SafeSingleItemWrapper store("Ksid");
    EXPECT_EQ(store.safeObjectForKey(kAccount), kTgtgt);
    platform::testing::Gate gate;
    holdWriter(gate);
    EXPECT_TRUE(store.setSafeObject(platform::dataFromString("TGTGT-2"), kAccount));
    store.resetSafeKeychainItem();
    EXPECT_EQ(store.safeObjectForKey(kAccount), Data{});
    EXPECT_EQ(store.safeObjectForKey(kValue), Data{});
    gate.open();
  }
  OrvoStoreWriter::shared().waitForWrites();
  EXPECT_EQ(keychain->read("Ksid").status, platform::SecureItemStore::Status::NotFound);
  SafeSingleItemWrapper next("Ksid");
  EXPECT_EQ(next.safeObjectForKey(kAccount), Data{});
  ASSERT_FALSE(keychain->threads().empty());
  for (auto thread : keychain->threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

// The keychain refuses a write after the setter has returned, and the wrapper sets another value
// while that write is still inside the keychain: both values the item holds, the one loaded from
// the keychain and the ones set, end in the fallback file, the later write going there without
// trying the keychain; the wrapper then keeps to the file, and so does the next one.
TEST_F(OrvoSafeStore, ARefusalLearntLaterStillLandsBothValuesInTheFile) {
  keychain->write("Ksid", {kTgtgt, {}});
  const Data ksid2 = platform::dataFromString("KSID-2");
  SafeSingleItemWrapper store("Ksid");
  const size_t writesBefore = keychain->writeAttempts();
  {
    platform::testing::Gate gate;
    auto reached = keychain->holdNextWrite(gate);
    EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
    reached.wait();
    keychain->setRefusesWrites(true);
    EXPECT_FALSE(store.isUseFile());  // not known yet
    EXPECT_TRUE(store.setSafeObject(ksid2, kValue));
    EXPECT_EQ(store.safeObjectForKey(kValue), ksid2);
  }
  platform::Value file = fallbackFile();
  EXPECT_EQ(file[kAccount].data(), kTgtgt);
  EXPECT_EQ(file[kValue].data(), ksid2);
  EXPECT_EQ(keychain->writeAttempts(), writesBefore + 1);
  EXPECT_EQ(platform::FileManager::attributesOfItem(fallbackPath())->permissions & 0777, 0600u);

  EXPECT_TRUE(store.isUseFile());
  EXPECT_EQ(store.safeObjectForKey(kAccount), kTgtgt);
  keychain->setRefusesWrites(false);
  EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
  EXPECT_EQ(fallbackFile()[kValue].data(), kKsid);
  EXPECT_EQ(keychain->writeAttempts(), writesBefore + 1);
  EXPECT_EQ(keychain->read("Ksid").item, (platform::SecureItem{kTgtgt, {}}));

  SafeSingleItemWrapper next("Ksid");
  EXPECT_TRUE(next.isUseFile());
  EXPECT_EQ(next.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_EQ(next.safeObjectForKey(kValue), kKsid);
}

constexpr const char* kExitHomeVar = "TWYN_ORVO_SAFE_STORE_HOME";

// The child: sets both values in the keychain of the given home and leaves at once, as a run does.
TEST(OrvoSafeStoreChild, DISABLED_SetThenLeave) {
  const char* home = std::getenv(kExitHomeVar);
  ASSERT_TRUE(home);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  SafeSingleItemWrapper store("Ksid");
  ASSERT_TRUE(store.setSafeObject(kTgtgt, kAccount));
  ASSERT_TRUE(store.setSafeObject(kKsid, kValue));
  std::exit(0);
}

TEST(OrvoSafeStoreAcrossRuns, ValuesSetRightBeforeTheProcessLeavesAreReadInTheNextRun) {
  const std::string home = platform::Sandbox::root();
  platform::testing::ChildTest child("OrvoSafeStoreChild.DISABLED_SetThenLeave",
                                     {std::string(kExitHomeVar) + "=" + home});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(platform::testing::ChildTest::passed(child.wait()));
  SafeSingleItemWrapper store("Ksid");
  EXPECT_FALSE(store.isUseFile());
  EXPECT_EQ(store.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_EQ(store.safeObjectForKey(kValue), kKsid);
}

}  // namespace
