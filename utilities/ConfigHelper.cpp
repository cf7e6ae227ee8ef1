/*
 * Loads an INI-like text file into two maps, one for key=value sections and one for plain-line
 * sections, and saves changed values by editing the lines it read. OpenFile decodes the bytes and
 * splits them into m_lines, then ReadSectionData passes them through ParseLine to fill the maps.
 * WriteConfigKeyVal changes memory only and records the key; CloseFile merges the recorded keys
 * into m_lines, encodes the result and replaces the file. Both passes use ParseLine, so loading
 * and saving classify a line alike. Values can be stored only after Init succeeds with a writable
 * mode.
 */
#include "utilities/ConfigHelper.h"

#include "utilities/CodePage.h"
#include "utilities/StringTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

namespace VARLO {
namespace {

// EMPTY and IGNORED are kept apart for CloseFile: new keys go after a section's last non-empty
// line, so an ignored comment counts there and a blank line does not.
struct ParsedLine {
    enum Kind { EMPTY, KEY_SECTION, LIST_SECTION, PAIR, LIST_LINE, IGNORED } kind = EMPTY;
    std::wstring name;   // section name, or the key of a pair
    std::wstring value;  // value of a pair, or the text of a list line
};

std::wstring TrimRightCopy(std::wstring text)
{
    StringTool::TrimRight(text);
    return text;
}

// The name between `open` and a later `close`, trailing blanks removed; false when the line has
// no such pair.
bool BracketedName(const std::wstring& line, wchar_t open, wchar_t close, std::wstring& name)
{
    const size_t start = line.find(open);
    if (start == std::wstring::npos) {
        return false;
    }
    // The search begins after the opening mark, so a closing mark that stands before it does not
    // count. Text outside the marks is dropped: "[net ] x" gives "net".
    const size_t end = line.find(close, start + 1);
    if (end == std::wstring::npos) {
        return false;
    }
    name = line.substr(start + 1, end - start - 1);
    const size_t last = name.find_last_not_of(L" \t");
    // A name made only of blanks finds no last character and is erased from 0, so "[  ]" is still
    // a header, with an empty name.
    name.erase(last == std::wstring::npos ? 0 : last + 1);
    return true;
}

// Classifies one line as read from the file; `inList` tells whether the current section is a
// line-list section.
ParsedLine ParseLine(const std::wstring& raw, bool inList)
{
    ParsedLine parsed;
    const std::wstring line = TrimRightCopy(raw);
    if (line.empty()) {
        return parsed;
    }
    // Headers are tested before the list check; otherwise a line-list section would swallow the
    // header that ends it.
    if (BracketedName(line, L'[', L']', parsed.name)) {
        parsed.kind = ParsedLine::KEY_SECTION;
        return parsed;
    }
    if (BracketedName(line, L'<', L'>', parsed.name)) {
        parsed.kind = ParsedLine::LIST_SECTION;
        return parsed;
    }
    if (inList) {
        parsed.kind = ParsedLine::LIST_LINE;
        parsed.value = line;
        return parsed;
    }
    parsed.kind = ParsedLine::IGNORED;
    const size_t equals = line.find(L'=');
    // Text is needed on both sides of the mark, so "=v" and "k=" stay IGNORED and a rewrite copies
    // them unchanged. The first mark splits the line: "a=b=c" gives the key "a" and the value
    // "b=c".
    if (equals == std::wstring::npos || equals == 0 || equals == line.size() - 1) {
        return parsed;
    }
    parsed.name = line.substr(0, equals);
    parsed.value = line.substr(equals + 1);
    StringTool::Trim(parsed.name);
    StringTool::Trim(parsed.value);
    // A key of blanks alone, as in "  =v", is empty after trimming and leaves the line IGNORED.
    if (!parsed.name.empty()) {
        parsed.kind = ParsedLine::PAIR;
    }
    return parsed;
}

// The file a path names, symbolic links followed (also to a target that does not exist yet).
std::string FollowLinks(std::string path)
{
    // The hop limit ends the walk when links form a circle.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        // A path that does not exist is returned as it stands, which lets OpenFile create the
        // target of a dangling link.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string target(4096, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        // readlink cuts a long target without an error, so a completely filled buffer is taken as
        // possibly cut and the link is left unresolved.
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            return path;
        }
        target.resize(static_cast<size_t>(length));
        if (target[0] != '/') {
            const size_t slash = path.find_last_of('/');
            // A relative target counts from the folder of the link: "/etc/a.ini" pointing to
            // "b.ini" becomes "/etc/b.ini".
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    return path;
}

// What stands at `path`: nothing, a regular file (writable or not) or something else.
enum class FileState { MISSING, WRITABLE, READ_ONLY, NOT_A_FILE };

// Only ENOENT counts as MISSING. Other stat failures, such as a folder that may not be searched,
// give NOT_A_FILE, so that callers refuse the path instead of creating a file there.
FileState StateOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? FileState::MISSING : FileState::NOT_A_FILE;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileState::NOT_A_FILE;
    }
    // Write bits are checked too: access() grants everything to the superuser.
    return (status.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0 ? FileState::WRITABLE : FileState::READ_ONLY;
}

bool ReadAll(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Decodes from `start`, which lets the caller skip the byte-order mark. A single byte left over at
// the end is dropped.
std::wstring DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian)
{
    std::wstring out;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const unsigned char lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        const unsigned char hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        const char16_t unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned char lo2 = static_cast<unsigned char>(bytes[i + 2 + (bigEndian ? 1 : 0)]);
            const unsigned char hi2 = static_cast<unsigned char>(bytes[i + 2 + (bigEndian ? 0 : 1)]);
            const char16_t next = static_cast<char16_t>(lo2 | (hi2 << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // A surrogate pair becomes one wide character: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600.
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                // Together with the loop's own step this passes over all four bytes of the pair.
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD. The unit after it has not been consumed
        // and is decoded on the next turn.
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(unit));
    }
    return out;
}

void AppendUtf16(std::string& out, char16_t unit, bool bigEndian)
{
    const char lo = static_cast<char>(unit & 0xFF);
    const char hi = static_cast<char>(unit >> 8);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
}

// Reverses DecodeUtf16 but adds no byte-order mark. For 0x1F600 the offset is 0xF600, whose upper
// bits give D83D and lower ten bits DE00; codes above 0x10FFFF become U+FFFD.
std::string EncodeUtf16(const std::wstring& text, bool bigEndian)
{
    std::string out;
    for (wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            AppendUtf16(out, static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)), bigEndian);
            AppendUtf16(out, static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)), bigEndian);
        } else {
            AppendUtf16(out, static_cast<char16_t>(code > 0xFFFF ? 0xFFFD : code), bigEndian);
        }
    }
    return out;
}

// Replaces `path` by `bytes` in one step: write a temporary file beside it, flush it to disk and
// rename it over the original, so that a failure leaves the old file whole.
bool ReplaceFile(const std::string& path, const std::string& bytes)
{
    // The temporary file must be in the same folder because rename cannot move a file across file
    // systems. mkstemp replaces the X characters in this string, so it then holds the real name.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    struct stat original {};
    if (stat(path.c_str(), &original) == 0) {
        // mkstemp creates the file for its owner only, so the permissions of the old file are
        // copied before it takes that file's place.
        fchmod(fd, original.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, hence the second call that puts it back. A new
        // file then gets the usual mode, for example 0644 with a mask of 022.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool ok = true;
    size_t written = 0;
    // write may take fewer bytes than offered, so the loop goes on from `written`. An interrupted
    // call is repeated; any other result of zero or less ends the loop as a failure.
    while (ok && written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands on the left of the && so that it runs after an earlier failure too and the
    // descriptor is not leaked.
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace

ConfigHelper::ConfigHelper() = default;

ConfigHelper::ConfigHelper(const std::wstring& path, const std::wstring& mode) { Init(path, mode); }

// The member initialisers have already run here, so m_open is false and the CloseFile inside the
// assignment has nothing to write.
ConfigHelper::ConfigHelper(const ConfigHelper& other) { *this = other; }

ConfigHelper& ConfigHelper::operator=(const ConfigHelper& other)
{
    if (this == &other) {
        return *this;
    }
    // Pending changes belong to the file this object had open, so they are written before its
    // path, lines and values are overwritten.
    CloseFile();
    m_path = other.m_path;
    m_realPath = other.m_realPath;
    m_loaded = other.m_loaded;
    m_encodeType = other.m_encodeType;
    m_bigEndian = other.m_bigEndian;
    m_hasBom = other.m_hasBom;
    m_newline = other.m_newline;
    m_finalNewline = other.m_finalNewline;
    m_keyMap = other.m_keyMap;
    m_listMap = other.m_listMap;
    m_lines = other.m_lines;
    m_open = false;
    m_modified = false;
    m_changedKeys.clear();
    return *this;
}

ConfigHelper::~ConfigHelper()
{
    // An exception that left a destructor would end the program, so it is stopped here.
    try {
        CloseFile();
    } catch (const std::exception&) {
        // Out of memory while writing back: the file keeps its previous content.
    }
}

bool ConfigHelper::Init(const std::wstring& path, const std::wstring& mode)
{
    if (m_loaded && path == m_path) {
        return true;
    }
    try {
        // This has to come before the maps and paths change, because the write-back still takes
        // its values from m_keyMap and its target from m_realPath.
        CloseFile();
    } catch (const std::exception&) {
        // The previous file keeps its content; the new one is loaded all the same.
    }
    m_keyMap.clear();
    m_listMap.clear();
    m_path = path;
    m_loaded = false;
    bool opened = false;
    try {
        opened = OpenFile(path, mode);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) {
        m_open = false;
        m_lines.clear();
        return false;
    }
    ReadSectionData();
    m_loaded = true;
    const bool writable = mode.find_first_of(L"+wa") != std::wstring::npos;
    if (!writable) {
        // With m_open cleared, WriteConfigKeyVal refuses to store and CloseFile returns at once,
        // while the loaded values stay readable.
        m_open = false;
    }
    return true;
}

bool ConfigHelper::WriteConfigKeyVal(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    if (!m_open) {
        return false;
    }
    // A section or key that does not exist yet is created here. The set of changed keys holds each
    // pair once, however often it is written, and CloseFile fetches the latest value from the map.
    m_keyMap[section][key] = value;
    m_changedKeys.emplace(section, key);
    m_modified = true;
    return true;
}

std::wstring ConfigHelper::ReadConfigKeyVal(const std::wstring& section, const std::wstring& key,
                                            const std::wstring& defaultValue) const
{
    const auto sectionIt = m_keyMap.find(section);
    if (sectionIt == m_keyMap.end()) {
        return defaultValue;
    }
    const auto keyIt = sectionIt->second.find(key);
    return keyIt == sectionIt->second.end() ? defaultValue : keyIt->second;
}

std::list<std::wstring> ConfigHelper::ReadConfigListVal(const std::wstring& section) const
{
    const auto it = m_listMap.find(section);
    return it == m_listMap.end() ? std::list<std::wstring>() : it->second;
}

// The reference shows the live map: later writes, a new Init or an assignment change what the
// caller sees, and it is valid only while the object lives.
const ConfigHelper::KeyMap& ConfigHelper::GetAllMap() const { return m_keyMap; }

// Sets m_open only at the very end, so each early return leaves the object closed. Of the modes,
// "r" sets none of the three flags, "r+" only `writable`, "a" also `create`, and "w" all three.
bool ConfigHelper::OpenFile(const std::wstring& path, const std::wstring& mode)
{
    m_modified = false;
    m_changedKeys.clear();
    m_lines.clear();
    m_nextLine = 0;
    m_open = false;
    m_realPath = FollowLinks(detail::WideToUtf8(path));
    const std::string& file = m_realPath;
    std::string bytes;
    const bool truncate = mode.find(L'w') != std::wstring::npos;
    const bool create = truncate || mode.find(L'a') != std::wstring::npos;
    const bool writable = create || mode.find(L'+') != std::wstring::npos;
    const FileState state = StateOf(file);
    // Refused before anything is created or emptied, so "w" on a read-only file leaves its content
    // alone. A MISSING file passes and is dealt with below.
    if (state == FileState::NOT_A_FILE || (writable && state == FileState::READ_ONLY)) {
        return false;
    }
    // With `truncate` the file is not read at all and `bytes` stays empty.
    if (truncate || !ReadAll(file, bytes)) {
        if (!create) {
            return false;
        }
        // Create the file now, as the C library would; its content starts empty.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0) | O_CLOEXEC, 0666);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        // The first read may have failed on a file that exists but cannot be read. Taking it as
        // empty would make the next rewrite drop its text, so a second failure ends the open.
        if (!truncate && !ReadAll(file, bytes)) {
            return false;
        }
    }
    // Positions past the end read as 0, so files shorter than three bytes can be tested for a
    // byte-order mark too.
    const auto byte = [&bytes](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
    m_encodeType = GetEncodeType(byte(0), byte(1), byte(2));
    std::wstring text;
    switch (m_encodeType) {
    case ENCODE_UTF16:
        m_hasBom = true;
        m_bigEndian = byte(0) == 0xFE;
        text = DecodeUtf16(bytes, 2, m_bigEndian);
        break;
    case ENCODE_UTF8:
        m_hasBom = true;
        text = detail::Utf8ToWide(bytes.substr(3));
        break;
    default:
        m_hasBom = false;
        text = detail::CodePageToWide(bytes, 0);
        break;
    }
    // One CR LF anywhere selects CR LF for the whole rewrite, as does a text without line breaks.
    // LF is chosen only when line feeds exist and none follows a carriage return.
    m_newline = text.find(L"\r\n") != std::wstring::npos || text.find(L'\n') == std::wstring::npos ? L"\r\n" : L"\n";
    // "a\nb" gives false and "a\n" true. An empty text counts as true, so a newly created file
    // will end with a line break.
    m_finalNewline = text.empty() || text.back() == L'\n';
    size_t start = 0;
    // A final line break adds no extra empty line, because `start` then equals the size:
    // "a\r\nb\r\n" gives the two lines "a" and "b".
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
    // This is set for read-only modes as well; Init clears it again for them.
    m_open = true;
    return true;
}

void ConfigHelper::ReadSectionData()
{
    m_nextLine = 0;
    std::wstring section;
    bool inList = false;
    while (m_nextLine < m_lines.size()) {
        const ParsedLine parsed = ParseLine(GetLine(), inList);
        switch (parsed.kind) {
        case ParsedLine::KEY_SECTION:
        case ParsedLine::LIST_SECTION:
            section = parsed.name;
            inList = parsed.kind == ParsedLine::LIST_SECTION;
            if (inList) {
                // Creates the entry even if no line follows, so an empty list section is still
                // present in the map.
                m_listMap[section];
            }
            break;
        case ParsedLine::PAIR:
            if (!section.empty()) {
                // A repeated key overwrites the earlier value, so the last one in the file wins.
                // Pairs before the first header belong to no section and are not stored.
                m_keyMap[section][parsed.name] = parsed.value;
            }
            break;
        case ParsedLine::LIST_LINE:
            m_listMap[section].push_back(parsed.value);
            break;
        default:
            break;
        }
    }
}

// An empty result may be a blank line or the end, so ReadSectionData compares m_nextLine with the
// line count instead of testing the text.
std::wstring ConfigHelper::GetLine()
{
    if (m_nextLine >= m_lines.size()) {
        return std::wstring();
    }
    return m_lines[m_nextLine++];
}

bool ConfigHelper::PutLine(const std::wstring& line)
{
    m_output.push_back(line);
    return true;
}

bool ConfigHelper::CloseFile()
{
    if (!m_open) {
        return true;
    }
    // Both flags are cleared before the work starts, so a later call, such as the one from the
    // destructor, does not write a second time.
    m_open = false;
    if (!m_modified) {
        return true;
    }
    m_modified = false;

    // Rewrite the file line by line: lines of changed keys get their new value (later duplicates
    // of a changed key are dropped, since they would override it), new keys go after the last
    // line of their section, new sections at the end, and everything else stays as it was.
    m_output.clear();
    // Holds the changed keys already put out. The in-place replacement, the insertion of new keys
    // and the final loop share it, so each key is written once.
    std::set<std::pair<std::wstring, std::wstring>> written;
    std::wstring section;
    // Text before the first header is treated as a key section with an empty name; it is copied
    // through and receives no new keys.
    bool inKeySection = true;
    size_t insertAt = 0;  // output position after the current section's last non-empty line
    // Inserts the current section's unwritten keys at `insertAt`. If the output is "[s]", "a=1",
    // "" then insertAt is 2, and a new b=2 lands below a=1 and above the blank line.
    const auto flushNewKeys = [&]() {
        if (!inKeySection) {
            return;
        }
        std::vector<std::wstring> added;
        for (const auto& changed : m_changedKeys) {
            if (changed.first == section && !section.empty() && written.insert(changed).second) {
                added.push_back(changed.second + L"=" + m_keyMap[section][changed.second]);
            }
        }
        m_output.insert(m_output.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
    };
    std::set<std::wstring> sectionsSeen;
    for (const std::wstring& line : m_lines) {
        const ParsedLine parsed = ParseLine(line, !inKeySection);
        if (parsed.kind == ParsedLine::KEY_SECTION || parsed.kind == ParsedLine::LIST_SECTION) {
            // Must run before `section` changes, since the new keys belong to the section that
            // ends here.
            flushNewKeys();
            section = parsed.name;
            inKeySection = parsed.kind == ParsedLine::KEY_SECTION;
            if (inKeySection) {
                sectionsSeen.insert(section);
            }
            PutLine(line);
            // In a section without lines, new keys go directly below the header.
            insertAt = m_output.size();
            continue;
        }
        if (parsed.kind == ParsedLine::PAIR && inKeySection && !section.empty() &&
            m_changedKeys.count({section, parsed.name}) != 0) {
            if (written.insert({section, parsed.name}).second) {
                // The line is built from the trimmed key, so "  a = 1" becomes "a=2"; pairs that
                // did not change keep their spacing.
                PutLine(parsed.name + L"=" + m_keyMap[section][parsed.name]);
                insertAt = m_output.size();
            }
            continue;
        }
        PutLine(line);
        if (parsed.kind != ParsedLine::EMPTY) {
            insertAt = m_output.size();
        }
    }
    // No header follows the last section, so its new keys are added here.
    flushNewKeys();
    // What is still unwritten belongs to sections that have no key header in the file. The header
    // is put out once, before the first such key.
    for (const auto& entry : m_keyMap) {
        bool headerWritten = false;
        for (const auto& pair : entry.second) {
            if (m_changedKeys.count({entry.first, pair.first}) == 0 || written.count({entry.first, pair.first}) != 0) {
                continue;
            }
            if (!headerWritten) {
                PutLine(L"[" + entry.first + L"]");
                headerWritten = true;
            }
            PutLine(pair.first + L"=" + pair.second);
        }
    }
    m_changedKeys.clear();

    std::wstring text;
    for (size_t i = 0; i < m_output.size(); ++i) {
        text += m_output[i];
        if (i + 1 < m_output.size() || m_finalNewline) {
            text += m_newline;
        }
    }
    m_lines = std::move(m_output);
    m_output.clear();
    m_finalNewline = true;

    std::string bytes;
    switch (m_encodeType) {
    case ENCODE_UTF16:
        // The encoders add no mark, so it is put in front here; without it the next load would
        // take the file for ANSI text.
        bytes = m_bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
        bytes += EncodeUtf16(text, m_bigEndian);
        break;
    case ENCODE_UTF8:
        bytes = "\xEF\xBB\xBF" + detail::WideToUtf8(text);
        break;
    default:
        bytes = detail::WideToCodePage(text, 0);
        break;
    }
    // The file may have been made read-only or replaced by a folder since it was read.
    const FileState state = StateOf(m_realPath);
    // A MISSING file is not refused: ReplaceFile then creates it anew from the lines in memory.
    if (state == FileState::READ_ONLY || state == FileState::NOT_A_FILE) {
        return false;
    }
    return ReplaceFile(m_realPath, bytes);
}

// Only a byte-order mark decides, so UTF-8 text without one is read in the ANSI code page.
int ConfigHelper::GetEncodeType(unsigned char b0, unsigned char b1, unsigned char b2)
{
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        return ENCODE_UTF16;
    }
    if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
        return ENCODE_UTF8;
    }
    return ENCODE_ANSI;
}

int ConfigHelper::TrimString(std::wstring& text) { return StringTool::Trim(text); }

int ConfigHelper::TrimLeftString(std::wstring& text) { return StringTool::TrimLeft(text); }

int ConfigHelper::TrimRightString(std::wstring& text) { return StringTool::TrimRight(text); }

}  // namespace VARLO
