// The running upload as the host logs it and the script runner draws it.
#include <gtest/gtest.h>

#include "sim/harness/UploadProgressBar.h"
#include "sim/host/HostUploadProgress.h"

using platform::Value;

TEST(HostUploadProgressTest, LogLines) {
  SNSFileUploader::Progress p;
  p.index = 2;
  p.sent = 4718592;
  p.total = 10485760;
  // 4718592 of 10485760 is exactly 4.5 MiB of 10 MiB, so the line reads 45%.
  EXPECT_EQ(HostUploadProgress::line(p), "upload 2: 45% (4718592 of 10485760 bytes)");
  p.total = 0;  // nothing known yet
  // A zero total gives 0% rather than dividing by zero.
  EXPECT_EQ(HostUploadProgress::line(p), "upload 2: 0% (4718592 of 0 bytes)");
  // Counts from a server are whatever it says: huge, past the total, negative.
  p.sent = int64_t{1} << 61;
  p.total = int64_t{1} << 62;
  // 2^61 of 2^62 is 50%, though 2^61 × 100 would overflow int64, so the percent must be computed
  // without that product.
  EXPECT_EQ(HostUploadProgress::line(p).substr(0, 13), "upload 2: 50%");
  p.sent = p.total + 5;
  // A count past the total is held at 100%, and a negative one at 0%.
  EXPECT_EQ(HostUploadProgress::line(p).substr(0, 14), "upload 2: 100%");
  p.sent = -7;
  EXPECT_EQ(HostUploadProgress::line(p).substr(0, 12), "upload 2: 0%");
  p.finished = true;
  // Once finished, the state word replaces the percent and counts, and succeeded decides between
  // done and failed.
  EXPECT_EQ(HostUploadProgress::line(p), "upload 2: failed");
  p.succeeded = true;
  EXPECT_EQ(HostUploadProgress::line(p), "upload 2: done");
  HostUploadProgress::install();
  // Straight after install no upload is reported: a null state and a percent of -1.
  EXPECT_TRUE(HostUploadProgress::state().isNull());
  EXPECT_EQ(HostUploadProgress::percent().int64Value(), -1);
}

TEST(HostUploadProgressTest, Bars) {
  auto state = [](int64_t percent, bool finished, bool succeeded) {
    Value v = Value::emptyDictionary();
    v.set("index", int64_t{3});
    v.set("percent", percent);
    v.set("finished", finished);
    v.set("succeeded", succeeded);
    return v;
  };
  struct Case {
    Value state;
    std::string bar;
  };
  // The bar has 20 cells: 45% fills 9 (45 × 20 / 100), 250 is clamped to 100 and fills all 20, and
  // a null state draws nothing.
  const std::vector<Case> cases = {
      {state(0, false, false), "upload 3 [--------------------] 0%"},
      {state(45, false, false), "upload 3 [#########-----------] 45%"},
      {state(100, true, true), "upload 3 [####################] 100% done"},
      {state(0, true, false), "upload 3 [--------------------] 0% failed"},
      {state(250, false, false), "upload 3 [####################] 100%"},  // clamped
      {Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(uploadProgressBar(c.state), c.bar);
}
