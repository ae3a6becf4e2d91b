/*
 * Checks the RC4 cipher wrapper against the RFC 6229 keystream vectors for each backend, checks
 * that one cipher object carries its keystream across separate process calls, and checks that the
 * helper encrypts request bodies with the configured key text. Vectors are read from a data file
 * beside the tests. Each becomes a key, an offset and 16 expected bytes, which are compared with
 * the keystream the cipher produces from zeros.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "analytics/EVRConfig.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRRC4.h"
#include "platform/testing/TestSupport.h"

namespace {

struct Vector {
  platform::Data key;
  size_t offset;
  platform::Data stream;
};

std::vector<Vector> rfc6229() {
  std::ifstream in(platform::testing::sourceDir() / "analytics/tests/data/rfc6229.txt");
  std::vector<Vector> vectors;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped. Every other line must hold key hex, a
    // decimal offset and stream hex, because the parsed hex is dereferenced without a check.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, stream;
    size_t offset = 0;
    fields >> key >> offset >> stream;
    vectors.push_back({*platform::dataFromHex(key), offset, *platform::dataFromHex(stream)});
  }
  return vectors;
}

// Encrypting zeros leaves the raw keystream, since RC4 XORs each byte with it. For offset 4096 the
// caller asks for 4112 bytes, so the last 16 fall exactly at the vector's offset.
platform::Data keyStream(const platform::Data& key, size_t length, EVRRC4::Backend backend) {
  EVRRC4 cipher(key, backend);
  platform::Data zeros(length, 0);
  cipher.process(zeros);
  return zeros;
}

class RC4Vectors : public ::testing::TestWithParam<EVRRC4::Backend> {};

TEST_P(RC4Vectors, MatchesEveryVectorOfRFC6229) {
  if (GetParam() == EVRRC4::Backend::OpenSSL && !EVRRC4::openSSLAvailable()) {
    GTEST_SKIP() << "OpenSSL offers no RC4 here";
  }
  auto vectors = rfc6229();
  // The file must hold 7 keys times 36 offsets, 252 vectors, so a short read fails here instead of
  // passing on fewer vectors.
  ASSERT_EQ(vectors.size(), 7u * 36u);
  for (const Vector& v : vectors) {
    auto stream = keyStream(v.key, v.offset + 16, GetParam());
    platform::Data window(stream.begin() + static_cast<ptrdiff_t>(v.offset), stream.end());
    EXPECT_EQ(platform::hexString(window), platform::hexString(v.stream))
        << "key " << platform::hexString(v.key) << " offset " << v.offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RC4Vectors, ::testing::Values(EVRRC4::Backend::BuiltIn, EVRRC4::Backend::OpenSSL),
                         [](const auto& info) {
                           return info.param == EVRRC4::Backend::BuiltIn ? "BuiltIn" : "OpenSSL";
                         });

TEST(EVRRC4, StreamContinuesAcrossCallsAndBothBackendsAgree) {
  platform::Data key = platform::dataFromString(EVRConfig::kDefaultRC4Key);
  platform::Data whole(5000);
  // Byte i holds i*7 truncated to 8 bits, so the 5000 input bytes are not all alike.
  for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7);
  platform::Data pieces = whole;

  EVRRC4 once(key, EVRRC4::Backend::BuiltIn);
  once.process(whole);
  EVRRC4 split(key);  // OpenSSL where offered
  // Pieces of 1, 2998 and 2001 bytes cover all 5000. The result can match the one-call BuiltIn run
  // only if the keystream position carries over between calls and the default backend agrees with
  // BuiltIn.
  split.process(pieces.data(), 1);
  split.process(pieces.data() + 1, 2998);
  split.process(pieces.data() + 2999, 2001);
  EXPECT_EQ(whole, pieces);
}

TEST(EVRHelperCipher, UsesTheKeyTextsCharactersAsKeyBytesAndIsItsOwnInverse) {
  platform::Data text = platform::dataFromString("[{\"et\":1}]");
  platform::Data body = text;
  EVRHelper::ChiperRC4(body);
  // The 32 characters of the key text are the key, not the 16 bytes its digits spell.
  platform::Data expected = text;
  EVRRC4(platform::dataFromString("9be48a20f17cd6e5b3a0c9d2e4176f8b"), EVRRC4::Backend::BuiltIn).process(expected);
  EXPECT_EQ(body, expected);
  // Applying the cipher again with the same key XORs the same keystream back out, restoring the
  // text.
  EVRHelper::ChiperRC4(body);
  EXPECT_EQ(body, text);

  // The key is a setting.
  EVRConfig::getInstance().setRc4Key("another key");
  platform::Data other = text;
  EVRHelper::ChiperRC4(other);
  EXPECT_NE(other, expected);
  // Puts the configuration back so the changed key does not reach later tests.
  EVRConfig::resetForTesting();
}

}  // namespace
