#pragma once
// The messaging app asks this app for a message.

#include "share/BaseReq.h"

class GetMessageFromPYReq : public BaseReq {};
