/*
 * Picks the folder a file dialog opens in and remembers the user's choices for the life of the
 * process. Remember stores a chosen path's folder under a key made from the file kind, and
 * StartFolder looks it up by the same key, falling back to the documents folder. ShareFolder maps
 * several extensions to one key. One mutex guards the maps and the home override.
 */
#include "platform/kit/FileDialogFolders.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace Kit {
namespace {

// Relative paths are refused, since they would depend on the working folder. The error_code
// overload makes a missing or unreadable path give false instead of throwing.
bool IsFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    return !path.empty() && path.is_absolute() && std::filesystem::is_directory(path, ec);
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs ("$HOME/..." or an absolute path).
std::filesystem::path DocumentsFromUserDirs(const std::filesystem::path& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path file = (config && *config ? std::filesystem::path(config) : home / ".config") /
                                       "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        // The size test rejects a line that is only the key, whose last quote is the opening one;
        // the length computed below would wrap around.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"')
            continue;
        // For XDG_DOCUMENTS_DIR="$HOME/Docs" the line has 30 characters and the key 19, so 10 are
        // taken: $HOME/Docs. The rest after $HOME is "/Docs", and relative_path drops its slash,
        // because joining an absolute path would discard home.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            return home / std::filesystem::path(value.substr(5)).relative_path();
        return value;
    }
    return {};
}

}  // namespace

std::filesystem::path PathFromWide(const std::wstring& text)
{
    // Goes through u8string so that the bytes are taken as UTF-8 whatever the locale.
    const std::string utf8 = pugi::as_utf8(text);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::wstring WideFromPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return pugi::as_wide(std::string(utf8.begin(), utf8.end()));
}

std::filesystem::path UserHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::filesystem::path UserDocumentsFolder(const std::filesystem::path& home)
{
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && IsFolder(documents))
        return documents;
    if (!home.empty()) {
        if (const std::filesystem::path listed = DocumentsFromUserDirs(home); IsFolder(listed))
            return listed;
        if (IsFolder(home / "Documents"))
            return home / "Documents";
        if (IsFolder(home))
            return home;
    }
    return {};
}

FileDialogFolders& FileDialogFolders::Instance()
{
    static FileDialogFolders folders;
    return folders;
}

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

}  // namespace

std::wstring FileDialogFolders::Key(const std::wstring& kind) const
{
    // Lower-cases before the search because ShareFolder stores lower-case extensions. An extension
    // in no group is its own key.
    std::wstring key = Lower(kind);
    const auto group = groups_.find(key);
    return group == groups_.end() ? key : group->second;
}

void FileDialogFolders::ShareFolder(std::initializer_list<std::wstring> extensions)
{
    if (extensions.size() == 0)
        return;
    // The group's key cannot be an extension: a '|' never is part of one.
    std::wstring group = L"|";
    for (const std::wstring& extension : extensions)
        group += Lower(extension) + L"|";
    // For "PNG" and "jpg" the key is "|png|jpg|". An extension named again in a later call moves
    // to the new group, and a folder remembered under its former key is no longer found for it.
    std::lock_guard lock(mutex_);
    for (const std::wstring& extension : extensions)
        groups_[Lower(extension)] = group;
}

std::filesystem::path FileDialogFolders::StartFolder(const std::wstring& kind) const
{
    std::optional<std::filesystem::path> home;
    {
        // The lock covers the lookup and the copy of the override; the search for the documents
        // folder runs without it. A remembered folder that has vanished is passed over but not
        // erased, so it counts again if it comes back.
        std::lock_guard lock(mutex_);
        const auto it = last_.find(Key(kind));
        if (it != last_.end() && IsFolder(it->second))
            return it->second;
        home = homeOverride_;
    }
    return UserDocumentsFolder(home ? *home : UserHomeFolder());
}

void FileDialogFolders::Remember(const std::wstring& kind, const std::wstring& chosenPath)
{
    // A bare file name has an empty parent, which IsFolder refuses, so the earlier entry stays.
    const std::filesystem::path folder = PathFromWide(chosenPath).parent_path();
    if (!IsFolder(folder))
        return;
    std::lock_guard lock(mutex_);
    last_[Key(kind)] = folder;
}

void FileDialogFolders::Clear()
{
    std::lock_guard lock(mutex_);
    last_.clear();
}

void FileDialogFolders::SetHomeOverride(std::optional<std::filesystem::path> home)
{
    // Affects only the fallback: folders already remembered still come first.
    std::lock_guard lock(mutex_);
    homeOverride_ = std::move(home);
}

}  // namespace Kit
