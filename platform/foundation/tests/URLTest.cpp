/*
 * Tests the URL type: parsing text into a lowercase scheme and host, an optional port, a
 * percent-encoded path and an optional query and fragment. It also tests composing a URL back with
 * string(), building one from parts with the needed percent-encoding, and file URLs. The later
 * tests check the rules for outside URLs: allow-list matching with optional ports, a
 * loopback-or-HTTPS test and a check on path components. Every parsed URL must survive a round
 * trip through string() unchanged.
 */
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(URLTest, ParsesTheParts) {
  struct Case {
    std::string text;
    std::string scheme, host;
    // A port of 0 is kept as an explicit port, unlike a missing one.
    std::optional<uint16_t> port;
    std::string path;
    // A bare "?" gives an empty query, which differs from no query at all.
    std::optional<std::string> query, fragment;
  } cases[] = {
      {"http://example.com", "http", "example.com", {}, "", {}, {}},
      {"HTTPS://Example.COM:8443/a/b?x=1#top", "https", "example.com", 8443, "/a/b", "x=1", "top"},
      {"http://127.0.0.1:0/", "http", "127.0.0.1", 0, "/", {}, {}},
      {"http://[::1]:8080/p", "http", "::1", 8080, "/p", {}, {}},
      {"http://[2001:DB8::7]/", "http", "2001:db8::7", {}, "/", {}, {}},
      {"http://user:pw@host.test:65535?", "http", "host.test", 65535, "", "", {}},
      {"http://good.test@evil.test/", "http", "evil.test", {}, "/", {}, {}},
      {"file:///var/tmp/a%20b.txt", "file", "", {}, "/var/tmp/a%20b.txt", {}, {}},
      {"mailto:ann@twyn.test", "mailto", "", {}, "ann@twyn.test", {}, {}},
      {"twyn://open/chat?id=3", "twyn", "open", {}, "/chat", "id=3", {}},
  };
  // The host is the part after any "@", so the user and password are dropped. IPv6 hosts lose
  // their brackets and are lowercased, and string() puts the brackets back. Without "//" there is
  // no host, and the rest is the path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->percentEncodedPath(), c.path);
    EXPECT_EQ(url->percentEncodedQuery(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
    // composing gives back an equal URL
    auto again = URL::parse(url->string());
    ASSERT_TRUE(again) << url->string();
    // Equality after the round trip shows string() writes every part it parsed, with the same
    // encoding.
    EXPECT_EQ(*again, *url);
  }
  EXPECT_EQ(URL::parse("http://[::1]:8080/p")->string(), "http://[::1]:8080/p");
  EXPECT_EQ(URL::parse("HTTPS://Example.COM:8443/a/b?x=1#top")->string(), "https://example.com:8443/a/b?x=1#top");
}

TEST(URLTest, RefusesWhatIsNotAUrl) {
  const std::string bad[] = {
      "",
      "example.com/path",   // no scheme
      "1http://x",          // scheme must start with a letter
      ":foo",
      "http://exa mple.com",
      "http://x/a b",
      "http://x/\xe4\xb8\xad",  // unencoded non-ASCII
      "http://x/%zz",
      "http://x/%4",
      "http://x:65536/",
      "http://x:8o/",
      "http://[::1/",
      "http://[]/",
      "http://[::1]x/",
      "http://x/\n",
      "http://evil.com\\@good.com/",  // a browser goes to evil.com
      "http://evil.com\\good.com/",
      std::string("http://x/") + std::string(URL::kMaxLength, 'a'),
  };
  // Each entry must fail to parse. The last one puts kMaxLength letters after a 9-byte prefix, so
  // it is 9 over the limit.
  for (const auto& text : bad) EXPECT_FALSE(URL::parse(text)) << text;
}

TEST(URLTest, QueryItemsAndPercentEncoding) {
  URL url;
  url.setScheme("https");
  url.setHost("api.twyn.test");
  url.setPort(8080);
  url.setPath("/v1/相册/a b");
  // Values have "&", "=", "+", "/", "?" and "#" encoded so they cannot split items or end the
  // query. A nullopt value is written as the bare name, and an empty value as "name=".
  url.setQueryItems({{"q", "爱 & 你=1+2"}, {"flag", std::nullopt}, {"empty", ""}, {"path", "/x?y#z"}});
  EXPECT_EQ(url.string(),
            "https://api.twyn.test:8080/v1/%E7%9B%B8%E5%86%8C/a%20b"
            "?q=%E7%88%B1%20%26%20%E4%BD%A0%3D1%2B2&flag&empty=&path=%2Fx%3Fy%23z");
  auto parsed = URL::parse(url.string());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->path(), "/v1/相册/a b");
  // Splits on "/" and decodes each piece, without the empty piece before the leading slash.
  EXPECT_EQ(parsed->pathComponents(), (std::vector<std::string>{"v1", "相册", "a b"}));
  EXPECT_EQ(parsed->queryItems(), (std::vector<URLQueryItem>{
                                      {"q", "爱 & 你=1+2"}, {"flag", std::nullopt}, {"empty", ""}, {"path", "/x?y#z"}}));
  // The empty item between "&&" keeps its place as the name "" with no value.
  EXPECT_EQ(URL::parse("http://x/?a=1&&b")->queryItems(),
            (std::vector<URLQueryItem>{{"a", "1"}, {"", std::nullopt}, {"b", std::nullopt}}));

  EXPECT_EQ(URL::percentEncodeQueryValue("a-b_c.d~e f/g"), "a-b_c.d~e%20f%2Fg");
  // A path component keeps ":" and "@" but encodes "/", "?", "#" and "%", so it cannot add a level
  // or begin a query.
  EXPECT_EQ(URL::percentEncodePathComponent("a:b@c/d?e#f%g"), "a:b@c%2Fd%3Fe%23f%25g");
  EXPECT_EQ(URL::percentDecode("%E7%88%B1%2f"), "爱/");
  // A "%" without two hex digits makes the whole decode fail rather than pass through.
  EXPECT_FALSE(URL::percentDecode("100%"));
  EXPECT_FALSE(URL::percentDecode("%g0"));
  // a component with a "/" stays one component
  auto base = *URL::parse("https://h.test/files");
  EXPECT_EQ(base.appendingPathComponent("../a/b").string(), "https://h.test/files/..%2Fa%2Fb");
}

TEST(URLTest, FileURLs) {
  URL url = URL::fileURL("/sandbox/Documents/我的 照片.jpg");
  EXPECT_EQ(url.string(), "file:///sandbox/Documents/%E6%88%91%E7%9A%84%20%E7%85%A7%E7%89%87.jpg");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.filePath(), "/sandbox/Documents/我的 照片.jpg");
  EXPECT_EQ(URL::parse(url.string())->filePath(), "/sandbox/Documents/我的 照片.jpg");
  // The host localhost counts as this machine; any other host gives no file path.
  EXPECT_EQ(URL::parse("file://localhost/tmp/x")->filePath(), "/tmp/x");
  EXPECT_FALSE(URL::parse("file://otherhost/tmp/x")->filePath());
  // An encoded NUL byte is refused in a file path.
  EXPECT_FALSE(URL::parse("file:///tmp/a%00b")->filePath());
  EXPECT_FALSE(URL::parse("http://h/tmp/x")->filePath());
  // A relative path is given a leading slash.
  EXPECT_EQ(URL::fileURL("relative").string(), "file:///relative");
}

TEST(URLTest, ChecksForOutsideUrls) {
  const std::vector<std::string> allow = {"twyn.test", ".cdn.twyn.test"};
  struct Case {
    std::string text;
    bool http, allowed;
  } cases[] = {
      {"https://twyn.test/x", true, true},
      {"http://TWYN.test", true, true},
      {"https://img.cdn.twyn.test/a.png", true, true},
      {"https://cdn.twyn.test/a.png", true, false},  // only hosts under it
      {"https://eviltwyn.test/", true, false},
      {"https://twyn.test.evil.test/", true, false},
      {"https://twyn.test@evil.test/", true, false},
      {"javascript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://twyn.test/", false, true},
  };
  // A leading-dot entry matches only names under it, never the bare name. Names that only contain
  // an allowed host, or carry it as user info, do not pass. The ftp URL is not HTTP, but its host
  // still matches a port-less entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->isHTTP(), c.http);
    EXPECT_EQ(url->hostIsIn(allow), c.allowed);
  }
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                                std::string_view("a/b"), std::string_view("..\\x"), std::string_view("a\0b", 3)}) {
    // Empty, ".", "..", any slash or backslash and an embedded NUL are refused; the NUL case needs
    // the explicit length 3.
    EXPECT_FALSE(URL::isSafePathComponent(bad)) << bad;
  }
  // Dots are refused only as the whole component "." or "..", so "...", ".hidden" and "a..b" pass.
  for (std::string good : {"a", "...", ".hidden", "照片.jpg", "a..b"}) EXPECT_TRUE(URL::isSafePathComponent(good));
}

TEST(URLTest, AllowListEntriesWithAPortTakeOnlyThatPort) {
  const std::vector<std::string> allow = {"127.0.0.1:8080", "[::1]:9000", "game.test:8443", ".cdn.test:443",
                                          "localhost"};
  struct Case {
    std::string text;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080/a", true},    {"http://127.0.0.1:8081/a", false},  // another port of the same host
      {"http://127.0.0.1/a", false},                                             // http's own port is 80
      {"http://[::1]:9000/", true},         {"http://[::1]:9001/", false},
      {"https://game.test:8443/", true},    {"https://game.test/", false},
      {"https://img.cdn.test/", true},  // https's own port
      {"https://img.cdn.test:444/", false}, {"http://img.cdn.test/", false},
      {"http://localhost:1234/", true},  // no port named: every port
      {"ftp://game.test/", false},
  };
  // With no explicit port, the scheme's own port is compared: 80 for http and 443 for https. A
  // port-less entry takes every port. Against a port-bearing entry an ftp URL matches nothing,
  // even on a listed host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostIsIn(allow), c.allowed);
  }
  // A malformed port takes nothing.
  for (std::string bad : {"game.test:", "game.test:x", "game.test:99999", "[::1]x", "[::1"}) {
    // An entry whose port is empty, non-numeric or out of range, or whose brackets are broken,
    // matches no URL.
    EXPECT_FALSE(URL::parse("https://game.test/")->hostIsIn({bad})) << bad;
  }
  // An IPv6 entry may be written without brackets.
  EXPECT_TRUE(URL::parse("http://[::1]/")->hostIsIn({"::1"}));
}

TEST(URLTest, SecureOrLoopbackTakesHttpsAndThisMachineOnly) {
  struct Case {
    std::string text;
    bool trusted;
  } cases[] = {
      {"https://game.test/", true},
      {"http://game.test/", false},
      {"http://127.0.0.1:8080/", true},
      {"http://[::1]/", true},
      {"http://LOCALHOST/", true},
      {"http://127.0.0.2/", false},
      {"http://localhost.evil.test/", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/", false},
  };
  for (const auto& c : cases) {
    auto url = URL::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->isSecureOrLoopback(), c.trusted) << c.text;
  }
}

}  // namespace
}  // namespace platform
