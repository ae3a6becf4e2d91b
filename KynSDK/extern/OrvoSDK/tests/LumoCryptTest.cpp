#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "platform/foundation/Data.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;

Data hex(const std::string& text) {
  if (text == "-") return {};
  return platform::dataFromHex(text).value();
}

struct Fixture {
  std::string kind;
  std::vector<std::string> fields;
};

// Vectors written by tests/data/make_tea_fixtures.py, an independent implementation.
std::vector<Fixture> loadFixtures() {
  auto path = platform::testing::sourceDir() / "KynSDK/extern/OrvoSDK/tests/data/tea_fixtures.txt";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Fixture> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Fixture f;
    words >> f.kind;
    for (std::string w; words >> w;) f.fields.push_back(w);
    out.push_back(f);
  }
  return out;
}

const Data kKey = platform::dataFromString("0123456789abcdef");

TEST(LumoCrypt, TeaBlocksMatchTheReference) {
  int blocks = 0;
  for (const auto& f : loadFixtures()) {
    if (f.kind != "block") continue;
    ++blocks;
    int rounds = std::stoi(f.fields[0]);
    Data key = hex(f.fields[1]), plain = hex(f.fields[2]), cipher = hex(f.fields[3]);
    uint8_t out[8];
    orvo_tea_encrypt_block_rounds(plain.data(), key.data(), out, rounds);
    EXPECT_EQ(platform::hexString({out, 8}), f.fields[3]) << "rounds " << rounds;
    orvo_tea_decrypt_block_rounds(cipher.data(), key.data(), out, rounds);
    EXPECT_EQ(platform::hexString({out, 8}), f.fields[2]);
    if (rounds == 16) {
      // The SDK's block functions are the 16-round ones, and work in place.
      uint8_t inPlace[8];
      std::copy(plain.begin(), plain.end(), inPlace);
      orvo_tea_encrypt_block(inPlace, key.data(), inPlace);
      EXPECT_EQ(platform::hexString({inPlace, 8}), f.fields[3]);
      ze_tea_decrypt_block(inPlace, key.data(), inPlace);
      EXPECT_EQ(platform::hexString({inPlace, 8}), f.fields[2]);
    }
  }
  EXPECT_GE(blocks, 5);
}

TEST(LumoCrypt, PublishedTeaVector) {
  const uint8_t zero[16] = {0};
  uint8_t out[8];
  orvo_tea_encrypt_block_rounds(zero, zero, out, 32);
  EXPECT_EQ(platform::hexString({out, 8}), "41ea3a0a94baa940");
}

TEST(LumoCrypt, DecryptsReferenceCipherTexts) {
  int chains = 0;
  for (const auto& f : loadFixtures()) {
    if (f.kind != "chain") continue;
    ++chains;
    Data key = hex(f.fields[0]), data = hex(f.fields[2]), cipher = hex(f.fields[3]);
    Data out(cipher.size(), 0xee);
    int32_t length = static_cast<int32_t>(out.size());
    ASSERT_TRUE(LumoDecrypt(cipher.data(), static_cast<int32_t>(cipher.size()), key.data(), out.data(), &length))
        << f.fields[3];
    EXPECT_EQ(length, static_cast<int32_t>(data.size()));
    out.resize(static_cast<size_t>(length));
    EXPECT_EQ(out, data);
    // The network service's name for the same mode.
    length = static_cast<int32_t>(cipher.size());
    Data again(cipher.size());
    EXPECT_TRUE(
        ze_symmetry_decrypt2(cipher.data(), static_cast<int32_t>(cipher.size()), key.data(), again.data(), &length));
    EXPECT_EQ(length, static_cast<int32_t>(data.size()));
  }
  EXPECT_GE(chains, 10);
}

// Undoes the chaining one block at a time with the single-block function: X_0 = D(C_0),
// X_i = D(C_i ^ X_(i-1)), plaintext block i = X_i ^ C_(i-1).
Data unchainByHand(const Data& cipher, const Data& key) {
  Data padded(cipher.size());
  uint8_t x[8] = {0}, t[8];
  for (size_t block = 0; block < cipher.size(); block += 8) {
    for (int i = 0; i < 8; ++i) t[i] = cipher[block + i] ^ x[i];
    orvo_tea_decrypt_block(t, key.data(), x);
    for (int i = 0; i < 8; ++i) padded[block + i] = x[i] ^ (block ? cipher[block - 8 + i] : 0);
  }
  return padded;
}

TEST(LumoCrypt, EncryptionFollowsTheChainingBlockByBlock) {
  // Every pad count, bodies that end inside the head's blocks, and bodies long enough to have
  // blocks wholly inside the data.
  for (int32_t size = 0; size <= 64; ++size) {
    Data plain(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) plain[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    Data cipher = *lumoEncryptData(plain, kKey);
    Data padded = unchainByHand(cipher, kKey);
    const int32_t pad = padded[0] & 7;
    EXPECT_EQ(static_cast<int32_t>(cipher.size()), 1 + pad + 2 + size + 7) << size;
    EXPECT_EQ(Data(padded.begin() + 3 + pad, padded.end() - 7), plain) << size;
    EXPECT_EQ(Data(padded.end() - 7, padded.end()), Data(7, 0)) << size;

    // Deciphering works in place too.
    Data inPlace = cipher;
    int32_t length = static_cast<int32_t>(inPlace.size());
    ASSERT_TRUE(LumoDecrypt(inPlace.data(), length, kKey.data(), inPlace.data(), &length)) << size;
    EXPECT_EQ(Data(inPlace.begin(), inPlace.begin() + length), plain) << size;
  }
}

TEST(LumoCrypt, CipherLengths) {
  const std::pair<int32_t, int32_t> lengths[] = {{0, 16}, {1, 16}, {6, 16}, {7, 24}, {8, 24}, {14, 24}, {15, 32}};
  for (auto [plain, cipher] : lengths) {
    EXPECT_EQ(LumoEncryptLength(plain), cipher) << plain;
    Data in(static_cast<size_t>(plain), 0x41);
    Data out(64);
    int32_t outLength = 64;
    ASSERT_TRUE(LumoEncrypt(in.data(), plain, kKey.data(), out.data(), &outLength));
    EXPECT_EQ(outLength, cipher) << plain;
  }
  EXPECT_EQ(LumoEncryptLength(-1), -1);
}

TEST(LumoCrypt, EncryptChecksTheOutputRoom) {
  Data in(7, 1);
  Data out(24, 0xee);
  int32_t room = 23;
  EXPECT_FALSE(LumoEncrypt(in.data(), 7, kKey.data(), out.data(), &room));
  EXPECT_EQ(room, 0);
  EXPECT_EQ(out, Data(24, 0xee));
  room = 24;
  EXPECT_TRUE(ze_symmetry_encrypt2(in.data(), 7, kKey.data(), out.data(), &room));
  EXPECT_EQ(room, 24);
}

TEST(LumoCrypt, RoundTripsAndVaries) {
  for (size_t size : {0, 1, 7, 8, 100, 4096, 20000}) {
    Data plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    auto a = lumoEncryptData(plain, kKey);
    auto b = lumoEncryptData(plain, kKey);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), static_cast<size_t>(LumoEncryptLength(static_cast<int32_t>(size))));
    EXPECT_NE(*a, *b) << size;  // random first byte, pad and salt
    EXPECT_EQ(lumoDecryptData(*a, kKey), plain);
    EXPECT_EQ(lumoDecryptData(*b, kKey), plain);
  }
  EXPECT_FALSE(lumoEncryptData(Data(3), Data(15)));
  EXPECT_FALSE(lumoDecryptData(Data(16), Data(15)));
}

TEST(LumoCrypt, DecryptFailures) {
  Data plain = platform::dataFromString("twelve bytes");
  Data cipher = *lumoEncryptData(plain, kKey);
  ASSERT_EQ(cipher.size(), 24u);

  // Short or ragged input fails at once.
  for (size_t size : {0, 8, 15, 20}) {
    Data in(size, 0);
    Data out(64);
    int32_t length = 64;
    EXPECT_FALSE(LumoDecrypt(in.data(), static_cast<int32_t>(size), kKey.data(), out.data(), &length)) << size;
    EXPECT_EQ(length, 64);
  }

  // A capacity one short of the plaintext fails with the output untouched.
  Data out(plain.size(), 0xee);
  int32_t length = static_cast<int32_t>(plain.size()) - 1;
  EXPECT_FALSE(LumoDecrypt(cipher.data(), 24, kKey.data(), out.data(), &length));
  EXPECT_EQ(length, static_cast<int32_t>(plain.size()) - 1);
  EXPECT_EQ(out, Data(plain.size(), 0xee));
  length = static_cast<int32_t>(plain.size());
  EXPECT_TRUE(LumoDecrypt(cipher.data(), 24, kKey.data(), out.data(), &length));
  EXPECT_EQ(out, plain);

  // Another key fails in nearly all cases: here in every one of many trials.
  int failures = 0;
  for (int i = 0; i < 200; ++i) {
    Data wrong = kKey;
    wrong[static_cast<size_t>(i % 16)] ^= static_cast<uint8_t>(1 + i / 16);
    if (!lumoDecryptData(cipher, wrong)) ++failures;
  }
  EXPECT_GE(failures, 199);

  // A flipped bit in the last block breaks the check bytes.
  Data broken = cipher;
  broken.back() ^= 1;
  EXPECT_FALSE(lumoDecryptData(broken, kKey));
}

TEST(LumoCrypt, ChainingCarriesChangesForward) {
  // The first block depends only on the first 8 padded bytes; a change in the data changes its block
  // and every later one. Deciphering shows it: flipping a cipher byte of block 2 leaves the first
  // blocks' plaintext alone but breaks the rest.
  Data plain(44, 0x33);
  Data cipher = *lumoEncryptData(plain, kKey);  // 56 bytes, pad 2: the data starts at byte 5
  ASSERT_EQ(cipher.size(), 56u);
  uint8_t first[8];
  orvo_tea_decrypt_block(cipher.data(), kKey.data(), first);
  EXPECT_EQ(first[0] & 7, 2);
  EXPECT_EQ(first[5], 0x33);  // the first data bytes sit in block 0
  EXPECT_EQ(first[7], 0x33);

  Data tampered = cipher;
  tampered[20] ^= 0x80;
  Data out(56);
  int32_t length = 56;
  EXPECT_FALSE(LumoDecrypt(tampered.data(), 56, kKey.data(), out.data(), &length));
  // The data before the tampered block came through intact.
  for (int i = 0; i < 16 - 5; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0x33) << i;
  int changed = 0;
  for (int i = 16 - 5; i < 44; ++i) changed += out[static_cast<size_t>(i)] != 0x33;
  EXPECT_GT(changed, 8);
}

}  // namespace
