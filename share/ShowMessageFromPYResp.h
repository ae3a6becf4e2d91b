#pragma once
// This app's answer to a request to show a message.

#include "share/BaseResp.h"

class ShowMessageFromPYResp : public BaseResp {};
