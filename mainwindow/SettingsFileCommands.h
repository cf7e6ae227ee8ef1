#pragma once
// The plain rules of the File menu's file commands: default file names, the settings file's
// name and extension rules, and reading a settings file for the import (read first, apply
// nothing unless all of it was taken).
#include "files/ScopeConfiguration.h"

#include <ctime>
#include <filesystem>
#include <string>

namespace Tessaryn {

// Text keys of the settings commands.
inline constexpr int kTextImportDone = 4009;
inline constexpr int kTextImportFailed = 4010;
inline constexpr int kTextExportDone = 4011;
inline constexpr int kTextExportFailed = 4012;
inline constexpr int kTextSettingsFileType = 4016;

// "year-month-day-hour-minute-second", every field after the year two digits wide
// ("2024-01-05-09-03-07"): the wave file's and exports' default name.
std::wstring DefaultWaveFileName(const std::tm& local);
// The same padded with blanks ("%4u-%2u-%2u-%2u-%2u-%2u.cfg"): the settings export's name.
std::wstring DefaultSettingsFileName(const std::tm& local);
// The settings files' filter in the classic form: "<description> (*.cfg)||".
std::wstring SettingsFileFilter(const std::wstring& description);

// The path the export writes: ".cfg" is appended unless the file name (never a folder)
// already holds ".cfg" somewhere (case-sensitive), so "a.cfg.bak" stays as it is.
std::filesystem::path SettingsExportPath(const std::filesystem::path& chosen);
// The import takes a file only when its extension is exactly "cfg" (not "CFG").
bool HasSettingsExtension(const std::filesystem::path& path);

// A UTF-8 path from a file dialog's answer, and back.
std::filesystem::path PathFromDialog(const std::wstring& chosen);
std::string Utf8FromDialog(const std::wstring& chosen);

// Writes the settings file with the user probes; true when it was written.
bool ExportSettingsFile(const std::filesystem::path& chosen, const ProbeList& probes, const ScopeStateStore& store,
                        FileError* error = nullptr);

struct SettingsImport {
    bool taken = false;
    ScopeConfiguration configuration;  // complete only when taken
    std::wstring message;              // 4009, or 4010 followed by why the file was refused
};
// Reads the file for the import; nothing is applied here.
SettingsImport ReadSettingsForImport(const std::filesystem::path& path);

}  // namespace Tessaryn
