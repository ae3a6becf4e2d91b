// The request text and wrapper of a CGI request, and the unwrapping and decoding of its answer.

#include <gtest/gtest.h>

#include "SNSLib/Request/OrvoTransRequestProtocol.h"
#include "SNSLib/Request/OrvoTransResponseProtocol.h"
#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "platform/foundation/Compression.h"

namespace {

class RequestProtocolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrvoTransRequestProtocol::setClientInfoProvider(
        [] { return OrvoTransRequestProtocol::ClientInfo{"2.1.0", "17.0 beta", "D-1/2"}; });
  }
  void TearDown() override { OrvoTransRequestProtocol::setClientInfoProvider(nullptr); }

  static constexpr const char* kFixed = "ver=2.1.0&osver=17.0%20beta&deviceid=D-1%2F2&src=2&os=ios";
};

platform::Data wrapped(const std::string& body, int8_t zip) {
  auto rsp = THWA_Rsp_t::object();
  rsp->cVersion = 0;
  rsp->iHttpCode = 200;
  rsp->cZip = zip;
  platform::Data bytes = platform::dataFromString(body);
  rsp->sRspbuf = zip ? *platform::Compression::deflate(bytes, platform::CompressionFormat::kGzip) : bytes;
  return *rsp->toData();
}

TEST_F(RequestProtocolsTest, GetAndPostRenderTheExactRequestText) {
  OrvoTransRequestProtocol get;
  get.setUrl("http://cgi.twynhome.example:8080/v2/cgi-bin/twyn_app_mainpage");
  get.setMethod("GET");
  auto data = get.rawData();
  ASSERT_TRUE(data);
  const std::string getText = std::string("GET /v2/cgi-bin/twyn_app_mainpage?&") + kFixed +
                              " HTTP/1.1\r\nHost:cgi.twynhome.example:8080\r\n\r\n";
  auto req = THWA_Req_t::objectFromData(*data);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->cVersion, 0);
  EXPECT_EQ(req->cCmd, 1);
  platform::Data expected = platform::dataFromString(getText);
  expected.push_back(0);
  EXPECT_EQ(req->sReqbuf, expected);
  EXPECT_EQ(get.rawDataString(), getText + std::string(1, '\0'));
  EXPECT_EQ(req->brioType(), "OvAcc.WA_Req_t");

  OrvoTransRequestProtocol post;
  post.setUrl("http://H/v2/cgi-bin/twyn_pair");
  post.setMethod("POST");
  platform::Value params = platform::Value::emptyDictionary();
  params.set("uin", "10001");
  post.setParam(params);
  EXPECT_EQ(post.requestText(),
            std::string("POST /v2/cgi-bin/twyn_pair HTTP/1.1\r\nHost:H\r\n\r\nuin=10001&") + kFixed + "\r\n");

  // Without a URL there is nothing to send.
  OrvoTransRequestProtocol none;
  EXPECT_FALSE(none.rawData());
}

TEST_F(RequestProtocolsTest, HostComesFromTheParsedUrlNotTheLastHttpInIt) {
  OrvoTransRequestProtocol p;
  p.setUrl("http://cgi.example/v2/cgi-bin/x?next=http://evil.example/y");
  EXPECT_EQ(p.host(), "cgi.example");
  EXPECT_EQ(p.path(), "/v2/cgi-bin/x?next=http://evil.example/y");
  p.setUrl(std::nullopt);
  EXPECT_EQ(p.host(), "");
}

TEST_F(RequestProtocolsTest, ParameterStringCacheKeysAndEncoding) {
  SNSRequestProtocol p;
  EXPECT_EQ(p.paramString(), "");
  EXPECT_EQ(p.uriCachePath(), "cache_GET_");
  p.setUrl("http://H/v2/cgi-bin/u");
  EXPECT_EQ(p.cacheIdentifier(), "http://H/v2/cgi-bin/u_GET_");
  platform::Value params = platform::Value::emptyDictionary();
  params.set("a", "a&b=c");
  params.set("n", 5);
  p.setParam(params);
  p.setMethod("POST");
  EXPECT_EQ(p.paramString(), "a=a%26b%3Dc&n=5");
  EXPECT_EQ(p.uriCachePath(), "http://H/v2/cgi-bin/u_POST_a=a%26b%3Dc&n=5");
  // Keys and values go through the one URI encoder of the app: "!*'()" escaped, ",;" kept.
  params = platform::Value::emptyDictionary();
  params.set("k(1)", "x!*'(),;y");
  p.setParam(params);
  EXPECT_EQ(p.paramString(), "k%281%29=x%21%2A%27%28%29,;y");
  p.setCacheIdentifier("mine");
  EXPECT_EQ(p.cacheIdentifier(), "mine");
}

TEST_F(RequestProtocolsTest, AnswersUnwrapWithAndWithoutGzip) {
  for (int8_t zip : {0, 1}) {
    OrvoTransResponseProtocol r;
    r.setRawData(wrapped(R"({"code":0,"message":"ok"})", zip));
    auto json = r.jsonData();
    ASSERT_TRUE(json.isDictionary()) << int(zip);
    EXPECT_EQ(json["code"].int64Value(), 0);
    EXPECT_EQ(json["message"].string(), "ok");
  }
  // Not a reply record, a corrupt gzip body: no JSON.
  OrvoTransResponseProtocol r;
  r.setRawData(platform::dataFromString("garbage"));
  EXPECT_TRUE(r.jsonData().isNull());
  auto rsp = THWA_Rsp_t::object();
  rsp->cZip = 1;
  rsp->sRspbuf = platform::dataFromString("not gzip at all");
  r.setRawData(*rsp->toData());
  EXPECT_FALSE(r.rawData());
  EXPECT_TRUE(r.jsonData().isNull());
}

TEST_F(RequestProtocolsTest, AGzipBombIsRefusedAtTheCap) {
  platform::Data zeros(OrvoTransResponseProtocol::kMaxBodyBytes + 1, '0');
  auto rsp = THWA_Rsp_t::object();
  rsp->cZip = 1;
  rsp->sRspbuf = *platform::Compression::deflate(zeros, platform::CompressionFormat::kGzip, 9);
  ASSERT_LT(rsp->sRspbuf.size(), 100000u);
  OrvoTransResponseProtocol r;
  r.setRawData(*rsp->toData());
  EXPECT_FALSE(r.rawData());
  EXPECT_TRUE(r.jsonData().isNull());
}

TEST_F(RequestProtocolsTest, InvalidUtf8IsRepairedAndTheParseIsKept) {
  SNSResponseProtocol r;
  std::string body = R"({"code":0,"text":"he)";
  body += '\xff';
  body += R"(llo"})";
  r.setRawData(platform::dataFromString(body));
  EXPECT_EQ(r.rawDataString(), R"({"code":0,"text":"hello"})");
  EXPECT_EQ(r.jsonData()["text"].string(), "hello");
  r.jsonData();
  EXPECT_EQ(r.parseCount(), 1);
  // Sequences no decoder accepts are dropped, the rest of the reply kept.
  struct Bad {
    const char* name;
    std::string bytes;
  } bads[] = {
      {"above U+10FFFF", "a\xF4\x90\x80\x80" "b"},
      {"byte F5", "a\xF5" "b"},
      {"surrogate", "a\xED\xA0\x80" "b"},
      {"overlong slash", "a\xC0\xAF" "b"},
      {"stray continuation", "a\x80" "b"},
  };
  for (const auto& bad : bads) {
    SNSResponseProtocol each;
    each.setRawData(platform::dataFromString(bad.bytes));
    EXPECT_EQ(each.rawDataString(), "ab") << bad.name;
  }
  // The parse is kept and readable as it is.
  EXPECT_EQ(r.cachedJsonData()["text"].string(), "hello");
  // A sequence cut off at the end cannot be repaired.
  r.setRawData(platform::dataFromString(std::string("{\"a\":1}\xe6\x97")));
  EXPECT_TRUE(r.cachedJsonData().isNull());
  EXPECT_FALSE(r.rawDataString());
  EXPECT_TRUE(r.jsonData().isNull());
  // An empty body: "" and no JSON, and no parse held: asking again parses again only if there is text.
  r.setRawData(platform::Data{});
  EXPECT_EQ(r.rawDataString(), "");
  EXPECT_TRUE(r.jsonData().isNull());
  // New bytes after a parse are parsed anew.
  r.setRawData(platform::dataFromString(R"({"code":7})"));
  EXPECT_EQ(r.jsonData()["code"].int64Value(), 7);
}

}  // namespace
