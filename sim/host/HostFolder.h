#pragma once
// The folder an app host keeps what it writes in (its sandbox with the account's tickets, its
// renders): one it makes itself, private to the user, inside the folder it is given. The given
// folder is the user's and its mode is never changed.

#include <filesystem>
#include <optional>
#include <string>

// The private folder's name inside the given one.
inline constexpr const char* kHostPrivateFolderName = "twynhome";

// Makes <given>/twynhome with mode 0700, or takes it again when an earlier host made it (a host
// started again on its folder): then it must be a folder, not a link, of this user's and open to
// no one else. nullopt with the reason otherwise.
std::optional<std::filesystem::path> hostPrivateFolder(const std::filesystem::path& given, std::string* error);
