// The web-view address probe: the rows it keeps from the page's first table, and what it leaves
// alone (no table, tables out of order, a failed load, an empty address).
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/DNSMgr/KSUploadDNSMgr.h"
#include "upload/KSUploadModule2/Webview/KSUpWebView.h"

namespace {

// Loads the page through the probe and lets the web view finish it with the given HTML.
std::shared_ptr<KSUpWebView> webProbeLoad(const std::string& html) {
  auto probe = KSUpWebView::create();
  probe->loadUrl("http://diag.test/");
  // Draining the main run loop lets the probe's queued work create its web view. Before that,
  // webView() can still be empty.
  platform::RunLoop::main()->drain();
  auto view = probe->webView();
  // The probe is returned without a view so that the caller's ASSERT reports the case.
  if (!view) return probe;
  // Every evaluated script is answered with the case's HTML. The test then checks that the last
  // script read innerHTML.
  view->setScriptHandler([html](const std::string&) { return html; });
  view->finishLoad();
  return probe;
}

}  // namespace

TEST(UploadWebProbeTest, KeepsTheRowFragmentsOfTheFirstTable) {
  struct Case {
    const char* name;
    std::string html;
    std::optional<std::string> ip;
    std::optional<std::string> dns;
  };
  // A kept fragment starts at the row's label and ends before "</tr>", or at "</table>" when the
  // row is unclosed, so inner "</td>" tags stay in. When the first "</table>" comes before
  // "<table>", nothing is kept.
  const std::vector<Case> cases = {
      {"both rows",
       "<body><table><tr><td>您的ip为</td><td>203.0.113.5</td></tr><tr><td>Local DNS IP</td><td>198.51.100.53</td></tr>"
       "</table></body>",
       "您的ip为</td><td>203.0.113.5</td>", "Local DNS IP</td><td>198.51.100.53</td>"},
      {"address row only", "<table><tr><td>您的ip为 1.2.3.4</td></tr></table>", "您的ip为 1.2.3.4</td>", std::nullopt},
      {"row without </tr> runs to the table's end", "<table><tr><td>Local DNS IP 9.9.9.9</td></table>", std::nullopt,
       "Local DNS IP 9.9.9.9</td>"},
      {"closing tag before the opening one", "</table><table><tr><td>您的ip为 1.1.1.1</td></tr>", std::nullopt,
       std::nullopt},
      {"no table", "<p>您的ip为 1.1.1.1</p>", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto probe = webProbeLoad(c.html);
    ASSERT_TRUE(probe->webView()) << c.name;
    EXPECT_EQ(probe->webView()->evaluatedScripts().back(), "document.documentElement.innerHTML") << c.name;
    EXPECT_EQ(probe->ip(), c.ip) << c.name;
    EXPECT_EQ(probe->localDnsIp(), c.dns) << c.name;
  }
}

TEST(UploadWebProbeTest, EmptyAddressAndFailedLoadChangeNothing) {
  auto probe = KSUpWebView::create();
  // An empty address never creates a web view, even after the run loop drains.
  probe->loadUrl("");
  platform::RunLoop::main()->drain();
  EXPECT_FALSE(probe->webView());

  probe->loadUrl("http://diag.test/");
  platform::RunLoop::main()->drain();
  ASSERT_TRUE(probe->webView());
  // A failed load, here a timeout, leaves both fields unset.
  probe->webView()->failLoad({"NSURLErrorDomain", -1001, "timed out"});
  EXPECT_FALSE(probe->ip());
  EXPECT_FALSE(probe->localDnsIp());
}

TEST(UploadWebProbeTest, DnsManagerStartsTheProbeOnTheDiagnosisPage) {
  // This resolver answers no host.
  auto dns = KSUploadDNSMgr::create([](const std::string&) { return std::nullopt; });
  dns->startLoadwebView();
  // The probe exists as soon as startLoadwebView returns, but its inner web view only appears once
  // the run loop drains.
  ASSERT_TRUE(dns->webView());
  platform::RunLoop::main()->drain();
  ASSERT_TRUE(dns->webView()->webView());
  EXPECT_EQ(dns->webView()->webView()->request(), KSUpWebView::kDiagnosticPageUrl);
}
