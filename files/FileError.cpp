/*
 * Turns error records and library load reports into the texts the user sees. A prompt is picked
 * from the resource configuration, and Format fills in a section, byte offset, path or count where
 * the prompt takes one. TakeLibraryLoadReportsText empties the shared report queue and passes each
 * report through LibraryLoadReportText, so a result that is not shown is lost.
 */
#include "files/FileError.h"

#include "core/ResourceConfig.h"
#include "files/LibraryFiles.h"
#include "platform/CodePage.h"

#include <cwchar>
#include <vector>

namespace Tessaryn {

namespace {

// The arguments must match the pattern's placeholders in number, type and order; a std::wstring
// has to be passed as c_str().
template <typename... Args>
std::wstring Format(const std::wstring& pattern, Args... args)
{
    std::vector<wchar_t> buffer(1024);
    // Negative when the text and its end mark do not fit in the 1024 characters; the unfilled
    // pattern is then shown instead.
    if (std::swprintf(buffer.data(), buffer.size(), pattern.c_str(), args...) < 0) {
        return pattern;
    }
    return buffer.data();
}

std::wstring PathText(const std::filesystem::path& path)
{
    return Platform::CodePageToWide(path.string(), Platform::kCodePageUtf8);
}

} // namespace

std::wstring FileErrorText(const FileError& error)
{
    return FileErrorText(error, GetResourceConfig());
}

std::wstring FileErrorText(const FileError& error, const CResourceConfig& config)
{
    switch (error.kind) {
    case FileErrorKind::None:
        return {};
    case FileErrorKind::CannotOpen:
        return config.GetPromptText(kPromptFileCannotOpen);
    case FileErrorKind::BadVersion:
        return config.GetPromptText(kPromptFileBadVersion);
    case FileErrorKind::CannotWrite:
        return config.GetPromptText(kPromptFileCannotWrite);
    case FileErrorKind::Damaged:
        // "%lld" takes a long long, which int64_t need not be on every platform.
        return Format(config.GetPromptText(kPromptFileDamaged), error.section, static_cast<long long>(error.offset));
    case FileErrorKind::OutOfRange:
        return Format(config.GetPromptText(kPromptFileOutOfRange), error.section);
    }
    return {};
}

std::wstring LibraryLoadReportText(const LibraryLoadReport& report, const CResourceConfig& config)
{
    std::wstring text;
    if (report.damaged) {
        const std::wstring path = PathText(report.path);
        const std::wstring aside = PathText(report.keptAside);
        text = Format(config.GetPromptText(kPromptLibraryDamaged), path.c_str(), static_cast<int>(report.kept),
                      aside.c_str());
    }
    // Tested apart from the damage: a library with both findings gives two lines.
    if (report.dropped != 0) {
        const std::wstring path = PathText(report.path);
        if (!text.empty()) text += L"\n";
        text += Format(config.GetPromptText(kPromptLibraryEntryDropped), path.c_str(), static_cast<int>(report.dropped));
    }
    return text;
}

std::wstring TakeLibraryLoadReportsText(const CResourceConfig& config)
{
    std::wstring text;
    for (const LibraryLoadReport& report : TakeLibraryLoadReports()) {
        const std::wstring line = LibraryLoadReportText(report, config);
        if (line.empty()) continue;
        if (!text.empty()) text += L"\n";
        text += line;
    }
    return text;
}

} // namespace Tessaryn
