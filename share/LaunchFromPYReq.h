#pragma once
// This app was launched from the messaging app.

#include "share/BaseReq.h"

class LaunchFromPYReq : public BaseReq {};
