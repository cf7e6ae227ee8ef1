/*
 * Provides the pause and the text checks of the update code; each check only judges its argument
 * and changes nothing, so the caller has to act on the result.
 */
#include "update/UpdateTypes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tessaryn::Update {

void FirmwarePause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name.size() > 64 || name.front() == L'.' || name.find(L"..") != std::wstring::npos)
        return false;
    // Path separators, spaces and letters outside ASCII all fail here.
    return std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' ||
               c == L'_' || c == L'-';
    });
}

bool IsVersionText(const std::wstring& version)
{
    return !version.empty() && version.size() <= 32 &&
           std::all_of(version.begin(), version.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; });
}

bool IsSha256Text(const std::string& text)
{
    // Both letter cases pass, so code that compares digests as text must first bring them to one
    // case.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace Tessaryn::Update
