#pragma once
// The contact sheet of a run: every picture it kept, small, in rows, each labelled (host and
// step), drawn with the platform's graphics layer into one PNG.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

struct ContactSheetEntry {
  platform::Data picture;  // the picture's PNG bytes (empty: none could be read)
  std::string label;
};

// The sheet as PNG bytes, for the run's picture folder to write; nullopt with the reason (a picture
// that cannot be read is drawn as an empty frame with its label).
std::optional<platform::Data> drawContactSheet(const std::vector<ContactSheetEntry>& entries, std::string* error);
