// What the facade tells the app is done is on disk when the app hears it, and the stores land in
// the order asked: a process killed at any instant around a login, an exchange, two logins, a
// clearing or a clearing then another account's login leaves a next run that shows every operation
// it was told of, never a cleared account, and never a ticket file that cannot be opened under the
// key the keychain item holds (the ksid's clearing aside: it drops that key on purpose). Each run is
// a process of its own (this test program started again on one home folder); the kill comes from a
// thread of the run itself, at a random instant from the first operation's start or right after an
// operation was told done, on a quiet disk and with a loop of synchronous writes beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/NetworkEnd.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace facadetest;
using Clock = std::chrono::steady_clock;

constexpr const char* kHomeVar = "TWYN_ORVO_KILL_HOME";
constexpr const char* kOpsVar = "TWYN_ORVO_KILL_OPS";            // "login:A,exchange:A,clear:A,clearksid"
constexpr const char* kProgressVar = "TWYN_ORVO_KILL_PROGRESS";  // the run's lines, appended
constexpr const char* kKillVar = "TWYN_ORVO_KILL_AT";            // "none", "at:<us>" or "told:<op>:<us>"
constexpr const char* kOutVar = "TWYN_ORVO_KILL_OUT";

constexpr uint32_t kUinB = 10002;
constexpr const char* kPasswordB = "twyn-pass-5678";
// Runs killed per scenario and disk.
constexpr int kKilledRuns = 8;

std::string uinOf(const std::string& who) {
  return std::to_string(who == "B" ? kUinB : OrvoLoginServer::kTestUin);
}

// A ticket's fingerprint, so the next run can be compared with what the app was told.
std::string fingerprint(const platform::Data& sig) {
  return sig.empty() ? "-" : std::to_string(std::hash<std::string>{}(std::string(sig.begin(), sig.end())));
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);) parts.push_back(part);
  return parts;
}

// A line of the run's progress, whole in one write so a kill never leaves half of it.
void note(int fd, const std::string& line) {
  const std::string whole = line + "\n";
  ASSERT_EQ(::write(fd, whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
}

void killAfter(std::chrono::microseconds delay) {
  std::thread([delay] {
    std::this_thread::sleep_for(delay);
    ::raise(SIGKILL);
  }).detach();
}

// The run: the operations one after another, each started once the one before was told done;
// "asked <i>" before each, "told <i> <ST fingerprint> <us since the first was asked>" as the app
// hears it. Killed as the environment says; without a kill it leaves as the app does.
TEST(FacadeKilledAfterDoneChild, DISABLED_Operate) {
  const char* home = std::getenv(kHomeVar);
  const char* opsText = std::getenv(kOpsVar);
  const char* progress = std::getenv(kProgressVar);
  const char* killText = std::getenv(kKillVar);
  ASSERT_TRUE(home && opsText && progress && killText);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  const int fd = ::open(progress, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const auto ops = split(opsText, ',');
  const auto kill = split(killText, ':');
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
  Servers servers;
  servers.login().addAccount(kUinB, kPasswordB);
  auto delegate = std::make_shared<RecordingDelegate>();
  auto sdk = OrvoSdk::initWithBasicInfo("1.0.0.0", 1, delegate);
  ASSERT_TRUE(waitForPing(*sdk));

  size_t next = 0;
  size_t toldSoFar = 0;
  bool failed = false;
  const auto start = Clock::now();
  auto told = [&](size_t i, const std::string& print) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    note(fd, "told " + std::to_string(i) + " " + print + " " + std::to_string(us));
    ++toldSoFar;
    if (kill[0] == "told" && std::stoul(kill[1]) == i) {
      const long delay = std::stol(kill[2]);
      if (delay == 0) ::raise(SIGKILL);
      killAfter(std::chrono::microseconds(delay));
    }
  };
  std::function<void()> startNext = [&] {
    if (next == ops.size()) return;
    const size_t i = next++;
    const auto op = split(ops[i], ':');
    note(fd, "asked " + std::to_string(i));
    if (op[0] == "login") {
      const std::string password = op[1] == "B" ? kPasswordB : OrvoLoginServer::kTestPassword;
      if (sdk->loginWithPasswd(uinOf(op[1]), kAppid, platform::Value(password), kBitmap, 1) != 0) failed = true;
    } else if (op[0] == "exchange") {
      if (sdk->loginByExchangeSig(uinOf(op[1]), 0, kAppid, kBitmap) != 0) failed = true;
    } else if (op[0] == "clear") {
      sdk->clearUserLoginData(uinOf(op[1]));
      told(i, "-");
      platform::DispatchQueue::main()->async(startNext);
    } else if (op[0] == "clearksid") {
      sdk->clearKsid();
      told(i, "-");
      platform::DispatchQueue::main()->async(startNext);
    }
  };
  delegate->onReport = [&](const Report& r) {
    if (r.name != "success") {
      failed = true;
      return;
    }
    std::string print = "-";
    for (const auto& sig : r.sigs) {
      if (sig && sig->sigName() == "ST" && sig->dwAppid() == kAppid) print = fingerprint(sig->sig());
    }
    told(next - 1, print);
    platform::DispatchQueue::main()->async(startNext);
  };
  if (kill[0] == "at") killAfter(std::chrono::microseconds(std::stol(kill[1])));
  startNext();
  // Until every operation was told (or one failed); a kill may come meanwhile.
  ASSERT_TRUE(pumpUntil([&] { return failed || toldSoFar == ops.size(); }));
  ASSERT_FALSE(failed) << "an operation failed";
  if (kill[0] != "none") {
    // The kill is on its way: the main loop keeps turning as the app's would.
    pumpUntil([] { return false; });
    FAIL() << "the kill did not come";
  }
  ::close(fd);
  platform::DispatchQueue::main()->async([] {
    platform::stopNetworkForExit();
    std::exit(0);
  });
  pumpUntil([] { return false; });
}

// The next run: what it finds. "file none|open|unreadable", then "<who> <ST fingerprint or ->"
// for A and B.
TEST(FacadeKilledAfterDoneChild, DISABLED_Read) {
  const char* home = std::getenv(kHomeVar);
  const char* out = std::getenv(kOutVar);
  ASSERT_TRUE(home && out);
  ASSERT_TRUE(platform::Sandbox::setRoot(home));
  auto info = orvo_platform_info_acquire();
  std::ofstream file(out);
  auto content = platform::FileManager::contentsAtPath(info->sigFilePath());
  file << "file "
       << (!content                                                                          ? "none"
           : OrvoPlatformInfo::sigDictionaryFromFile(*content, info->tgtgtKeyFromKeyChain()) ? "open"
                                                                                             : "unreadable");
  for (const char* who : {"A", "B"}) {
    std::string print = "-";
    auto set = info->sigDictionary().find(uinOf(who));
    if (set != info->sigDictionary().end() && set->second) {
      if (auto st = set->second->sigByAppid(kAppid, "ST")) print = fingerprint(st->sig());
    }
    file << " " << who << " " << print;
  }
  file << "\n";
  orvo_platform_info_release(info);
}

struct Progress {
  std::set<size_t> asked;
  std::map<size_t, std::string> told;  // op -> ST fingerprint ("-" for a clearing)
  long lastToldUs = 0;
};

Progress readProgress(const std::string& path) {
  Progress p;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto words = split(line, ' ');
    if (words.size() == 2 && words[0] == "asked") p.asked.insert(std::stoul(words[1]));
    if (words.size() == 4 && words[0] == "told") {
      p.told[std::stoul(words[1])] = words[2];
      p.lastToldUs = std::stol(words[3]);
    }
  }
  return p;
}

struct Scenario {
  const char* name;
  const char* setup;  // operations of a first run that is not killed (none: a fresh home)
  const char* ops;
};

const Scenario kScenarios[] = {
    {"fresh login", nullptr, "login:A"},
    {"login then exchange", nullptr, "login:A,exchange:A"},
    {"two logins in a row", nullptr, "login:A,login:A"},
    {"login of A then of B", nullptr, "login:A,login:B"},
    {"clearing", "login:A", "clear:A,clearksid"},
    {"clearing then another account's login", "login:A", "clear:A,clearksid,login:B"},
};

// A loop of synchronous writes beside the runs, as a busy disk.
class BusyDisk {
 public:
  explicit BusyDisk(const std::filesystem::path& folder) : path_((folder / "busy").string()) {
    thread_ = std::thread([this] {
      const std::string block(256 * 1024, 'b');
      while (!stop_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        for (int i = 0; i < 8 && !stop_; ++i) {
          if (::write(fd, block.data(), block.size()) < 0) break;
          ::fdatasync(fd);
        }
        ::close(fd);
      }
    });
  }
  ~BusyDisk() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FacadeKilledAfterDone : public ::testing::TestWithParam<std::tuple<Scenario, bool>> {
 protected:
  // Runs the operations in `home`; the progress lines it left.
  Progress operate(const std::string& home, const std::string& ops, const std::string& kill, const std::string& tag) {
    const std::string progress = (platform::testing::tempDir() / ("progress-" + tag)).string();
    platform::testing::ChildTest run("FacadeKilledAfterDoneChild.DISABLED_Operate",
                                     {std::string(kHomeVar) + "=" + home, std::string(kOpsVar) + "=" + ops,
                                      std::string(kProgressVar) + "=" + progress, std::string(kKillVar) + "=" + kill});
    EXPECT_TRUE(run.started());
    auto status = run.wait();
    if (kill == "none") {
      EXPECT_TRUE(platform::testing::ChildTest::passed(status)) << "the run was to end by itself: " << ops;
    } else {
      EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "the run was to be killed";
    }
    return readProgress(progress);
  }
  std::string read(const std::string& home, const std::string& tag) {
    const std::string out = (platform::testing::tempDir() / ("read-" + tag)).string();
    platform::testing::ChildTest run("FacadeKilledAfterDoneChild.DISABLED_Read",
                                     {std::string(kHomeVar) + "=" + home, std::string(kOutVar) + "=" + out});
    EXPECT_TRUE(run.started());
    EXPECT_TRUE(platform::testing::ChildTest::passed(run.wait()));
    return platform::testing::firstLineOf(out);
  }
};

// What a next run may show of each account, given the operations asked and told: the last told
// operation on the account holds, unless a later one on it was asked (its writes may have landed,
// but nothing told earlier than the last told may come back).
void checkNextRun(const std::vector<std::string>& ops, const Progress& setup, const Progress& run,
                  const std::string& seen) {
  const auto words = split(seen, ' ');
  ASSERT_EQ(words.size(), 6u) << seen;
  std::map<std::string, std::string> shown{{words[2], words[3]}, {words[4], words[5]}};
  const std::string file = words[1];
  bool ksidCleared = false;  // asked in this run: it drops the key the old file is sealed under
  for (size_t i = 0; i < ops.size(); ++i) ksidCleared |= ops[i] == "clearksid" && run.asked.count(i);
  if (!ksidCleared) {
    EXPECT_NE(file, "unreadable") << "a ticket file that no stored key opens";
  }

  for (const std::string who : {"A", "B"}) {
    SCOPED_TRACE(who);
    // Told operations on the account, oldest first: the setup's, then this run's.
    std::vector<std::string> toldPrints;
    bool laterAsked = false;
    bool laterClear = false;
    auto walk = [&](const std::vector<std::string>& list, const Progress& p) {
      for (size_t i = 0; i < list.size(); ++i) {
        const auto op = split(list[i], ':');
        if (op.size() != 2 || op[1] != who) continue;
        if (p.told.count(i)) {
          toldPrints.push_back(op[0] == "clear" ? "-" : p.told.at(i));
          laterAsked = laterClear = false;
        } else if (p.asked.count(i)) {
          laterAsked = true;
          laterClear |= op[0] == "clear";
        }
      }
    };
    walk(std::vector<std::string>{"login:A"}, setup);
    walk(ops, run);
    const std::string& now = shown[who];
    if (toldPrints.empty()) {
      if (!laterAsked) {
        EXPECT_EQ(now, "-") << "an account nothing stored";
      }
      continue;
    }
    const std::string last = toldPrints.back();
    if (now == last) continue;
    if (ksidCleared && now == "-" && (last == "-" || laterClear)) continue;
    ASSERT_TRUE(laterAsked) << "told " << last << ", the next run shows " << now;
    // A later operation's writes may have landed; never what an earlier told one left.
    for (size_t k = 0; k + 1 < toldPrints.size(); ++k) {
      if (toldPrints[k] != "-") {
        EXPECT_NE(now, toldPrints[k]) << "an older state came back";
      }
    }
    if (now == "-") {
      EXPECT_TRUE(laterClear || ksidCleared) << "a told login is gone";
    }
  }
}

TEST_P(FacadeKilledAfterDone, TheNextRunShowsWhatWasToldAndNothingCleared) {
  const auto& [scenario, busy] = GetParam();
  std::optional<BusyDisk> disk;
  if (busy) disk.emplace(platform::testing::tempDir());
  const auto ops = split(scenario.ops, ',');
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  namespace fs = std::filesystem;

  // The home every run starts from: fresh, or after the setup's run.
  const fs::path start = platform::testing::tempDir() / "start";
  fs::create_directories(start);
  Progress setup;
  if (scenario.setup) {
    setup = operate(start.string(), scenario.setup, "none", "setup");
    ASSERT_EQ(setup.told.size(), 1u);
  }
  auto homeFor = [&](const std::string& tag) {
    const fs::path home = platform::testing::tempDir() / ("home-" + tag);
    fs::copy(start, home, fs::copy_options::recursive);
    return home.string();
  };

  // A run left alone: how long the operations take, and that all of it is there.
  const std::string calm = homeFor("calm");
  const Progress whole = operate(calm, scenario.ops, "none", "calm");
  ASSERT_EQ(whole.told.size(), ops.size());
  checkNextRun(ops, setup, whole, read(calm, "calm"));
  const long span = std::max(whole.lastToldUs, 1000L);

  for (int r = 0; r < kKilledRuns; ++r) {
    std::string kill;
    if (r % 2 == 0) {
      kill = "at:" + std::to_string(std::uniform_int_distribution<long>(0, span + span / 4)(random));
    } else {
      const size_t op = std::uniform_int_distribution<size_t>(0, ops.size() - 1)(random);
      const long delay = r % 4 == 1 ? 0 : std::uniform_int_distribution<long>(0, 3000)(random);
      kill = "told:" + std::to_string(op) + ":" + std::to_string(delay);
    }
    SCOPED_TRACE("run " + std::to_string(r) + ", killed " + kill);
    const std::string tag = std::to_string(r);
    const std::string home = homeFor(tag);
    const Progress run = operate(home, scenario.ops, kill, tag);
    checkNextRun(ops, setup, run, read(home, tag));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FacadeKilledAfterDone,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::Bool()), [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name + (std::get<1>(info.param) ? "_busyDisk" : "_quietDisk");
                         });

}  // namespace
