/*
 * Builds the default file names, applies the extension rules and wraps saving and loading of the
 * settings file. Export fixes the path before it writes; import checks the extension before it
 * opens anything and reports the outcome in a SettingsImport, leaving the applying to the caller.
 */
#include "mainwindow/SettingsFileCommands.h"

#include "core/ResourceConfig.h"
#include "platform/CodePage.h"

#include <cwchar>

namespace Tessaryn {

namespace {

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

std::wstring Format(const wchar_t* format, const std::tm& t)
{
    wchar_t text[64];
    std::swprintf(text, 64, format, unsigned(t.tm_year + 1900), unsigned(t.tm_mon + 1), unsigned(t.tm_mday),
                  unsigned(t.tm_hour), unsigned(t.tm_min), unsigned(t.tm_sec));
    return text;
}

}  // namespace

std::wstring DefaultWaveFileName(const std::tm& local) { return Format(L"%u-%02u-%02u-%02u-%02u-%02u", local); }

// Blanks fill the short fields: 5 January 2024, 09:03:07 gives "2024- 1- 5- 9- 3- 7.cfg".
std::wstring DefaultSettingsFileName(const std::tm& local) { return Format(L"%4u-%2u-%2u-%2u-%2u-%2u.cfg", local); }

std::wstring SettingsFileFilter(const std::wstring& description) { return description + L" (*.cfg)||"; }

std::filesystem::path SettingsExportPath(const std::filesystem::path& chosen)
{
    if (chosen.filename().string().find(".cfg") != std::string::npos)
        return chosen;
    std::filesystem::path out = chosen;
    // Appends to the name itself, where /= would add a path component: "setup.txt" becomes
    // "setup.txt.cfg".
    out += ".cfg";
    return out;
}

// Looks at the last suffix only, so "a.cfg.bak", which the export leaves unchanged, is refused
// here.
bool HasSettingsExtension(const std::filesystem::path& path) { return path.extension().string() == ".cfg"; }

std::string Utf8FromDialog(const std::wstring& chosen)
{
    return Platform::WideToCodePage(chosen, Platform::kCodePageUtf8);
}

std::filesystem::path PathFromDialog(const std::wstring& chosen) { return std::filesystem::path(Utf8FromDialog(chosen)); }

bool ExportSettingsFile(const std::filesystem::path& chosen, const ProbeList& probes, const ScopeStateStore& store,
                        FileError* error)
{
    // Only the probes are filled in; the other members keep their initial values, and the scope
    // state is passed separately through the store.
    ScopeConfiguration configuration;
    configuration.probes = probes;
    return SaveConfigFile(configuration, store, SettingsExportPath(chosen), error);
}

SettingsImport ReadSettingsForImport(const std::filesystem::path& path)
{
    SettingsImport out;
    FileError error;
    if (!HasSettingsExtension(path)) {
        out.message = Text(kTextImportFailed);
        return out;
    }
    if (!LoadConfigFile(path, out.configuration, &error)) {
        // A failed load may have filled part of the configuration, so it is reset and the caller
        // never sees half a file.
        out.configuration = ScopeConfiguration{};
        out.message = Text(kTextImportFailed);
        const std::wstring why = FileErrorText(error);
        // The reason goes on a second line, and without one the message stays a single line.
        if (!why.empty())
            out.message += L"\n" + why;
        return out;
    }
    out.taken = true;
    out.message = Text(kTextImportDone);
    return out;
}

}  // namespace Tessaryn
