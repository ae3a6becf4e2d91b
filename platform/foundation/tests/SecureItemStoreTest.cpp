/*
 * Tests the item store reached through SecureItemStore::shared(). The default file store keeps one
 * owner-only file per identifier in a 0700 folder under the library path, and the failing double
 * counts attempts and fails on request. The first two tests use the same on-disk folder, so items
 * written by one are still there for the next. The third swaps the shared store and must call
 * resetForTesting so that later code gets the file store back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/FailingSecureItemStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileSecureItemStore.h"
#include "platform/foundation/Sandbox.h"

using namespace platform;

namespace {
// Dereferences the attributes result without a check, so the path must exist; the permissions are
// compared against octal modes such as 0600.
uint32_t modeOf(const std::string& path) {
  return FileManager::attributesOfItem(path)->permissions;
}
}  // namespace

TEST(SecureItemStore, FilesArePrivateAndRoundTrip) {
  auto store = std::dynamic_pointer_cast<FileSecureItemStore>(SecureItemStore::shared());
  ASSERT_TRUE(store);
  // The default shared store is the file store, kept in a Keychain folder under the sandbox's
  // library path.
  EXPECT_EQ(store->folder(), Sandbox::libraryPath() + "/Keychain");
  EXPECT_EQ(modeOf(store->folder()), 0700u);

  // An identifier with no file reads as NotFound, which differs from the Failed result for
  // unreadable files in the next test.
  EXPECT_EQ(store->read("Ksid").status, SecureItemStore::Status::NotFound);
  // The first Data is the account, as the later check on .account shows; the second holds a 0x00
  // byte, so values must survive as raw bytes.
  SecureItem item{Data{1, 2, 3}, Data{0xAA, 0x00, 0xBB}};
  ASSERT_EQ(store->write("Ksid", item), SecureItemStore::Status::Ok);
  // The identifier holds a slash and "..", yet the count below stays at two, so it maps to one
  // file inside the folder rather than a nested path.
  ASSERT_EQ(store->write("账号/../x", SecureItem{Data{9}, Data{}}), SecureItemStore::Status::Ok);
  std::string path = store->pathForIdentifier("Ksid");
  EXPECT_EQ(modeOf(path), 0600u);
  // Exactly two entries, the two items written, shows that writing leaves no temporary or side
  // files behind.
  EXPECT_EQ(FileManager::contentsOfDirectory(store->folder())->size(), 2u);  // no other files

  auto back = store->read("Ksid");
  EXPECT_EQ(back.status, SecureItemStore::Status::Ok);
  EXPECT_EQ(back.item, item);
  EXPECT_EQ(store->read("账号/../x").item.account, Data{9});

  // Replacing keeps one file; a fresh store over the same folder reads it.
  SecureItem replaced{Data{}, Data{7}};
  ASSERT_EQ(store->write("Ksid", replaced), SecureItemStore::Status::Ok);
  // A separate store built over the same folder reads the replacement, so the data lives on disk
  // and not in the shared object.
  EXPECT_EQ(FileSecureItemStore(store->folder()).read("Ksid").item, replaced);

  EXPECT_EQ(store->remove("Ksid"), SecureItemStore::Status::Ok);
  EXPECT_EQ(store->read("Ksid").status, SecureItemStore::Status::NotFound);
  EXPECT_EQ(store->remove("Ksid"), SecureItemStore::Status::Ok);  // missing counts as removed
  // A 200-character identifier is refused rather than shortened.
  EXPECT_EQ(store->write(std::string(200, 'x'), item), SecureItemStore::Status::Failed);
}

TEST(SecureItemStore, DamagedOrForeignFilesReadAsFailures) {
  std::string folder = Sandbox::libraryPath() + "/Keychain";
  // The folder is made with 0755 so that the store's narrowing to 0700 can be seen.
  ASSERT_TRUE(FileManager::createDirectory(folder, true, nullptr, 0755));
  FileSecureItemStore store(folder);
  EXPECT_EQ(modeOf(folder), 0700u);  // narrowed

  // Bytes that are not a stored item read as Failed rather than NotFound.
  ASSERT_TRUE(FileManager::writeInPlace(store.pathForIdentifier("garbage"), dataFromString("not a plist")));
  EXPECT_EQ(store.read("garbage").status, SecureItemStore::Status::Failed);

  // A file written for another identifier (copied or renamed) does not pass for this one.
  ASSERT_EQ(store.write("a", SecureItem{Data{1}, Data{2}}), SecureItemStore::Status::Ok);
  // The moved file keeps the contents written for "a", so a read under "b" must check the
  // identifier stored inside the file, not only its name.
  ASSERT_TRUE(FileManager::moveItem(store.pathForIdentifier("a"), store.pathForIdentifier("b")));
  EXPECT_EQ(store.read("b").status, SecureItemStore::Status::Failed);

  // A symbolic link planted at an item's path is not followed.
  std::string outside = Sandbox::documentsPath() + "/outside";
  ASSERT_TRUE(FileManager::writeInPlace(outside, dataFromString("x")));
  ASSERT_EQ(::symlink(outside.c_str(), store.pathForIdentifier("link").c_str()), 0);
  EXPECT_EQ(store.read("link").status, SecureItemStore::Status::Failed);

  // A widened item file is narrowed again when read.
  ASSERT_EQ(store.write("c", SecureItem{Data{1}, Data{2}}), SecureItemStore::Status::Ok);
  ASSERT_TRUE(FileManager::setPermissions(store.pathForIdentifier("c"), 0644));
  EXPECT_EQ(store.read("c").status, SecureItemStore::Status::Ok);
  EXPECT_EQ(modeOf(store.pathForIdentifier("c")), 0600u);
}

TEST(SecureItemStore, TheDoubleRefusesWritesAndFailsReadsWhenTold) {
  auto fake = std::make_shared<FailingSecureItemStore>();
  // After setShared, shared() returns exactly the given object.
  SecureItemStore::setShared(fake);
  EXPECT_EQ(SecureItemStore::shared(), fake);
  SecureItem item{Data{1}, Data{2}};
  EXPECT_EQ(fake->write("Ksid", item), SecureItemStore::Status::Ok);
  EXPECT_EQ(fake->read("Ksid").item, item);

  fake->setRefusesWrites(true);
  EXPECT_EQ(fake->write("Ksid", SecureItem{}), SecureItemStore::Status::Failed);
  // The refused write left the earlier value in place.
  EXPECT_EQ(fake->read("Ksid").item, item);  // unchanged
  fake->setFailsReads(true);
  EXPECT_EQ(fake->read("Ksid").status, SecureItemStore::Status::Failed);
  fake->setFailsRemoves(true);
  EXPECT_EQ(fake->remove("Ksid"), SecureItemStore::Status::Failed);
  fake->setFailsReads(false);
  fake->setFailsRemoves(false);
  EXPECT_EQ(fake->remove("Ksid"), SecureItemStore::Status::Ok);
  EXPECT_EQ(fake->read("Ksid").status, SecureItemStore::Status::NotFound);
  // Both writes count, the refused one included; reads count four times: after the first write,
  // after the refusal, while failing and after the remove. Removes are in neither count.
  EXPECT_EQ(fake->writeAttempts(), 2u);
  EXPECT_EQ(fake->readAttempts(), 4u);

  SecureItemStore::resetForTesting();
  // resetForTesting restores a file store as the shared one.
  EXPECT_TRUE(std::dynamic_pointer_cast<FileSecureItemStore>(SecureItemStore::shared()));
}
