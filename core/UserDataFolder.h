#pragma once
// The per-user data folder where the program keeps the user's libraries (reference waves,
// user probes, math channels) across runs: $XDG_DATA_HOME/Varlo, or ~/.local/share/Varlo
// when XDG_DATA_HOME is unset, empty or not an absolute path. The folder is not created
// here: the code that saves into it creates it (CreateUserDataFolder), readers never do.
#include <filesystem>
#include <optional>

namespace Tessaryn {

// The folder, or an empty path when neither XDG_DATA_HOME nor HOME gives one.
std::filesystem::path UserDataFolder();

// Creates the folder (and its parents) when it does not exist. False when there is no folder
// or it cannot be created.
bool CreateUserDataFolder();

// Replaces the folder for the whole process (tests point it into a temporary folder);
// std::nullopt goes back to the environment.
void SetUserDataFolderOverride(std::optional<std::filesystem::path> folder);

} // namespace Tessaryn
