#pragma once
// The system's temporary folder, as the run's scratch folders and the round's sandbox are made in it.

#include <filesystem>
#include <optional>
#include <string>

// The folder TMPDIR names, or /tmp when TMPDIR is unset or empty (as most tools take an empty
// setting); nullopt, with the reason (naming TMPDIR when that setting is the cause), when it is not
// a folder. Never throws.
std::optional<std::filesystem::path> temporaryFolder(std::string* error);

// A new folder "<prefix>XXXXXX" in the temporary folder, private to the user (mode 0700); nullopt
// with the reason, naming `what` ("the run's scratch folder") and the temporary folder (and TMPDIR
// when that setting named it), when the folder is missing or takes no new folder (not writable,
// full). Never throws.
std::optional<std::filesystem::path> makeScratchFolder(const std::string& prefix, const std::string& what,
                                                       std::string* error);
