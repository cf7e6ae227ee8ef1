#pragma once
// Where the file dialogs start: in the folder the user last took a file of the same kind from
// (or saved one to), else in the user's documents folder, else in the home folder; never in
// the program's folder or the process's working folder. The kind of a file is its default
// extension (regardless of case), or the group of extensions it was put in (exports of several
// formats, say); requests without one share one entry.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Kit {

class FileDialogFolders {
public:
    static FileDialogFolders& Instance();

    // The folder a dialog for files of this kind starts in.
    std::filesystem::path StartFolder(const std::wstring& kind) const;
    // Remembers the folder of a path the user chose for this kind (when it exists).
    void Remember(const std::wstring& kind, const std::wstring& chosenPath);
    // Files of these extensions share one remembered folder (an extension is in one group).
    void ShareFolder(std::initializer_list<std::wstring> extensions);
    // Forgets every remembered folder (the groups stay).
    void Clear();

    // Tests: the home folder to use instead of the user's (std::nullopt: the user's).
    void SetHomeOverride(std::optional<std::filesystem::path> home);

private:
    std::wstring Key(const std::wstring& kind) const;  // with the mutex held

    mutable std::mutex mutex_;
    std::map<std::wstring, std::filesystem::path> last_;
    std::map<std::wstring, std::wstring> groups_;  // extension -> the group's key
    std::optional<std::filesystem::path> homeOverride_;
};

// The user's home folder ($HOME, else the password database's), empty when there is none.
std::filesystem::path UserHomeFolder();
// The user's documents folder: XDG_DOCUMENTS_DIR (the environment, else user-dirs.dirs),
// else "Documents" in the home folder, else the home folder itself; only existing folders
// count. Empty when there is no home folder either.
std::filesystem::path UserDocumentsFolder(const std::filesystem::path& home);

// Path conversions of the file dialogs' wide texts (UTF-8 underneath).
std::filesystem::path PathFromWide(const std::wstring& text);
std::wstring WideFromPath(const std::filesystem::path& path);

}  // namespace Kit
