#pragma once
// The contact sheet of a run: every picture it kept, small, in rows, each labelled (host and
// step), drawn with the platform's graphics layer into one PNG.

#include <filesystem>
#include <string>
#include <vector>

struct ContactSheetEntry {
  std::filesystem::path picture;
  std::string label;
};

// Writes the sheet; false with the reason (a picture that cannot be read is drawn as an empty
// frame with its label).
bool writeContactSheet(const std::vector<ContactSheetEntry>& entries, const std::filesystem::path& out,
                       std::string* error);
