#pragma once
// A host's "upload_progress" state as the script runner shows it:
// "upload 2 [#########-----------] 45%" (" done" or " failed" at the end); empty for a state
// without an upload.

#include <string>

#include "platform/foundation/Value.h"

std::string uploadProgressBar(const platform::Value& state, int width = 20);
