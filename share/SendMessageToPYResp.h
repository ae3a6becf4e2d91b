#pragma once
// The messaging app's answer to a share.

#include "share/BaseResp.h"

class SendMessageToPYResp : public BaseResp {};
