#pragma once
// The files of the user math channels:
// - the library file "UDefMathChOp.xml" in the user data folder (plain text despite its name):
//   the record count, then per record its fields one per line, texts preceded by their length
//   in UTF-16 units, CR LF line ends, texts in the ANSI code page. SaveUserMathOps rewrites it
//   atomically after every change made in the math-channel dialog; LoadUserMathOps reads it
//   back at start-up. The reader is strict: anything but a file as the writer makes it is
//   refused whole, the library stays empty and the file is kept as "UDefMathChOp.xml.bad" by
//   the next save.
// - the export file "*.tqmaths": nine "key : value" lines of one record, LF line ends; the
//   import reads it back strictly (CR LF accepted too).
// Numbers are written and read without regard to the process locale.
#include "math/FormulaRecord.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

inline constexpr const char* kMathLibraryName = "UDefMathChOp.xml";
inline constexpr const char* kMathLibraryBadSuffix = ".bad";
inline constexpr const wchar_t* kFormulaExportExtension = L"tqmaths";

// Bounds of a library file the reader accepts.
inline constexpr std::size_t kMathLibraryMaxRecords = 100000;
inline constexpr std::size_t kMathLibraryMaxTextUnits = 1u << 20;      // UTF-16 units per text
inline constexpr std::uintmax_t kMathLibraryMaxFileBytes = 64u << 20;
inline constexpr std::uintmax_t kFormulaExportMaxFileBytes = 16u << 20;

// The lock under which the store's formula library changes (the math-channel dialogs, one
// change at a time, never across a modal run) and under which the main window copies it at
// acquisition start.
std::mutex& FormulaLibraryMutex();

// "UDefMathChOp.xml" in the user data folder; empty when there is no such folder.
std::filesystem::path UserMathOpsPath();

// A scope value as the files write it: printf "%g" when that reads back to the same value
// ("nan", "inf" included), otherwise the fewest significant digits (up to 17) that do.
std::string FormatScopeValue(double value);
// The whole text parsed as a number ("1.25e-005" and "1.25e-05" alike, "nan", "inf");
// std::nullopt when any character is left over or there is no number.
std::optional<double> ParseScopeValue(std::string_view text);

// The file contents in a code page (CR LF for the library, LF for the export). A CR or LF
// inside a text becomes a blank so that every text stays one line.
std::string EncodeFormulaLibrary(const std::vector<FormulaRecord>& records, int codePage);
std::string EncodeFormulaExport(const FormulaRecord& record, int codePage);

// Why a library file was refused: the 1-based line (0: the file as a whole) and a reason.
struct FormulaLibraryError {
    std::size_t line = 0;
    std::string reason;
};

// Reads library file contents. Texts are decoded with `codePage`, or with the other of CP936
// and CP1252 when only that makes every text as long as its length line says (the language
// changed since the file was written); `usedCodePage` receives the one that was used. False
// with the error when the contents are refused; `records` is then untouched.
bool DecodeFormulaLibrary(std::string_view bytes, int codePage, std::vector<FormulaRecord>& records,
                          FormulaLibraryError* error = nullptr, int* usedCodePage = nullptr);

// Start-up: replaces `library` with the records of the library file in the user data folder.
// No file: the library becomes empty and the result is true. A refused file: the library
// becomes empty, the error is logged and kept for TakeMathLibraryLoadError, the file is left
// alone and the next save first renames it "<name>.bad"; the result is false.
bool LoadUserMathOps(std::vector<FormulaRecord>& library);
bool LoadUserMathOps(std::vector<FormulaRecord>& library, const std::filesystem::path& path);

// The last refused load (path and error), handed out once so the main window can show it.
struct MathLibraryLoadFailure {
    std::filesystem::path path;
    FormulaLibraryError error;
};
std::optional<MathLibraryLoadFailure> TakeMathLibraryLoadError();

// Writes the library file atomically (creating the user data folder) in the current ANSI code
// page. False, with a reason in `error` when given, when there is no folder or the write
// fails; the previous file then stays whole.
bool SaveUserMathOps(const std::vector<FormulaRecord>& library, std::string* error = nullptr);
bool SaveUserMathOps(const std::vector<FormulaRecord>& library, const std::filesystem::path& path,
                     std::string* error = nullptr);

// Writes one record as an export file to exactly this path, atomically, in the current ANSI
// code page.
bool ExportFormula(const FormulaRecord& record, const std::filesystem::path& path, std::string* error = nullptr);
// Reads export file contents into `record` (its id as the file gives it). Refused, with the
// 1-based line and a reason, when a line is missing, out of order, has another key or a bad
// number, when text follows the nine lines or when the name is empty; `record` is then
// untouched.
bool DecodeFormulaExport(std::string_view bytes, int codePage, FormulaRecord& record,
                         FormulaLibraryError* error = nullptr);
// Reads an export file in the current ANSI code page; as DecodeFormulaExport, line 0 when the
// file cannot be read.
bool ImportFormula(const std::filesystem::path& path, FormulaRecord& record, FormulaLibraryError* error = nullptr);
// The file name the export's save dialog proposes: the record's name with '/' (and NUL)
// replaced by '_'.
std::wstring ExportFileNameFor(const std::wstring& recordName);

} // namespace Tessaryn
