// The records' decoders, the loaders and uploaders (one call at a time, detached when they go) and
// the avatar loader (answered inside the call when cached, released when cancelled).

#include "Game/moatkeep/Classes/kyn/CgiDataUploader.h"
#include "Game/moatkeep/Classes/kyn/GameRecords.h"
#include "Game/moatkeep/Classes/kyn/PhotoLoader.h"
#include "Game/moatkeep/tests/GameTestSupport.h"

namespace {

// Loader and uploader callbacks go into one list as "ok op" or "fail op code message", so a single
// vector shows the order of every answer.
template <typename T>
class RecordingLoadListener : public DataLoadListener<T>, public DataResponseListener<T> {
 public:
  void onLoadFinished(const std::string& op, T*) override { events.push_back("ok " + op); }
  void onLoadFailed(int code, const std::string& op, T*, const std::string& m) override {
    events.push_back("fail " + op + " " + std::to_string(code) + " " + m);
  }
  // Response callbacks forward to the load ones, so uploader and loader answers look alike in
  // events.
  void onResponseFinished(const std::string& op, T* d) override { onLoadFinished(op, d); }
  void onResponseFailed(int code, const std::string& op, T* d, const std::string& m) override {
    onLoadFailed(code, op, d, m);
  }
  std::vector<std::string> events;
};

class RecordingPhotoListener : public PhotoLoadListener {
 public:
  // Each event is the URL followed by the file path on success, or by the error code on failure.
  void onPhotoLoaded(const std::string& url, const std::string& path) override { events.push_back(url + " " + path); }
  void onPhotoFailed(const std::string& url, int code) override { events.push_back(url + " " + std::to_string(code)); }
  std::vector<std::string> events;
};

class LoaderTest : public gametest::GameTest {};

TEST_F(LoaderTest, DecodersFillDefaultsAndNormalise) {
  BasicInfo basic;
  ASSERT_TRUE(
      BasicInfoDecoder::fromJson(&basic, R"({"power":4,"uingender":0,"mynick":"阿远","peerhead":"http://h/p"})"));
  EXPECT_EQ(basic.power, 4);
  EXPECT_EQ(basic.uingender, 2) << "anything but 1 is 2";
  EXPECT_EQ(basic.peergender, 1) << "missing is 1";
  // -1 is what a missing maximum score decodes to.
  EXPECT_EQ(basic.mymaxscore, -1);
  EXPECT_EQ(basic.mynick, "阿远");
  EXPECT_EQ(basic.peerhead, "http://h/p");

  GameOverInfo over;
  struct Case {
    const char* json;
    bool newRecord;
  };
  // newrecord is true for 1 and for JSON true; 2 and a missing member both give false.
  for (const Case c : {Case{R"({"newrecord":1})", true}, Case{R"({"newrecord":2})", false}, Case{"{}", false},
                       Case{R"({"newrecord":true})", true}}) {
    ASSERT_TRUE(GameOverInfoDecoder::fromJson(&over, c.json)) << c.json;
    EXPECT_EQ(over.newrecord, c.newRecord) << c.json;
  }

  std::list<RankInfo> ranks;
  const char* twoRows = R"({"list":[{"rankno":1,"uinnick":"a","loverscore":90},{"rankno":2}],"myrankno":5})";
  ASSERT_TRUE(RankInfoDecoder::fromJson(&ranks, twoRows));
  // The two listed rows get one appended row carrying myrankno, so the third entry has rankno -2,
  // uinscore 5 and peerscore 0.
  ASSERT_EQ(ranks.size(), 3u);
  EXPECT_EQ(ranks.front().loverscore, 90);
  EXPECT_EQ(ranks.back().rankno, -2);
  EXPECT_EQ(ranks.back().uinscore, 5);
  EXPECT_EQ(ranks.back().peerscore, 0);

  // Text that is not JSON leaves the list already loaded; JSON without a usable list empties it.
  const std::string tooLong = "[" + std::string(GameReplyBounds::kMaxReplyBytes, ' ') + "]";
  struct BadRanks {
    std::string json;
    size_t left;
  };
  for (const BadRanks& c :
       {BadRanks{"not json", 3}, BadRanks{"", 3}, BadRanks{R"({"list":[)", 3}, BadRanks{tooLong, 3},
        BadRanks{R"({"myrankno":5})", 0}, BadRanks{R"({"list":{"rankno":1}})", 0}, BadRanks{R"({"list":[1,2]})", 0}}) {
    // The list is refilled to three entries before each bad reply, so what is left shows whether
    // the decoder cleared it.
    ASSERT_TRUE(RankInfoDecoder::fromJson(&ranks, twoRows));
    EXPECT_FALSE(RankInfoDecoder::fromJson(&ranks, c.json)) << c.json.substr(0, 20);
    EXPECT_EQ(ranks.size(), c.left) << c.json.substr(0, 20);
  }
  // A null target fails even when the JSON is valid.
  EXPECT_FALSE(GameStartInfoDecoder::fromJson(nullptr, "{}"));

  // Bounded: rows, text members and the reply itself.
  std::string many = R"({"list":[)";
  // 300 rows with 600-byte nicknames exceed both the row bound and the text bound.
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + R"({"uinnick":")" + std::string(600, 'x') + "\"}";
  many += "]}";
  ASSERT_TRUE(RankInfoDecoder::fromJson(&ranks, many));
  // The rows are cut to kMaxRankRows, and the appended myrankno row adds one more.
  EXPECT_EQ(ranks.size(), GameReplyBounds::kMaxRankRows + 1);
  EXPECT_EQ(ranks.front().uinnick.size(), GameReplyBounds::kMaxTextBytes);
  ASSERT_TRUE(BasicInfoDecoder::fromJson(&basic, R"({"mynick":")" + std::string(600, 'a') + "中文\"}"));
  EXPECT_EQ(basic.mynick.size(), GameReplyBounds::kMaxTextBytes);
  // A reply of kMaxReplyBytes letters inside quotes is over the bound and fails as a whole.
  EXPECT_FALSE(BasicInfoDecoder::fromJson(&basic, "\"" + std::string(GameReplyBounds::kMaxReplyBytes, 'a') + "\""));
}

TEST_F(LoaderTest, OneCallAtATimeAndTheUploadersParameters) {
  RecordingLoadListener<BasicInfo> listener;
  {
    // Each load posts "twyn_hm_get" with the op parameter alone, taken from the constructor
    // argument.
    CgiDataLoader<BasicInfo, BasicInfoDecoder> loader("getinfo");
    loader.setListener(&listener);
    loader.loadData();
    loader.loadData();
    ASSERT_EQ(cgi.calls.size(), 1u) << "a second load in flight sends nothing";
    EXPECT_EQ(cgi.at(0).cgi, "twyn_hm_get");
    EXPECT_EQ(cgi.at(0).params, (std::map<std::string, std::string>{{"op", "getinfo"}}));
    // succeed answers the pending call and reports whether one was waiting; the decoded data is
    // then kept on the loader.
    ASSERT_TRUE(cgi.succeed(R"({"power":3})"));
    EXPECT_EQ(loader.data().power, 3);
    loader.loadData();
    ASSERT_EQ(cgi.calls.size(), 2u);
    // Undecodable text reaches the listener as a failure with code 0 and a fixed message, not as a
    // success.
    ASSERT_TRUE(cgi.succeed("[broken"));
    loader.loadData();
    ASSERT_TRUE(cgi.fail(-61011, "limit"));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"ok getinfo", "fail getinfo 0 Data Decode Failed.",
                                                         "fail getinfo -61011 limit"}));
    // This call is left in flight when the loader goes out of scope.
    loader.loadData();
  }
  EXPECT_FALSE(cgi.succeed("{}")) << "the loader went away: its call was detached";

  RecordingLoadListener<GameOverInfo> over;
  CgiDataUploader<GameOverInfo, GameOverInfoDecoder> uploader("twyn_hm_set", "gameover");
  uploader.setListener(&over);
  // The op from the constructor is added to the caller's parameters; comparing std::map values
  // ignores insertion order.
  const std::map<std::string, std::string> params = {{"score", "120"}, {"gameid", "g1"}};
  uploader.uploadData(&params);
  EXPECT_EQ(cgi.at(-1).cgi, "twyn_hm_set");
  EXPECT_EQ(cgi.at(-1).params,
            (std::map<std::string, std::string>{{"op", "gameover"}, {"gameid", "g1"}, {"score", "120"}}));
  ASSERT_TRUE(cgi.succeed(R"({"weekmaxscore":120,"frdrankno":2})"));
  EXPECT_EQ(uploader.data().frdrankno, 2);
  EXPECT_EQ(over.events, std::vector<std::string>{"ok gameover"});

  // Without an app to carry it, a call fails at once.
  CgiTaskNativeProxy::setAdapterFactory(nullptr);
  // With no adapter factory the upload fails inside the call with -500, and a null parameter map
  // is accepted.
  uploader.uploadData(nullptr);
  EXPECT_EQ(over.events.back(), "fail gameover -500 no server connection");
}

TEST_F(LoaderTest, AvatarsAnswerOnceAndCancelledLoadersAreReleased) {
  RecordingPhotoListener listener;
  // A URL with a cached path is answered synchronously, and the loader deletes itself, so
  // liveCount is 0 straight after load.
  images.cached["http://h/cached"] = "/tmp/cached.jpg";
  (new PhotoLoader(&listener))->load("http://h/cached");
  EXPECT_EQ(listener.events, std::vector<std::string>{"http://h/cached /tmp/cached.jpg"});
  EXPECT_EQ(PhotoLoader::liveCount(), 0) << "answered inside the call and gone";
  EXPECT_EQ(ImageDownloadNativeProxy::pendingCount(), 0u) << "no stale pending entry";

  (new PhotoLoader(&listener))->load("http://h/a");
  (new PhotoLoader(&listener))->load("http://h/a");
  (new PhotoLoader(&listener))->load("http://h/b");
  EXPECT_EQ(PhotoLoader::liveCount(), 3);
  EXPECT_EQ(ImageDownloadNativeProxy::pendingCount(), 3u);
  ImageDownloadNativeProxy::cancelAll();
  // Cancelling asks for each distinct URL once, in request order.
  EXPECT_EQ(images.cancelled, (std::vector<std::string>{"http://h/a", "http://h/b"}));
  EXPECT_EQ(PhotoLoader::liveCount(), 0) << "cancelled loaders are released";
  EXPECT_EQ(listener.events.size(), 1u) << "and never answer";
  EXPECT_EQ(ImageDownloadNativeProxy::pendingCount(), 0u);
}

}  // namespace
