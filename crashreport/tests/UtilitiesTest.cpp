/*
 * Checks the crash-report utilities against known answers: DES and MD5 against published test
 * vectors, the gzip helper's round trips, stream formats and inflation cap, the bundle path check,
 * the APN and IMSI texts for each connection state, and the upload keys and host rules in
 * AnalyticsSettings. The network and settings tests change process-wide state through setters, and
 * the settings test calls resetForTesting before and after so that other tests see the defaults.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "crashreport/util/AnaBundleUtil.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "crashreport/util/AnaZipUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "crashreport/util/GZipAnaZipUtil.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Reachability.h"

namespace {

// Turns a hex literal into bytes; value() insists on a result, so a malformed literal stops the
// test instead of passing empty data along.
platform::Data hex(const std::string& text) {
  return platform::dataFromHex(text).value();
}

// Output has the length of a, and b must be at least as long; every call here passes two 8-byte
// blocks.
platform::Data xorBlocks(const platform::Data& a, const platform::Data& b) {
  platform::Data out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

}  // namespace

// FIPS 81: key 0123456789ABCDEF, "Now is the time for all ". The SDK's CBC uses the key as the
// initialisation vector, so the vectors are reached by folding the wanted IV into the first block.
TEST(AnaEncryptUtilTest, DesMatchesFips81Vectors) {
  const std::string key = platform::stringFromData(hex("0123456789abcdef"));
  const platform::Data plain = platform::dataFromString("Now is the time for all ");
  const platform::Data p1(plain.begin(), plain.begin() + 8);
  const platform::Data p2(plain.begin() + 8, plain.begin() + 16);
  const platform::Data p3(plain.begin() + 16, plain.end());

  // ECB example: each block enciphered alone (IV 0 for the first, the previous cipher block folded
  // out of the next).
  platform::Data ecb1 = hex("3fa40e8a984d4815");
  platform::Data ecb2 = hex("6a271787ab8883f9");
  platform::Data ecb3 = hex("893d51ec4b563b53");
  // CBC XORs the first block with the key before enciphering, so pre-XORing p1 with the key
  // cancels it and DES sees p1 alone, giving ecb1.
  platform::Data input = xorBlocks(p1, hex("0123456789abcdef"));
  // The cipher XORs this block with the previous cipher block, ecb1, leaving p2 to be enciphered
  // on its own and giving ecb2; the third block repeats this with ecb2.
  platform::append(input, xorBlocks(p2, ecb1));
  platform::append(input, xorBlocks(p3, ecb2));
  auto sealed = AnaEncryptUtil::enCryptDES(input, key);
  ASSERT_TRUE(sealed);
  // 24 bytes of whole blocks still gain a full 8-byte padding block, so only the first 24 bytes
  // are compared.
  ASSERT_EQ(sealed->size(), 32u);  // three blocks and one of padding
  EXPECT_EQ(platform::hexString(platform::ByteView(sealed->data(), 24)),
            platform::hexString(ecb1) + platform::hexString(ecb2) + platform::hexString(ecb3));

  // CBC example with IV 1234567890ABCDEF.
  platform::Data cbcInput = xorBlocks(xorBlocks(p1, hex("1234567890abcdef")), hex("0123456789abcdef"));
  platform::append(cbcInput, p2);
  platform::append(cbcInput, p3);
  auto cbc = AnaEncryptUtil::enCryptDES(cbcInput, key);
  ASSERT_TRUE(cbc);
  EXPECT_EQ(platform::hexString(platform::ByteView(cbc->data(), 24)),
            "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  // The round trip strips the padding block and returns exactly the 24 input bytes.
  auto back = AnaEncryptUtil::deCryptDES(*cbc, key);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, cbcInput);
}

TEST(AnaEncryptUtilTest, DesPaddingKeysAndRefusals) {
  // Empty input: one block of padding.
  auto empty = AnaEncryptUtil::enCryptDES(platform::Data(), "Yq]w=N;p");
  ASSERT_TRUE(empty);
  // Even zero bytes of input come out as one whole padding block of 8 bytes.
  EXPECT_EQ(empty->size(), 8u);
  // A key longer than 8 bytes enciphers as its first 8.
  platform::Data text = platform::dataFromString("crash report");
  EXPECT_EQ(AnaEncryptUtil::enCryptDES(text, "%t&Gz?m+and more"), AnaEncryptUtil::enCryptDES(text, "%t&Gz?m+"));
  // Another key fails the padding check (with overwhelming likelihood for this fixed pair).
  auto sealed = AnaEncryptUtil::enCryptDES(text, "%t&Gz?m+");
  EXPECT_FALSE(AnaEncryptUtil::deCryptDES(*sealed, "Yq]w=N;p"));
  // Keys shorter than 8 bytes are refused both ways.
  EXPECT_FALSE(AnaEncryptUtil::enCryptDES(text, "short"));
  // An empty key is shorter than 8 bytes, so decryption refuses it as well.
  EXPECT_FALSE(AnaEncryptUtil::deCryptDES(*sealed, ""));
  // Input that is not whole blocks does not decipher.
  EXPECT_FALSE(AnaEncryptUtil::deCryptDES(platform::Data(7, 1), "%t&Gz?m+"));
  // Of the two values tried, only selector 1 yields an encryptor.
  EXPECT_TRUE(AnaEncryptUtil::getEncrypt(1));
  EXPECT_FALSE(AnaEncryptUtil::getEncrypt(2));
}

// RFC 1321, appendix A.5.
TEST(AnaEncryptUtilTest, Md5MatchesRfc1321Suite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  // Digests are compared as uppercase hex; the streamed text names the input whose digest failed.
  for (const auto& [text, digest] : cases) EXPECT_EQ(AnaEncryptUtil::MD5(text), digest) << text;
}

TEST(AnaZipUtilTest, GzipRoundTripsAndKeepsEmptyInput) {
  GZipAnaZipUtil gzip;
  // Sizes run from a single byte up to more than 64 KiB of output.
  for (size_t size : {1u, 2u, 100u, 70000u}) {
    platform::Data input(size);
    // Values mod 251 make a pattern that does not repeat on byte boundaries, so the data is not
    // trivially compressible.
    for (size_t i = 0; i < size; ++i) input[i] = static_cast<uint8_t>((i * 7) % 251);
    auto zipped = gzip.zip(input);
    ASSERT_TRUE(zipped) << size;
    // Every non-empty result begins with the gzip magic bytes 1f 8b.
    EXPECT_EQ((*zipped)[0], 0x1F);
    EXPECT_EQ((*zipped)[1], 0x8B);
    auto back = gzip.unzip(*zipped);
    ASSERT_TRUE(back) << size;
    EXPECT_EQ(*back, input);
  }
  // Empty input gives empty output in both directions rather than a bare gzip header.
  EXPECT_EQ(gzip.zip(platform::Data()), platform::Data());
  EXPECT_EQ(gzip.unzip(platform::Data()), platform::Data());
  // Text with neither a zlib nor a gzip header makes unzip fail.
  EXPECT_FALSE(gzip.unzip(platform::dataFromString("neither zlib nor gzip")));
}

// unzip takes zlib-wrapped streams as well as gzip, takes the output of the one-pass gzip writer,
// and returns what it inflated from a truncated stream.
TEST(AnaZipUtilTest, UnzipAcceptsZlibTruncatedStreamsAndTheOnePassWriter) {
  GZipAnaZipUtil gzip;
  platform::Data input = platform::dataFromString(std::string(5000, 'x') + "tail");
  // A zlib stream.
  platform::Data zlibStream(compressBound(static_cast<uLong>(input.size())));
  uLongf zlibSize = static_cast<uLongf>(zlibStream.size());
  ASSERT_EQ(compress(zlibStream.data(), &zlibSize, input.data(), static_cast<uLong>(input.size())), Z_OK);
  zlibStream.resize(zlibSize);
  EXPECT_EQ(gzip.unzip(zlibStream), input);
  // The one-pass gzip writer.
  auto onePass = AnaZipUtil::gzipCompress(input);
  ASSERT_TRUE(onePass);
  // A gzip header with deflate method 08, no flags, zero modification time, extra flags 02 and OS
  // byte ff.
  EXPECT_EQ(platform::hexString(platform::ByteView(onePass->data(), 10)), "1f8b08000000000002ff");
  auto back = gzip.unzip(*onePass);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, input);
  // A stream cut short yields what inflated so far.
  auto zipped = gzip.zip(input);
  // Dropping the last 8 bytes removes the gzip trailer (CRC-32 and length), so the stream never
  // ends properly.
  platform::Data cut(zipped->begin(), zipped->begin() + static_cast<long>(zipped->size() - 8));
  auto partial = gzip.unzip(cut);
  ASSERT_TRUE(partial);
  // The partial result may be shorter than the input but never longer.
  EXPECT_LE(partial->size(), input.size());
  // Only selector 2 yields a zip helper; selector 1 yields none.
  EXPECT_TRUE(AnaZipUtil::getAnaZipUtil(2));
  EXPECT_FALSE(AnaZipUtil::getAnaZipUtil(1));
}

// A small stream that inflates beyond the cap is refused; one that reaches it exactly is not.
TEST(AnaZipUtilTest, UnzipStopsAtItsCap) {
  GZipAnaZipUtil gzip;
  // Exactly kMaxInflatedBytes of zeros must come back whole.
  platform::Data atCap(GZipAnaZipUtil::kMaxInflatedBytes, 0);
  auto zippedAtCap = gzip.zip(atCap);
  ASSERT_TRUE(zippedAtCap);
  auto back = gzip.unzip(*zippedAtCap);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), GZipAnaZipUtil::kMaxInflatedBytes);
  platform::Data beyond(GZipAnaZipUtil::kMaxInflatedBytes + 1, 0);
  auto bomb = gzip.zip(beyond);
  ASSERT_TRUE(bomb);
  // Under 64 KiB of compressed data inflates past the cap, so the cap is checked on output size,
  // not input size.
  EXPECT_LT(bomb->size(), 64u * 1024);
  EXPECT_FALSE(gzip.unzip(*bomb));
  // Highly compressible input whose output outgrows the first buffers many times over comes out whole.
  platform::Data long1(3 * 1024 * 1024, 'a');
  EXPECT_EQ(gzip.unzip(*gzip.zip(long1)), long1);
}

TEST(AnaBundleUtilTest, DocumentPathTest) {
  // A missing path is false; a path under /private/var/mobile is true; one under
  // /var/mobile/Applications is false; any other path, such as a home directory, is true.
  EXPECT_FALSE(AnaBundleUtil::isDocPathInSys(std::nullopt));
  EXPECT_TRUE(AnaBundleUtil::isDocPathInSys(std::string("/private/var/mobile/Applications/x")));
  EXPECT_FALSE(AnaBundleUtil::isDocPathInSys(std::string("/var/mobile/Applications/x/Documents")));
  EXPECT_TRUE(AnaBundleUtil::isDocPathInSys(std::string("/home/user/Documents")));
}

TEST(AnaNetworkUtilTest, ApnAndImsiFollowTheConnection) {
  // On WiFi the APN is the literal "WiFi" and the IMSI is empty.
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  EXPECT_EQ(AnaNetworkUtil::getAPN(), "WiFi");
  EXPECT_EQ(AnaNetworkUtil::getIMSI(), "");
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWWAN);
  platform::Carrier::setCarrierName(std::string("China Mobile/中国"));
  platform::Carrier::setMobileCountryCode(std::string("460"));
  platform::Carrier::setMobileNetworkCode(std::string("00"));
  // On WWAN the carrier name is percent-encoded, with space as %20, "/" as %2F and non-ASCII
  // characters as their UTF-8 bytes, then ";3G" is appended.
  EXPECT_EQ(AnaNetworkUtil::getAPN(), "China%20Mobile%2F%E4%B8%AD%E5%9B%BD;3G");
  // The IMSI joins country code and network code: "460" + "00" gives "46000".
  EXPECT_EQ(AnaNetworkUtil::getIMSI(), "46000");
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  // With no connection the APN is "unknown" and networkAvaliable reports false.
  EXPECT_EQ(AnaNetworkUtil::getAPN(), "unknown");
  EXPECT_FALSE(AnaNetworkUtil::networkAvaliable());
}

TEST(AnalyticsSettingsTest, KeysAndUploadHosts) {
  AnalyticsSettings::resetForTesting();
  EXPECT_EQ(AnalyticsSettings::defaultRequestKey(), "%t&Gz?m+");
  EXPECT_EQ(AnalyticsSettings::defaultReplyKey(), "Yq]w=N;p");
  // Request keys must be at least 8 bytes, so seven characters are rejected and the key stays
  // unchanged.
  EXPECT_FALSE(AnalyticsSettings::setDefaultRequestKey("1234567"));
  EXPECT_TRUE(AnalyticsSettings::setDefaultRequestKey("12345678"));
  EXPECT_EQ(AnalyticsSettings::defaultRequestKey(), "12345678");
  EXPECT_TRUE(AnalyticsSettings::setDefaultUploadURL("http://127.0.0.1:8080/analytics/upload"));
  // Only the host is compared with the configured upload URL's host; port, path and a user part do
  // not matter.
  EXPECT_TRUE(AnalyticsSettings::isUploadURLAllowed("http://127.0.0.1:9/x"));
  EXPECT_TRUE(AnalyticsSettings::isUploadURLAllowed("https://user@127.0.0.1/x"));
  EXPECT_FALSE(AnalyticsSettings::isUploadURLAllowed("http://evil.example/analytics/upload"));
  // A host that merely begins with the allowed host is a different host and is rejected, as is any
  // non-http(s) scheme.
  EXPECT_FALSE(AnalyticsSettings::isUploadURLAllowed("http://127.0.0.1.evil.example/"));
  EXPECT_FALSE(AnalyticsSettings::isUploadURLAllowed("file:///etc/passwd"));
  // hostOfURL drops scheme, port, path and query and lowercases the host.
  EXPECT_EQ(AnalyticsSettings::hostOfURL("HTTP://Example.COM:80/a?b"), "example.com");
  AnalyticsSettings::resetForTesting();
}
