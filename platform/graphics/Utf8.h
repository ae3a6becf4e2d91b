#pragma once
// UTF-8 decoding lives in the foundation text module; drawing code may include it from here.
#include "platform/foundation/Utf8.h"
