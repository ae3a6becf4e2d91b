/*
 * Checks MD5, SHA-1 and SHA-256 against fixed digest vectors, and requires MD5 to give the same
 * lowercase hex for text input and for byte input.
 */
#include "platform/foundation/Digest.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DigestTest, Md5MatchesRfc1321Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : cases) {
    // md5Hex on the text and md5 on the same bytes, hex-encoded, must agree.
    EXPECT_EQ(Digest::md5Hex(text), hex) << text;
    EXPECT_EQ(hexString(Digest::md5(dataFromString(text))), hex) << text;
  }
}

TEST(DigestTest, Sha1AndSha256Vectors) {
  EXPECT_EQ(hexString(Digest::sha1(dataFromString("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hexString(Digest::sha256(dataFromString("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Empty input still yields a full-length digest.
  EXPECT_EQ(hexString(Digest::sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // SHA-1 digests are 20 bytes long.
  EXPECT_EQ(Digest::size(Digest::Algorithm::kSHA1), 20u);
}

}  // namespace
}  // namespace platform
