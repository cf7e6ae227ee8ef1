/*
 * Free functions for comparing versions, handling files and folders, formatting the date and
 * keeping the current language. Wide paths are converted to UTF-8 for the system, and the file
 * functions report failure through their result. The language functions share g_languageId under
 * g_languageMutex, and choosing a language from the table also passes its code page to StrCvt.
 * ReadCarFile decodes its text with the code page that StrCvt holds at that moment.
 */
#include "utilities/Functions.h"

#include "utilities/CodePage.h"
#include "utilities/StrCvt.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

namespace VARLO {
namespace {

namespace fs = std::filesystem;

fs::path ToPath(const std::wstring& path) { return fs::path(detail::WideToUtf8(path)); }

// Reads the numbers after the first "v", or after the first "V" if there is no small one; without
// either the list is empty. Empty pieces between dots are skipped and a number ends at its first
// non-digit, so "v1..2b" gives 1 and 2. The last piece is always added, so "v1." gives 1 and 0.
std::vector<long> ParseVersion(const std::wstring& text)
{
    std::vector<long> numbers;
    size_t start = text.find(L'v');
    if (start == std::wstring::npos) {
        start = text.find(L'V');
    }
    if (start == std::wstring::npos) {
        return numbers;
    }
    const std::wstring rest = text.substr(start + 1);
    const auto toNumber = [](const std::wstring& piece) { return std::wcstol(piece.c_str(), nullptr, 10); };
    size_t position = 0;
    while (true) {
        const size_t dot = rest.find(L'.', position);
        if (dot == std::wstring::npos) {
            numbers.push_back(toNumber(rest.substr(position)));
            break;
        }
        if (dot > position) {
            numbers.push_back(toNumber(rest.substr(position, dot - position)));
        }
        position = dot + 1;
    }
    return numbers;
}

struct LanguageRow {
    const wchar_t* id;
    const wchar_t* name;
    unsigned codePage;
};

constexpr LanguageRow kLanguageCodePageTable[] = {
    {L"en", L"English", 28591},
    {L"es", L"Espa\u00f1ol", 28591},
    {L"fr", L"Fran\u00e7aise", 28591},
    {L"de", L"Deutsch", 28591},
    {L"cn", L"\u4e2d\u6587(\u7b80\u4f53)", 936},
    {L"hk", L"\u4e2d\u6587(\u7e41\u9ad4)", 950},
    {L"jp", L"\u65e5\u672c\u306e\u8a00\u8a9e", 932},
    {L"ru", L"\u0420\u0443\u0441\u0441\u043a\u0438\u0439", 1251},
    {L"pl", L"Polski", 28592},
    {L"pt", L"Portugu\u00eas", 28591},
    {L"kr", L"\ud55c\uad6d\uc758", 949},
    {L"se", L"Svensk", 28591},
    {L"nl", L"Nederlands", 28591},
    {L"it", L"Italiano", 28591},
};

std::mutex g_languageMutex;
std::wstring g_languageId = L"cn";

const LanguageRow* FindById(const std::wstring& id)
{
    for (const LanguageRow& row : kLanguageCodePageTable) {
        if (id == row.id) {
            return &row;
        }
    }
    return nullptr;
}

// True when nothing is at the path; else whether removing it (with its contents when
// `recursive`) removed something. False on any error.
bool RemovePath(const std::wstring& path, bool recursive)
{
    std::error_code error;
    const fs::path target = ToPath(path);
    // Links are not followed, so a link is removed itself and a dangling one still counts as
    // present.
    const fs::file_status status = fs::symlink_status(target, error);
    // Tested before `error`, which may be set for a missing path as well.
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    if (error) {
        return false;
    }
    if (!recursive) {
        const bool removed = fs::remove(target, error);
        return !error && removed;
    }
    // remove_all reports a failure as the largest value, which would otherwise pass for a count
    // above zero.
    const std::uintmax_t removed = fs::remove_all(target, error);
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

}  // namespace

int CompareVersion(const std::wstring& a, const std::wstring& b)
{
    const std::vector<long> left = ParseVersion(a);
    const std::vector<long> right = ParseVersion(b);
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        if (left[i] > right[i]) {
            return 1;
        }
        if (left[i] < right[i]) {
            return -1;
        }
    }
    return static_cast<int>(left.size()) - static_cast<int>(right.size());
}

const wchar_t* GetCurPath()
{
    // Worked out once, on the first call, so the returned pointer stays valid for the rest of the
    // program. The text ends with a slash; if the link cannot be read it is just "/".
    static const std::wstring folder = [] {
        std::error_code error;
        const fs::path exe = fs::read_symlink("/proc/self/exe", error);
        std::wstring text = error ? std::wstring() : detail::Utf8ToWide(exe.parent_path().string());
        if (text.empty() || text.back() != L'/') {
            text.push_back(L'/');
        }
        return text;
    }();
    return folder.c_str();
}

bool ReadCarFile(const std::wstring& path, std::wstring& out)
{
    out.clear();
    FILE* file = std::fopen(detail::WideToUtf8(path).c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    std::string bytes;
    // `c` is an int so that the byte 0xFF is not mistaken for EOF. Only the first line is read,
    // and an empty file succeeds with an empty text.
    for (int c = std::fgetc(file); c != EOF && c != '\n' && c != '\r'; c = std::fgetc(file)) {
        bytes.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    out = detail::CodePageToWide(bytes, StrCvt::m_iCodePage.load());
    return true;
}

bool FileExist(const std::wstring& path)
{
    std::error_code error;
    const bool exists = fs::exists(ToPath(path), error);
    return !error && exists;
}

bool DeleteFileW(const std::wstring& path) { return RemovePath(path, false); }

bool CreateDir(const std::wstring& path)
{
    std::error_code error;
    const fs::path target = ToPath(path);
    if (fs::exists(target, error)) {
        return true;
    }
    const bool created = fs::create_directories(target, error);
    return !error && created;
}

bool DeleteDir(const std::wstring& path) { return RemovePath(path, true); }

std::wstring GetCurDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t text[16] = {};
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 is stored as 124, 2 and 5 and
    // gives "20240305".
    std::swprintf(text, 16, L"%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

void SetLangId(const std::wstring& id)
{
    std::lock_guard<std::mutex> lock(g_languageMutex);
    // An id that is not in the table is stored too, but the code page then stays as it was and
    // GetLangNameW leaves its argument untouched.
    g_languageId = id;
    if (const LanguageRow* row = FindById(id)) {
        StrCvt::InitDefCodePage(row->codePage);
    }
}

// Unlike SetLangId, an unknown name changes nothing here.
void SetCurLang(const std::wstring& displayName)
{
    std::lock_guard<std::mutex> lock(g_languageMutex);
    for (const LanguageRow& row : kLanguageCodePageTable) {
        if (displayName == row.name) {
            g_languageId = row.id;
            StrCvt::InitDefCodePage(row.codePage);
            return;
        }
    }
}

void GetLangNameW(std::wstring& out)
{
    std::lock_guard<std::mutex> lock(g_languageMutex);
    if (const LanguageRow* row = FindById(g_languageId)) {
        out = row->name;
    }
}

const wchar_t* GetCurLang()
{
    // Each thread gets its own copy, so the pointer stays usable after the lock is released, until
    // the same thread calls this again.
    thread_local std::wstring copy;
    std::lock_guard<std::mutex> lock(g_languageMutex);
    copy = g_languageId;
    return copy.c_str();
}

}  // namespace VARLO
