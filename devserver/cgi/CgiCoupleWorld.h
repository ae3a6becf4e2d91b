#pragma once
// The CGI backend's small couple world: the accounts with their profiles and pairing state, and
// per couple their home picture, messages, favourites, love records (shares) and anniversaries. Guarded by the backend.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

struct CgiCoupleWorld {
  // Pairing states of a user, as the app numbers them.
  enum State : int32_t { kUnregistered = 0, kFree = 1, kInviteSent = 2, kPaired = 3, kInviteRejected = 4 };

  struct User {
    uint64_t uin = 0;
    std::string nick;
    int32_t sex = 0;
    int32_t state = kFree;
    uint64_t partner = 0;       // when paired
    uint64_t invitedBy = 0;     // a pending invitation to this user
    std::string headUrl;
    std::string pushKey;  // the device's platform push token, as the app set it
    // The main page asks the app to show the visibility-rights screen once ("appauthflag").
    int32_t appAuthFlag = 0;
  };
  struct Message {
    uint64_t id = 0;
    uint64_t from = 0;
    std::string text;
    int64_t time = 0;
  };
  struct Share {
    uint64_t id = 0;
    uint64_t author = 0;
    std::string text;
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
    int64_t time = 0;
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
    std::vector<Message> messages;
    std::vector<Share> shares;
    std::vector<MemorialDay> memorialDays;
    // The festival reminders: on or off, and their day counts.
    bool festivalRemind = true;
    std::vector<int32_t> festivalRemindDays;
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
  // Ids of new custom anniversaries (above the fixed ids 1-4).
  uint64_t nextMemorialId = 100;
  // The server's business configurations by name: {"items": ..., "updateTime": ...}.
  std::map<std::string, platform::Value> bizConfigs;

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

  User* user(uint64_t uin);
  // The couple of a paired user, made on first use; nullptr when the user is not paired.
  Couple* coupleOf(uint64_t uin);
  void pair(uint64_t a, uint64_t b);
  void unpair(uint64_t a);
};
