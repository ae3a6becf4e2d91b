#pragma once
// Server pushes and their acknowledgement (namespace PUSHAPI): "kyn.push" and "kyn.pushrsp".
// Fields are (tag, type, name, default, required when read).

#include <cstdint>
#include <string>
#include <vector>

#include "Brio/tarn/BrioStruct.h"

namespace PUSHAPI {

// One pushed message.
#define PUSHAPI_ST_MSG(F)                 \
  F(0, unsigned int, MsgTime, 0, true)    \
  F(1, std::vector<char>, Data, , true)   \
  F(2, char, Reserved2, 0, false)         \
  F(3, unsigned int, Reserved3, 0, false) \
  F(4, std::string, Reserved4, "", false)
BRIO_STRUCT(PUSHAPI, STMsg, PUSHAPI_ST_MSG)

// "kyn.push" body.
#define PUSHAPI_PUSH(F)                      \
  F(0, std::vector<char>, Uid, , false)      \
  F(1, unsigned int, PushTime, 0, false)     \
  F(2, std::vector<STMsg>, MsgList, , false) \
  F(3, std::string, Reserved3, "", false)    \
  F(4, std::string, Reserved4, "", false)
BRIO_STRUCT(PUSHAPI, Push, PUSHAPI_PUSH)

// "kyn.pushrsp" body (no field at tag 2).
#define PUSHAPI_PUSH_RSP(F)               \
  F(0, std::vector<char>, Uid, , false)   \
  F(1, unsigned int, PushTime, 0, false)  \
  F(3, std::string, Reserved3, "", false) \
  F(4, char, IsBackground, 0, false)      \
  F(5, std::string, Reserved5, "", false)
BRIO_STRUCT(PUSHAPI, PushRsp, PUSHAPI_PUSH_RSP)

// The messages of a push to hand to the push receivers, in order: those whose MsgTime is greater
// than the last push time stored before this push, ordered by MsgTime ascending (messages of one
// MsgTime in list order), none whose Data is empty, and of messages with the same MsgTime and the
// same Data only the first. Times are compared and ordered alike, as unsigned 32-bit numbers.
std::vector<STMsg> messagesToDispatch(const std::vector<STMsg>& messages, uint32_t lastPushTime);

}  // namespace PUSHAPI
