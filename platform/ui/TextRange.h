#pragma once
// Text ranges live in the foundation text module; the text classes of the toolkit include them from here.
#include "platform/foundation/TextRange.h"
