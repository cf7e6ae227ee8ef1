#pragma once
// Why a wave data file, a settings file or a library could not be read or written, with the
// user text for it. The callers show the text after their own failure message.
#include <cstdint>
#include <string>

namespace Tessaryn {

enum class FileErrorKind {
    None,
    CannotOpen,      // missing, unreadable or not a file
    BadVersion,      // the version (or leading word) is missing or not one this program reads
    Damaged,         // section `section` ends early or is inconsistent at byte `offset`
    OutOfRange,      // a value in section `section` lies outside what it may hold
    CannotWrite,     // the file could not be written; the old one is unchanged
};

struct FileError {
    FileErrorKind kind = FileErrorKind::None;
    int section = 0;        // section number of the file format (1-based)
    int64_t offset = 0;     // byte where the damage was found
    std::string detail;     // for the log

    explicit operator bool() const noexcept { return kind != FileErrorKind::None; }
};

// Prompt numbers of the user texts.
inline constexpr int kPromptFileCannotOpen = 4150;
inline constexpr int kPromptFileBadVersion = 4151;
inline constexpr int kPromptFileDamaged = 4152;        // "%d" section, "%lld" byte
inline constexpr int kPromptFileOutOfRange = 4153;     // "%d" section
inline constexpr int kPromptFileCannotWrite = 4154;
inline constexpr int kPromptLibraryDamaged = 4155;     // "%ls" file, "%d" entries kept, "%ls" kept-aside copy
inline constexpr int kPromptLibraryFolderMissing = 4156;
inline constexpr int kPromptLibraryEntryDropped = 4157; // "%ls" file, "%d" entries dropped

class CResourceConfig;
struct LibraryLoadReport;

// The user text of an error in the current language (empty for no error).
std::wstring FileErrorText(const FileError& error);
std::wstring FileErrorText(const FileError& error, const CResourceConfig& config);

// The text the main window shows once for a library that loaded damaged or with entries
// skipped (empty for a clean load).
std::wstring LibraryLoadReportText(const LibraryLoadReport& report, const CResourceConfig& config);

// The texts of every library report not yet shown, one line each (empty when there is none);
// the reports are handed out once.
std::wstring TakeLibraryLoadReportsText(const CResourceConfig& config);

} // namespace Tessaryn
