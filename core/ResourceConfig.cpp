/*
 * Loads the program's settings and texts into memory and reads and writes the INI files behind
 * them. Construction fixes the program folder and fills the text table and version strings; the
 * update strings stay empty until ReadUpdateInfo runs. Methods that touch files first ask
 * GetExeDirectory, so without a folder the loaders leave the members alone and the writers return
 * false. The INI functions keep no state: each call reads the whole file again, and a write puts
 * the whole file back.
 */
#include "core/ResourceConfig.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace Tessaryn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kValueLimit = 255;  // a 256-character buffer with its terminator

std::wstring Trim(const std::wstring& s)
{
    const auto first = s.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const auto last = s.find_last_not_of(L" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool SameNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

std::vector<std::wstring> ReadLines(const fs::path& file, bool& exists)
{
    std::ifstream in(file, std::ios::binary);
    exists = bool(in);
    std::vector<std::wstring> lines;
    if (!in)
        return lines;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A byte order mark left in place would be the first character, so a section header on
        // line one would not be recognised.
        if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(pugi::as_wide(line));
    }
    return lines;
}

// Text after the closing bracket is ignored: "[ Main ] note" gives "Main".
bool IsSection(const std::wstring& line, std::wstring& name)
{
    const std::wstring t = Trim(line);
    if (t.size() < 2 || t.front() != L'[')
        return false;
    const auto close = t.find(L']');
    if (close == std::wstring::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Splits at the first equals sign, so "a = b=c" gives key "a" and value "b=c". A comment after a
// value on the same line stays part of the value.
bool IsKey(const std::wstring& line, std::wstring& key, std::wstring& value)
{
    const std::wstring t = Trim(line);
    if (t.empty() || t.front() == L';' || t.front() == L'#')
        return false;
    const auto eq = t.find(L'=');
    if (eq == std::wstring::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

const fs::path kUpdateFolder = "update";
const fs::path kLanguageIni = fs::path("ZD350Skin") / "Language" / "Language.ini";

// The index is a position in this list: 2 gives ZD350Skin/ESP/Prompt.xml, while -1 or 5 falls back
// to CN. The bound in the test must follow the length of the list.
fs::path PromptFileForLanguage(int index)
{
    static const char* const folders[] = {"CN", "EN", "ESP", "GEN", "IT"};
    const char* folder = (index >= 0 && index < 5) ? folders[index] : "CN";
    return fs::path("ZD350Skin") / folder / "Prompt.xml";
}

}  // namespace

std::wstring ReadIniString(const fs::path& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& fallback)
{
    bool exists = false;
    const auto lines = ReadLines(file, exists);
    bool inSection = false;
    // The first matching key wins, and later sections of the same name are searched too.
    for (const std::wstring& line : lines) {
        std::wstring name, k, v;
        if (IsSection(line, name)) {
            inSection = SameNoCase(name, section);
            continue;
        }
        if (inSection && IsKey(line, k, v) && SameNoCase(k, key)) {
            // One pair of enclosing quotes is removed after trimming, so blanks inside the quotes
            // survive.
            if (v.size() >= 2 && v.front() == L'"' && v.back() == L'"')
                v = v.substr(1, v.size() - 2);
            return v.substr(0, kValueLimit);
        }
    }
    return fallback.substr(0, kValueLimit);
}

int ReadIniInt(const fs::path& file, const std::wstring& section, const std::wstring& key, int fallback)
{
    // The control character marks a missing key, which lets a key with an empty value give 0
    // instead of the fallback.
    const std::wstring text = ReadIniString(file, section, key, L"\x1");
    if (text == L"\x1")
        return fallback;
    // Like the profile functions: leading digits count, anything else gives 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long value = 0;
    // Clamping at every digit keeps the product from overflowing: "12ab" gives 12 and
    // "-99999999999" gives -2147483647.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 0x7FFFFFFFLL);
    return int(negative ? -value : value);
}

// Replaces the key in the first section of that name, adds it there, or appends a new section at
// the end. A missing file counts as empty and is created. The rewrite turns line endings into CRLF
// and drops a byte order mark.
bool WriteIniString(const fs::path& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value)
{
    bool exists = false;
    auto lines = ReadLines(file, exists);
    bool inSection = false;
    bool written = false;
    std::ptrdiff_t sectionEnd = -1;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::wstring name, k, v;
        if (IsSection(lines[i], name)) {
            if (inSection)
                break;
            inSection = SameNoCase(name, section);
            if (inSection)
                sectionEnd = std::ptrdiff_t(i) + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (IsKey(lines[i], k, v) && SameNoCase(k, key)) {
            lines[i] = k + L"=" + value;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            // The insertion point follows the last non-blank line: with "[A]", "x=1", "", "[B]" it
            // ends at 2, so a new key lands above the blank line.
            sectionEnd = std::ptrdiff_t(i) + 1;
        }
    }
    if (!written) {
        if (sectionEnd < 0) {
            lines.push_back(L"[" + section + L"]");
            lines.push_back(key + L"=" + value);
        } else {
            lines.insert(lines.begin() + sectionEnd, key + L"=" + value);
        }
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    for (const std::wstring& line : lines)
        out << pugi::as_utf8(line) << "\r\n";
    return bool(out);
}

fs::path CResourceConfig::RunningProgramFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return {};
    return exe.parent_path();
}

CResourceConfig::CResourceConfig() : CResourceConfig(RunningProgramFolder()) {}

CResourceConfig::CResourceConfig(fs::path programFolder) : folder_(std::move(programFolder))
{
    std::error_code ec;
    // The parameter has been moved from, so only folder_ may be read here.
    haveFolder_ = !folder_.empty() && fs::is_directory(folder_, ec);
    LoadPromptTable();
}

CResourceConfig::~CResourceConfig() = default;

bool CResourceConfig::GetExeDirectory(fs::path& folder) const
{
    if (!haveFolder_)
        return false;
    folder = folder_;
    return true;
}

const std::wstring& CResourceConfig::GetPromptText(int key) const
{
    static const std::wstring empty;
    auto it = promptTable_.find(key);
    return it == promptTable_.end() ? empty : it->second;
}

void CResourceConfig::LoadPromptTable()
{
    fs::path folder;
    std::error_code ec;
    if (GetExeDirectory(folder) && fs::exists(folder / kLanguageIni, ec)) {
        languageIndex_ = ReadIniInt(folder / kLanguageIni, L"LanguageType", L"LanguageKey", 0);
        pugi::xml_document doc;
        const fs::path table = folder / PromptFileForLanguage(languageIndex_);
        if (doc.load_file(table.c_str()) && std::string(doc.document_element().name()) == "ROOT") {
            // Cleared only once the new table has parsed with the expected root, so a failed
            // reload keeps the old texts, although languageIndex_ has already changed.
            promptTable_.clear();
            for (pugi::xml_node p = doc.document_element().child("Prompt"); p; p = p.next_sibling("Prompt")) {
                if (!p.first_attribute())
                    continue;
                // Like atoi: text that is not a number gives 0.
                const int key = int(std::strtol(p.attribute("key").value(), nullptr, 10));
                promptTable_[key] = pugi::as_wide(p.attribute("value").value());
            }
        }
    }
    ReadVersionInfo();
}

void CResourceConfig::ReadVersionInfo()
{
    fs::path folder;
    if (!GetExeDirectory(folder))
        return;
    const fs::path cfg = folder / "cfg.ini";
    serialSwNo_ = ReadIniString(cfg, L"SofeWare", L"serialSwNo");
    softVersion_ = ReadIniString(cfg, L"SofeWare", L"softVersion");
    serialHwNo_ = ReadIniString(cfg, L"FireWare", L"serialHwNo");
    fwVersion_ = ReadIniString(cfg, L"FireWare", L"FwVersion");
    newData_ = ReadIniString(cfg, L"FireWare", L"NewData");
    baseVersion_ = ReadIniString(cfg, L"FireWare", L"BaseVersion");
    baseDate_ = ReadIniString(cfg, L"FireWare", L"BaseDate");
    hwUpdateName_ = ReadIniString(cfg, L"FireWare", L"HwUpdateName");
    usbSerialNo_ = ReadIniString(cfg, L"USBFireWare", L"USBserialNo");
    usbVersion_ = ReadIniString(cfg, L"USBFireWare", L"USBVersion");
    usbUpdateName_ = ReadIniString(cfg, L"USBFireWare", L"USBUpdateName");
    const fs::path internal = folder / "cfg_internal.ini";
    // A non-zero Type makes the internal file's version replace the one just read, even with an
    // empty text when the key is missing there.
    if (ReadIniInt(internal, L"SofeWare", L"Type", 0) != 0)
        softVersion_ = ReadIniString(internal, L"SofeWare", L"softVersion");
}

void CResourceConfig::ReadUpdateInfo()
{
    fs::path folder;
    if (!GetExeDirectory(folder))
        return;
    const fs::path cfg = folder / kUpdateFolder / "cfg.ini";
    updSerialSwNo_ = ReadIniString(cfg, L"SofeWare", L"serialSwNo");
    updSoftVersion_ = ReadIniString(cfg, L"SofeWare", L"softVersion");
    updZipName_ = ReadIniString(cfg, L"SofeWare", L"softZipName");
    updExeName_ = ReadIniString(cfg, L"SofeWare", L"softExeName");
}

std::optional<fs::path> CResourceConfig::GetUpdateProgramPath() const
{
    fs::path folder;
    if (!GetExeDirectory(folder))
        return std::nullopt;
    const std::wstring& name = updExeName_;
    // Joining an absolute path would discard the folder before it, so "/x/a.exe" must not get
    // through. The test for two dots also refuses a name such as "a..b".
    if (name.empty() || name == L"." || name == L".." ||
        name.find_first_of(L"/\\:") != std::wstring::npos || name.find(L"..") != std::wstring::npos ||
        name.find(L'\0') != std::wstring::npos)
        return std::nullopt;
    return folder / kUpdateFolder / fs::path(name);
}

int CResourceConfig::PurgeUpdateFolder() const
{
    fs::path folder;
    if (!GetExeDirectory(folder))
        return 0;
    std::error_code ec;
    int removed = 0;
    // A folder that cannot be opened sets ec and gives an empty range, hence 0.
    for (const auto& entry : fs::directory_iterator(folder / kUpdateFolder, ec)) {
        std::error_code fileEc;
        // Links need their own test because is_regular_file follows them; remove deletes the link
        // and not its target.
        if (entry.is_symlink(fileEc) || entry.is_regular_file(fileEc))
            removed += fs::remove(entry.path(), fileEc) ? 1 : 0;
    }
    return removed;
}

bool CResourceConfig::WriteCfgValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) const
{
    fs::path folder;
    return GetExeDirectory(folder) && WriteIniString(folder / "cfg.ini", section, key, value);
}

// Reads the file afresh, whereas the overload without a parameter returns the index from the last
// LoadPromptTable.
bool CResourceConfig::GetLanguageIndex(int& index) const
{
    fs::path folder;
    std::error_code ec;
    if (!GetExeDirectory(folder) || !fs::exists(folder / kLanguageIni, ec))
        return false;
    index = ReadIniInt(folder / kLanguageIni, L"LanguageType", L"LanguageKey", 0);
    return true;
}

// Changes the file only; languageIndex_ and the texts follow at the next LoadPromptTable.
bool CResourceConfig::SetLanguageIndex(int index) const
{
    fs::path folder;
    std::error_code ec;
    if (!GetExeDirectory(folder) || !fs::exists(folder / kLanguageIni, ec))
        return false;
    return WriteIniString(folder / kLanguageIni, L"LanguageType", L"LanguageKey", std::to_wstring(index));
}

CResourceConfig& GetResourceConfig()
{
    // The language runs this construction once even when several threads call. The object has no
    // lock of its own, so reloads must not overlap with reads.
    static CResourceConfig config;
    return config;
}

}  // namespace Tessaryn
