#pragma once
// The CGI backend's small couple world: the accounts with their profiles and pairing state, and
// per couple their home picture, messages, favourites, love records (shares) and anniversaries. Guarded by the backend.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devserver/cgi/CgiEmoji.h"
#include "devserver/cgi/CgiPlayTogether.h"
#include "platform/foundation/Value.h"

struct CgiCoupleWorld {
  // Pairing states of a user, as the app numbers them.
  enum State : int32_t { kUnregistered = 0, kFree = 1, kInviteSent = 2, kPaired = 3, kInviteRejected = 4 };

  // The accounts whose invitation to a user is pending, oldest first: several may invite one
  // account. Assigning an account makes it the only one (0: none).
  struct Inviters {
    Inviters() = default;
    Inviters(uint64_t uin) { *this = uin; }  // NOLINT: a world is written with one inviter or none
    std::vector<uint64_t> uins;
    Inviters& operator=(uint64_t uin) {
      uins.clear();
      if (uin) uins.push_back(uin);
      return *this;
    }
    bool has(uint64_t uin) const { return std::find(uins.begin(), uins.end(), uin) != uins.end(); }
    void add(uint64_t uin) {
      if (!has(uin)) uins.push_back(uin);
    }
    void remove(uint64_t uin) { std::erase(uins, uin); }
  };

  struct User {
    uint64_t uin = 0;
    std::string nick;
    int32_t sex = 0;
    int32_t state = kFree;
    uint64_t partner = 0;       // when paired
    Inviters invitedBy;         // the pending invitations to this user
    std::string headUrl;
    std::string pushKey;  // the device's platform push token, as the app set it
    // The main page asks the app to show the visibility-rights screen once ("appauthflag").
    int32_t appAuthFlag = 0;
    // Who may see that the user is in a couple: 1 everyone, 2 couple and friends, 4 the two.
    int32_t loveStateLevel = 1;
    // The remote-control order the main page carries to this account ("controlflags" and, when
    // set, "controlparam"); it stays until changed.
    int32_t controlFlags = 0;
    std::optional<std::string> controlParam = std::nullopt;
    // The log texts the app uploaded on a remote-control order, the latest last (a few kept).
    std::vector<std::string> uploadedLogs = {};
  };
  struct Message {
    uint64_t id = 0;
    uint64_t from = 0;
    std::string text;
    int64_t time = 0;
    std::string localId;  // the sender's client id ("localid")
    int32_t type = 1;     // the app's message kind
    std::string richval;  // the attachment's description, as the sender wrote it
  };
  // A reply to a comment on a love record, and a comment with its replies (oldest first).
  struct ShareReply {
    uint64_t id = 0;
    uint64_t author = 0;
    std::string text;
    int64_t time = 0;
  };
  struct ShareComment {
    uint64_t id = 0;
    uint64_t author = 0;
    std::string text;
    int64_t time = 0;
    std::vector<ShareReply> replies;
  };
  struct Share {
    uint64_t id = 0;
    uint64_t author = 0;
    std::string text;
    int64_t time = 0;
    std::string localId;    // the writing client's id ("localid")
    int32_t priv = 3;       // 1 public, 3 private
    int32_t type = 501;     // 501 diary, 600 photos
    std::string richval;    // the picture list, as the writer sent it
    int64_t commentCount = 0;
    // Oldest first; commentCount follows their number.
    std::vector<ShareComment> comments;
  };
  // A love record removed from the timeline, or changed (optype 3: its content; otherwise its
  // comment count), at a time (seconds): the window fetches report both.
  struct ShareRemoval {
    uint64_t id = 0;
    std::string localId;
    int64_t time = 0;
  };
  struct ShareChange {
    uint64_t id = 0;
    std::string localId;
    int64_t commentCount = 0;
    int32_t optype = 3;
    int64_t time = 0;
  };
  struct MemorialDay {
    uint64_t id = 0;
    std::string name;
    std::string date;  // "yyyy-MM-dd"; a lunar day as the app sends it ("2014-09-01")
    // The server's kind: 1 fixed (id 1 love day, 2 and 3 birthdays, 4 wedding day), 2 festival,
    // 3 custom, 4 love-day milestone, 5 recommended.
    int32_t type = 3;
    bool lunar = false;
    bool leap = false;
    std::vector<int32_t> remindDays;  // reminder day counts, at most three
    uint64_t creator = 0;
  };
  struct Favourite {
    uint64_t id = 0;
    uint64_t author = 0;
    std::string content;
    int64_t time = 0;     // when the message was written ("orgts"), seconds since 1970
    int32_t type = 1;     // the chat message's kind
    std::string richval;  // its attachment's description
    std::string localId;  // the adding app's id of the message ("localid")
  };
  // One photo of a couple's shared album: "url" is the base address ("800" and "200" appended
  // give the large picture and the thumbnail).
  struct AlbumPhoto {
    uint64_t lloc = 0;
    std::string url;
    std::string desc;
    int64_t uploadTime = 0;
  };
  struct Couple {
    std::string homePicture;
    std::string albumId;
    std::vector<AlbumPhoto> album;
    std::vector<Favourite> favourites;
    // Ids removed from the favourites box, oldest first (the reads' "syncdata").
    std::vector<uint64_t> removedFavourites;
    std::vector<Message> messages;
    // Messages each account has not fetched yet (their sync clears it).
    std::map<uint64_t, int64_t> unreadMessages;
    std::vector<Share> shares;
    std::vector<ShareRemoval> removedShares;
    std::vector<ShareChange> changedShares;
    // Love records each account has not seen yet (the main page's and push 30's "share").
    std::map<uint64_t, int64_t> unreadShares;
    std::vector<MemorialDay> memorialDays;
    // The festival reminders: on or off, and their day counts.
    bool festivalRemind = true;
    std::vector<int32_t> festivalRemindDays;
    // Who may visit the house (1 to 4), and the nick and time (seconds since 1970, 0 none) of its
    // last change.
    int32_t houseLevel = 1;
    std::string houseLevelNick;
    int64_t houseLevelTime = 0;
    // Whether pushes show the message text ("twyn_house_set" "push" 0).
    bool pushDetail = true;
    // The couple's score in tenths (a chat message adds to it), and today's figures as the settings
    // answer carries them.
    int64_t exp = 0;
    platform::Value expDetail = platform::Value::emptyDictionary();
  };

  // The largest list a couple keeps of each kind; the oldest entries go first.
  static constexpr size_t kMaxEntries = 1000;

  std::map<uint64_t, User> users;
  std::map<std::pair<uint64_t, uint64_t>, Couple> couples;
  uint64_t nextId = 1;
  // Voice clips by clip id: where each can be downloaded ("twyn_voiceurl_get").
  std::map<std::string, std::string> voiceClips;
  // The most clip ids one voice-address request may ask for.
  static constexpr size_t kMaxVoiceIds = 64;
  // Scripted faults of the next voice-address replies: entries naming another clip id, and
  // refusals with voiceRefusalCode.
  int voiceMismatchesNext = 0;
  int voiceRefusalsNext = 0;
  int32_t voiceRefusalCode = 1005;
  // Scripted refusals of the next love-record writes and timeline fetches, with shareRefusalCode.
  int shareWriteRefusalsNext = 0;
  int shareFetchRefusalsNext = 0;
  int32_t shareRefusalCode = 1007;
  // Scripted refusals of the next chat sends, with chatRefusalCode.
  int chatRefusalsNext = 0;
  int32_t chatRefusalCode = 1006;
  // Scripted refusals of the next favourites-box requests, with favouriteRefusalCode, and ids
  // whose next removal the box refuses (each once).
  int favouriteRefusalsNext = 0;
  int32_t favouriteRefusalCode = 1007;
  std::set<uint64_t> favouriteRemovalsRefused;
  // Ids of new custom anniversaries (above the fixed ids 1-4).
  uint64_t nextMemorialId = 100;
  // The server's business configurations by name: {"items": ..., "updateTime": ...}.
  std::map<std::string, platform::Value> bizConfigs;
  // The version check's answer fields ("upgrade", "verinfo" with "featureinfo"); no newer version
  // unless a test or script sets them.
  platform::Value appVersion = platform::Value::emptyDictionary();
  // Scripted refusals of the next visibility-right changes, with authorityRefusalCode.
  int authorityRefusalsNext = 0;
  int32_t authorityRefusalCode = 1005;
  // The emoji store ("twyn_suitemj_store"); empty until a server with its pictures is known.
  CgiEmojiStore emojiStore;
  // Play together ("twyn_game_list" and its CGIs); empty until a server with its files is known.
  CgiPlayTogether playTogether;
  // The portrait suits the head CGIs offer: a matching pair, his picture and hers ("url_male",
  // "url_fmale"); empty until a server with their pictures is known.
  struct PortraitSuit {
    uint64_t id = 0;
    std::string male;
    std::string female;
  };
  std::vector<PortraitSuit> portraitSuits;
  // Scripted refusals of the next portrait choices ("twyn_user_head_set"), with headRefusalCode.
  int headRefusalsNext = 0;
  int32_t headRefusalCode = 1008;

  // A push for another account that a handler asks for; the backend sends it over that account's
  // long connections once the reply is made. "data" travels as JSON text.
  struct OutgoingPush {
    uint64_t to = 0;
    int32_t type = 0;
    std::string alert;
    platform::Value data;
  };
  std::vector<OutgoingPush> outbox;
  // Accounts that take no invitations ("twyn_user_invite_set" status 0; the main page's "available").
  std::set<uint64_t> closedToInvites;

  // 10001 and 10002, paired; 10003 and 10004 without a partner.
  static CgiCoupleWorld standard();

  // The couple's shared album id ("album-<uin>" of the asking partner until one is set).
  static std::string albumIdOf(const Couple& couple, uint64_t uin) {
    return couple.albumId.empty() ? "album-" + std::to_string(uin) : couple.albumId;
  }

  User* user(uint64_t uin);
  // The couple of a paired user, made on first use; nullptr when the user is not paired.
  Couple* coupleOf(uint64_t uin);
  void pair(uint64_t a, uint64_t b);
  void unpair(uint64_t a);
};
