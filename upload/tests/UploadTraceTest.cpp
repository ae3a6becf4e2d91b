// Trace text, the shared queue and the address record's description.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "upload/KSUploadModule2/Connection/KSUploadQueue.h"
#include "upload/KSUploadModule2/Connection/KSUploadTraceString.h"
#include "upload/KSUploadModule2/IP/KSUpIpInfo.h"

TEST(UploadTraceTest, EntriesWithAndWithoutTimeStamps) {
  KSUploadTraceString t;
  t.traceStr("a");
  t.traceStr("b");
  t.traceFormat("c%d", 3);
  t.traceFormatNT("plain %s", "x");
  t.traceFormat(nullptr);
  // Timed entries get a "(time:seconds.4 digits)" suffix, traceFormatNT entries get none, and
  // every entry ends with "|". The null format adds nothing, so the pattern ends right after
  // "plain x|".
  EXPECT_TRUE(std::regex_match(t.trace(), std::regex(R"(a\(time:\d+\.\d{4}\)\|b\(time:\d+\.\d{4}\)\|c3\(time:\d+\.\d{4}\)\|plain x\|)")))
      << t.trace();
}

TEST(UploadTraceTest, ALongRetryLoopKeepsOnlyTheLatestEntries) {
  KSUploadTraceString t;
  for (int i = 0; i < 5000; ++i) {
    t.traceFormat("retrySendFile times:%d", i);
    t.traceFormatNT("p:%d/100", i);
    // The size bound is checked after every append, so trimming must happen on each call and not
    // only at the end.
    ASSERT_LE(t.trace().size(), KSUploadTraceString::kMaxTraceBytes) << i;
  }
  // Whole entries, ending with the latest.
  EXPECT_TRUE(t.trace().rfind("retrySendFile times:", 0) == 0 || t.trace().rfind("p:", 0) == 0)
      << t.trace().substr(0, 40);
  const std::string tail = "p:4999/100|";
  // The last append is the untimed one for i = 4999, so the trace must end with its text.
  EXPECT_EQ(t.trace().substr(t.trace().size() - tail.size()), tail);
  // A 3×limit run with no separator cannot be kept whole, so it is dropped together with its "|",
  // leaving only "last|".
  t.setTrace(std::string(3 * KSUploadTraceString::kMaxTraceBytes, 'x') + "|last|");
  EXPECT_EQ(t.trace(), "last|");
}

TEST(UploadTraceTest, QueueIsFirstInFirstOutAcrossThreads) {
  KSUploadQueue<int> q;
  EXPECT_FALSE(q.dequeue());
  std::thread a([&] {
    for (int i = 0; i < 1000; ++i) q.enqueue(i);
  });
  // Joining before dequeuing makes this a single-producer order check, not a concurrent one.
  a.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(q.dequeue(), i);
  EXPECT_FALSE(q.dequeue());
}

TEST(UploadTraceTest, IpInfoDescriptionListsDomainFirstAndIpLast) {
  KSUpIpInfo info;
  info.port = 80;
  const std::string text = info.description();
  // Unset strings are printed as "(null)", and each field is followed by a space, so the text ends
  // with "ip:(null) ".
  EXPECT_EQ(text.rfind("domain:(null) ", 0), 0u);
  EXPECT_NE(text.find("port:80 ip:(null) "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "ip:(null) ");
}
