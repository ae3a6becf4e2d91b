#pragma once
// How the tools (twyn_sim, twyn_host, twyn_devserver) print a path: as it is, or, when it holds a
// line break or another control character, as a quoted string with those escaped as JSON escapes
// them ("a\nb" stays on one line, and no escape sequence reaches the terminal). Every line that
// names a path prints it through printablePath().

#include <filesystem>
#include <string>

std::string printablePath(const std::filesystem::path& path);

// A lower layer's message that names `path` (a file error, "cannot open \"/a\nb\": ..."), with the
// path as printablePath() prints it.
std::string withPrintablePath(std::string message, const std::filesystem::path& path);

// A file-system error's message, with its paths as printablePath() prints them.
std::string printableFilesystemError(const std::filesystem::filesystem_error& error);
