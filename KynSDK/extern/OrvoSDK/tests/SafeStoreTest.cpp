#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/SafeSingleItemWrapper.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FailingSecureItemStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecureItemStore.h"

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

  std::shared_ptr<platform::FailingSecureItemStore> keychain = std::make_shared<platform::FailingSecureItemStore>();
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
    size_t writes = keychain->writeAttempts();
    EXPECT_FALSE(store.setSafeObject(kTgtgt, kAccount));  // equal
    EXPECT_FALSE(store.setSafeObject(std::nullopt, kValue));
    EXPECT_EQ(keychain->writeAttempts(), writes);
  }
  auto item = keychain->read("Ksid");
  EXPECT_EQ(item.item.account, kTgtgt);
  EXPECT_EQ(item.item.value, kKsid);
  EXPECT_FALSE(platform::FileManager::fileExists(fallbackPath()));

  SafeSingleItemWrapper again("Ksid");
  EXPECT_EQ(again.safeObjectForKey(kAccount), kTgtgt);
  EXPECT_EQ(again.safeObjectForKey(kValue), kKsid);
  again.resetSafeKeychainItem();
  EXPECT_EQ(again.safeObjectForKey(kAccount), Data{});
  EXPECT_EQ(keychain->read("Ksid").status, platform::SecureItemStore::Status::NotFound);
}

TEST_F(OrvoSafeStore, RefusedWriteMovesBothValuesToAPrivateFile) {
  SafeSingleItemWrapper store("Ksid");
  ASSERT_TRUE(store.setSafeObject(kTgtgt, kAccount));
  keychain->setRefusesWrites(true);

  EXPECT_TRUE(store.setSafeObject(kKsid, kValue));
  EXPECT_TRUE(store.isUseFile());
  platform::Value file = fallbackFile();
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
    EXPECT_TRUE(store.isUseFile());
    EXPECT_FALSE(fallbackFile().contains(kAccount));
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

}  // namespace
