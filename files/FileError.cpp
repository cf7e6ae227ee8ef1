#include "files/FileError.h"

#include "core/ResourceConfig.h"

#include <cwchar>
#include <vector>

namespace Tessaryn {

std::wstring FileErrorText(const FileError& error)
{
    const CResourceConfig& config = GetResourceConfig();
    std::vector<wchar_t> buffer(512);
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
        std::swprintf(buffer.data(), buffer.size(), config.GetPromptText(kPromptFileDamaged).c_str(), error.section,
                      static_cast<long long>(error.offset));
        return buffer.data();
    case FileErrorKind::OutOfRange:
        std::swprintf(buffer.data(), buffer.size(), config.GetPromptText(kPromptFileOutOfRange).c_str(),
                      error.section);
        return buffer.data();
    }
    return {};
}

} // namespace Tessaryn
