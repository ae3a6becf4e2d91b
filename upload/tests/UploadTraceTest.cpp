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
  EXPECT_TRUE(std::regex_match(t.trace(), std::regex(R"(a\(time:\d+\.\d{4}\)\|b\(time:\d+\.\d{4}\)\|c3\(time:\d+\.\d{4}\)\|plain x\|)")))
      << t.trace();
}

TEST(UploadTraceTest, QueueIsFirstInFirstOutAcrossThreads) {
  KSUploadQueue<int> q;
  EXPECT_FALSE(q.dequeue());
  std::thread a([&] {
    for (int i = 0; i < 1000; ++i) q.enqueue(i);
  });
  a.join();
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(q.dequeue(), i);
  EXPECT_FALSE(q.dequeue());
}

TEST(UploadTraceTest, IpInfoDescriptionListsDomainFirstAndIpLast) {
  KSUpIpInfo info;
  info.port = 80;
  const std::string text = info.description();
  EXPECT_EQ(text.rfind("domain:(null) ", 0), 0u);
  EXPECT_NE(text.find("port:80 ip:(null) "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "ip:(null) ");
}
