#pragma once
// The system's temporary folder, as the run's scratch folders are made in it.

#include <filesystem>
#include <optional>
#include <string>

// The folder TMPDIR names, or /tmp when TMPDIR is unset or empty (as most tools take an empty
// setting); nullopt, with the reason (naming TMPDIR when that setting is the cause), when it is not
// a folder. Never throws.
std::optional<std::filesystem::path> temporaryFolder(std::string* error);
