/*
 * Reads and writes math-channel records as text in two layouts: a library of many records, where a
 * length line precedes each text, and an export of one record with a key on each line. The Encode
 * and Decode functions work on bytes in memory; Load, Save, Export and Import add file access and
 * the ANSI code page. Decoding splits the bytes into lines, parses them strictly and hands out
 * records only when the whole input is good. A refused load is remembered under g_loadMutex:
 * TakeMathLibraryLoadError reports it once, and the next save to that path first renames the
 * refused file.
 */
#include "math/FormulaLibraryFile.h"

#include "core/AtomicFile.h"
#include "core/UserDataFolder.h"
#include "platform/CodePage.h"

#include <glog/logging.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <system_error>

namespace Tessaryn {
namespace {

// Guards the two variables below.
std::mutex g_loadMutex;
std::optional<MathLibraryLoadFailure> g_loadFailure; // the last refused load, not yet shown
// Empty when no refused file is waiting. It is separate from g_loadFailure because showing the
// message must not cancel the rename.
std::filesystem::path g_refusedFile;                 // kept aside as ".bad" by the next save

// Where wchar_t has 32 bits, a character above 0xFFFF counts as two, as in UTF-16; where it has 16
// bits, the surrogate pair is two elements already. The lengths in a file therefore mean the same
// on both.
std::size_t Utf16Length(std::wstring_view text)
{
    std::size_t n = 0;
    for (wchar_t c : text) {
        n += static_cast<std::uint32_t>(c) > 0xFFFFu ? 2 : 1;
    }
    return n;
}

// The text as one line of the code page: line breaks (and NUL, which no reader would take)
// become blanks.
std::string OneLine(std::wstring_view text, int codePage)
{
    // Replacing one for one keeps the length: a CR LF becomes two blanks.
    std::wstring flat(text);
    for (wchar_t& c : flat) {
        if (c == L'\r' || c == L'\n' || c == L'\0') {
            c = L' ';
        }
    }
    return Platform::WideToCodePage(flat, codePage);
}

// std::to_chars ignores the locale, so no digit grouping gets into the file, and it writes no
// terminating NUL, so result.ptr marks the end. The buffer is ample for 64-bit integers, which
// need at most 20 characters.
template <typename T>
void AppendNumber(std::string& out, T value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Length line and, when not empty, the text line. The length is that of the text as it reads
// back, so a character the code page lacks (written as '?') counts as one.
void AppendText(std::string& out, std::wstring_view text, int codePage, const char* eol)
{
    const std::string line = OneLine(text, codePage);
    AppendNumber(out, Utf16Length(Platform::CodePageToWide(line, codePage)));
    out += eol;
    if (!line.empty()) {
        out += line;
        out += eol;
    }
}

constexpr std::size_t kExportLines = 9;
// Import compares these byte for byte, including the blank at the end, so a line with an empty
// value must keep that blank. Their order also fixes the indexes into the values arrays of the
// export functions.
constexpr const char* kExportKeys[kExportLines] = {
    "DiyFormulaID : ",        "DiyFormulaName : ",      "DiyFormulaScopeMax : ",
    "DiyFormulaScopeMin : ",  "DiyFormulaColor : ",     "DiyFormulaColorText : ",
    "DiyFormulaLongUnit : ",  "DiyFormulaShortUnit : ", "DiyFormula : "};

bool TrimmedEmpty(std::wstring_view text)
{
    return text.find_first_not_of(L" \t\r\n") == std::wstring_view::npos;
}

// The views point into the bytes handed to SplitLines, which must outlive this object.
struct Lines {
    std::vector<std::string_view> lines;
    FormulaLibraryError error;
    bool ok = false;
};

// Splits at LF; a CR is allowed only right before its LF; NUL bytes are refused; the last
// line must end too.
Lines SplitLines(std::string_view bytes)
{
    Lines result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0') {
            // Line numbers in errors start at 1, so the current line is the number of finished
            // lines plus one.
            result.error = {result.lines.size() + 1, "NUL byte"};
            return result;
        }
        if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
            result.error = {result.lines.size() + 1, "line ends with CR alone"};
            return result;
        }
        if (c == '\n') {
            std::size_t end = i;
            // Testing end > start keeps the look back from reading before the first byte when the
            // input begins with LF.
            if (end > start && bytes[end - 1] == '\r') {
                --end;
            }
            result.lines.push_back(bytes.substr(start, end - start));
            start = i + 1;
        }
    }
    // Empty input passes this test with no lines at all; the parsers then refuse it because their
    // first line is absent.
    if (start != bytes.size()) {
        result.error = {result.lines.size() + 1, "the file ends inside a line"};
        return result;
    }
    result.ok = true;
    return result;
}

template <typename T>
std::optional<T> ParseUnsigned(std::string_view text)
{
    // A sign or a blank in front is refused here. Below, ec reports overflow, and a ptr short of
    // the end means trailing characters: as a 32-bit value "4294967295" passes, while "4294967296"
    // and "12 " do not.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Walks through the lines with next_, which moves on only once a line is accepted, so that Fail
// can report next_ + 1 as the faulty line. The lines are held by reference and must outlive the
// parser. One object serves one Parse call, as nothing rewinds next_.
class LibraryParser {
public:
    LibraryParser(const std::vector<std::string_view>& lines, int codePage) : lines_(lines), codePage_(codePage) {}

    bool Parse(std::vector<FormulaRecord>& out)
    {
        std::uint64_t count = 0;
        if (!Unsigned("record count", count)) {
            return false;
        }
        if (count > kMathLibraryMaxRecords) {
            // Unsigned has already stepped past the count line; stepping back makes the error name
            // it.
            --next_;
            return Fail("too many records");
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            FormulaRecord r;
            std::uint64_t id = 0;
            std::uint64_t color = 0;
            // The fields come in the order EncodeFormulaLibrary writes them. The || chain stops at
            // the first failure, so error_ describes that one and later fields are not read.
            if (!Unsigned("id", id, std::numeric_limits<std::uint32_t>::max()) || !Text("name", r.name)
                || !Scope("scope maximum", r.scopeMax) || !Scope("scope minimum", r.scopeMin)
                || !Unsigned("colour", color, std::numeric_limits<std::uint32_t>::max())
                || !Text("colour text", r.colorText) || !Text("long unit", r.longUnit)
                || !Text("short unit", r.shortUnit) || !Text("formula", r.formula)) {
                return false;
            }
            // Ids are stored as unsigned numbers: 4294967295 becomes -1, undoing the cast in
            // EncodeFormulaLibrary.
            r.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(id));
            r.color = static_cast<std::uint32_t>(color);
            out.push_back(std::move(r));
        }
        // Empty lines after the last record are tolerated. next_ itself is the counter, so Fail
        // names the offending line.
        for (; next_ < lines_.size(); ++next_) {
            if (!lines_[next_].empty()) {
                return Fail("text after the last record");
            }
        }
        return true;
    }

    const FormulaLibraryError& Error() const { return error_; }
    bool LengthMismatch() const { return lengthMismatch_; }

private:
    bool Fail(std::string reason)
    {
        error_ = {next_ + 1, std::move(reason)};
        return false;
    }

    // Does not advance next_; the caller does that after accepting the content. When the lines
    // have run out, the error points one past the last line.
    bool Take(const char* what, std::string_view& line)
    {
        if (next_ >= lines_.size()) {
            next_ = lines_.size();
            return Fail(std::string("the file ends before the ") + what);
        }
        line = lines_[next_];
        return true;
    }

    bool Unsigned(const char* what, std::uint64_t& value,
                  std::uint64_t max = std::numeric_limits<std::uint64_t>::max())
    {
        std::string_view line;
        if (!Take(what, line)) {
            return false;
        }
        const auto parsed = ParseUnsigned<std::uint64_t>(line);
        if (!parsed || *parsed > max) {
            return Fail(std::string("not a valid ") + what);
        }
        value = *parsed;
        ++next_;
        return true;
    }

    bool Scope(const char* what, double& value)
    {
        std::string_view line;
        if (!Take(what, line)) {
            return false;
        }
        const auto parsed = ParseScopeValue(line);
        if (!parsed) {
            return Fail(std::string("not a valid ") + what);
        }
        value = *parsed;
        ++next_;
        return true;
    }

    // The counterpart of AppendText: a length line, then a text line unless the length is 0. The
    // length is checked against the limit before the text is converted, with next_ set back so
    // that the error names the length line.
    bool Text(const char* what, std::wstring& text)
    {
        std::uint64_t length = 0;
        if (!Unsigned((std::string(what) + " length").c_str(), length)) {
            return false;
        }
        if (length > kMathLibraryMaxTextUnits) {
            --next_;
            return Fail(std::string(what) + " too long");
        }
        if (length == 0) {
            return true;
        }
        std::string_view line;
        if (!Take(what, line)) {
            return false;
        }
        text = Platform::CodePageToWide(line, codePage_);
        // The length reveals a wrong code page: two bytes that form one character in a double-byte
        // page read as two characters in a single-byte page, so 2 stands against a stored 1. The
        // flag tells DecodeFormulaLibrary that another page is worth a try.
        if (Utf16Length(text) != length) {
            lengthMismatch_ = true;
            return Fail(std::string(what) + " does not have the length of its length line");
        }
        ++next_;
        return true;
    }

    const std::vector<std::string_view>& lines_;
    int codePage_;
    std::size_t next_ = 0;
    FormulaLibraryError error_;
    bool lengthMismatch_ = false;
};

void NoteRefusedLoad(const std::filesystem::path& path, const FormulaLibraryError& error)
{
    LOG(WARNING) << "math-channel library " << path.string() << " not loaded: line " << error.line << ": "
                 << error.reason;
    // One lock covers both assignments, so the message and the path to set aside belong to the
    // same load.
    std::lock_guard lock(g_loadMutex);
    g_loadFailure = MathLibraryLoadFailure{path, error};
    g_refusedFile = path;
}

// A file the last load refused is renamed "<name>.bad" before it is replaced, once.
bool KeepRefusedFileAside(const std::filesystem::path& path, std::string* error)
{
    std::lock_guard lock(g_loadMutex);
    // A save to a different path leaves the note in place for a later save to the refused one.
    if (g_refusedFile.empty() || g_refusedFile != path) {
        return true;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::path bad = path;
        bad += kMathLibraryBadSuffix;
        // An older ".bad" file is replaced. If the rename fails, g_refusedFile keeps its path and
        // the caller gives up the save, so the refused file stays where it is and the next save
        // tries again.
        std::filesystem::rename(path, bad, ec);
        if (ec) {
            if (error) {
                *error = "cannot rename " + path.string() + ": " + ec.message();
            }
            return false;
        }
    }
    // Without this, the next save would move the newly written, good library aside as well.
    g_refusedFile.clear();
    return true;
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string* error)
{
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

// The whole of a file of at most maxBytes; false and why when it is larger or cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& bytes,
                   std::string& reason)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Checking the size first means an oversized file is turned down before memory is set aside
    // for it; exactly maxBytes is still accepted.
    if (ec || size > maxBytes) {
        reason = ec ? "cannot read the file: " + ec.message() : "file too large";
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    // Exactly the measured number of bytes must arrive, followed by the end of the file. A file
    // that shrank since file_size fails the read, one that grew fails the peek.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))
        || in.peek() != std::char_traits<char>::eof()) {
        reason = "cannot read the file";
        return false;
    }
    return true;
}

} // namespace

// A different mutex from g_loadMutex. The load and save functions here do not lock it themselves,
// so a caller may hold it while calling them.
std::mutex& FormulaLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path UserMathOpsPath()
{
    const std::filesystem::path folder = UserDataFolder();
    // An empty folder is returned as it is, because appending the name would give a path relative
    // to the current directory.
    return folder.empty() ? folder : folder / kMathLibraryName;
}

std::string FormatScopeValue(double value)
{
    char buffer[64];
    // Takes the fewest digits, from six up, that read back as the same double. 0.1 is done at
    // once; 1234567 gives 1.23457e+06 at six digits, which reads as 1234570, and so is written
    // with seven. Seventeen digits are enough for any finite double.
    for (int precision = 6; precision <= 17; ++precision) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        const std::string text(buffer, result.ptr);
        const auto back = ParseScopeValue(text);
        // NaN is unequal even to itself, so it would fail the read-back test at each precision;
        // value != value catches it in the first round.
        if (value != value || (back && *back == value)) {
            return text;
        }
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<double> ParseScopeValue(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    // std::from_chars takes '.' as the decimal point in any locale and accepts no leading blank or
    // '+'. The whole text must be used up, and a number beyond double's range, such as "1e999", is
    // refused.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string EncodeFormulaLibrary(const std::vector<FormulaRecord>& records, int codePage)
{
    static constexpr const char* eol = "\r\n";
    std::string out;
    AppendNumber(out, records.size());
    out += eol;
    for (const FormulaRecord& r : records) {
        // Written as unsigned because ParseUnsigned accepts no minus sign: -1 goes out as
        // 4294967295.
        AppendNumber(out, static_cast<std::uint32_t>(r.id));
        out += eol;
        AppendText(out, r.name, codePage, eol);
        // The maximum goes before the minimum; LibraryParser::Parse reads them in this order.
        out += FormatScopeValue(r.scopeMax) + eol;
        out += FormatScopeValue(r.scopeMin) + eol;
        AppendNumber(out, r.color);
        out += eol;
        AppendText(out, r.colorText, codePage, eol);
        AppendText(out, r.longUnit, codePage, eol);
        AppendText(out, r.shortUnit, codePage, eol);
        AppendText(out, r.formula, codePage, eol);
    }
    return out;
}

// Needs no length lines, because each text is the rest of its line after the key. Lines end with
// LF here, not with CR LF as in the library; SplitLines accepts both.
std::string EncodeFormulaExport(const FormulaRecord& r, int codePage)
{
    std::string values[kExportLines];
    AppendNumber(values[0], r.id);
    values[1] = OneLine(r.name, codePage);
    values[2] = FormatScopeValue(r.scopeMax);
    values[3] = FormatScopeValue(r.scopeMin);
    AppendNumber(values[4], r.color);
    values[5] = OneLine(r.colorText, codePage);
    values[6] = OneLine(r.longUnit, codePage);
    values[7] = OneLine(r.shortUnit, codePage);
    values[8] = OneLine(r.formula, codePage);
    std::string out;
    for (std::size_t i = 0; i < kExportLines; ++i) {
        out += kExportKeys[i];
        out += values[i];
        out += '\n';
    }
    return out;
}

bool DecodeFormulaExport(std::string_view bytes, int codePage, FormulaRecord& record, FormulaLibraryError* error)
{
    auto fail = [error](std::size_t line, std::string reason) {
        if (error) {
            *error = {line, std::move(reason)};
        }
        return false;
    };
    if (bytes.size() > kFormulaExportMaxFileBytes) {
        return fail(0, "file too large");
    }
    const Lines split = SplitLines(bytes);
    if (!split.ok) {
        return fail(split.error.line, split.error.reason);
    }
    std::string_view values[kExportLines];
    // Each key must be on its own line in the order of kExportKeys. The values are views into
    // bytes, so nothing is copied until the texts are converted.
    for (std::size_t i = 0; i < kExportLines; ++i) {
        if (i >= split.lines.size()) {
            return fail(i + 1, std::string("the file ends before \"") + kExportKeys[i] + "\"");
        }
        const std::string_view line = split.lines[i];
        if (!line.starts_with(kExportKeys[i])) {
            return fail(i + 1, std::string("the line does not start with \"") + kExportKeys[i] + "\"");
        }
        values[i] = line.substr(std::char_traits<char>::length(kExportKeys[i]));
    }
    for (std::size_t i = kExportLines; i < split.lines.size(); ++i) {
        if (!split.lines[i].empty()) {
            return fail(i + 1, "text after the last line");
        }
    }
    FormulaRecord r;
    const auto id = ParseUnsigned<std::uint32_t>(values[0]);
    const auto scopeMax = ParseScopeValue(values[2]);
    const auto scopeMin = ParseScopeValue(values[3]);
    const auto color = ParseUnsigned<std::uint32_t>(values[4]);
    if (!id) {
        return fail(1, "not a valid id");
    }
    if (!scopeMax || !scopeMin) {
        return fail(scopeMax ? 4 : 3, "not a valid scope value");
    }
    if (!color) {
        return fail(5, "not a valid colour");
    }
    r.id = static_cast<std::int32_t>(*id);
    r.scopeMax = *scopeMax;
    r.scopeMin = *scopeMin;
    r.color = *color;
    std::wstring* texts[] = {&r.name, &r.colorText, &r.longUnit, &r.shortUnit, &r.formula};
    // Positions in values, parallel to texts; the line number in the file is one higher, hence the
    // + 1 in the error.
    const std::size_t textLines[] = {1, 5, 6, 7, 8};
    for (std::size_t t = 0; t < std::size(texts); ++t) {
        *texts[t] = Platform::CodePageToWide(values[textLines[t]], codePage);
        // The same limit as in LibraryParser::Text: a longer text could be saved to the library
        // but would make the next load fail.
        if (Utf16Length(*texts[t]) > kMathLibraryMaxTextUnits) {
            return fail(textLines[t] + 1, "text too long");
        }
    }
    // The name is the only text that must not be blank; the units, colour text and formula may be
    // empty.
    if (TrimmedEmpty(r.name)) {
        return fail(2, "the formula has no name");
    }
    record = std::move(r);
    return true;
}

// Tries the given code page first and then the other known ones, until the text lengths fit.
// records and usedCodePage are set only on success.
bool DecodeFormulaLibrary(std::string_view bytes, int codePage, std::vector<FormulaRecord>& records,
                          FormulaLibraryError* error, int* usedCodePage)
{
    if (bytes.size() > kMathLibraryMaxFileBytes) {
        if (error) {
            *error = {0, "file too large"};
        }
        return false;
    }
    // One split serves all the pages tried, since it works on bytes: the second byte of a GBK
    // character is 0x40 or more and so cannot be mistaken for CR or LF.
    const Lines split = SplitLines(bytes);
    if (!split.ok) {
        if (error) {
            *error = split.error;
        }
        return false;
    }
    std::vector<int> pages{codePage};
    for (int other : {Platform::kCodePageGbk, Platform::kCodePageWestern}) {
        // Leaves out the page already in the list, which would only fail again in the same way.
        if (other != codePage) {
            pages.push_back(other);
        }
    }
    FormulaLibraryError first;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        LibraryParser parser(split.lines, pages[i]);
        // A new vector for each attempt, because a failed Parse leaves behind the records it had
        // read up to then.
        std::vector<FormulaRecord> parsed;
        if (parser.Parse(parsed)) {
            records = std::move(parsed);
            if (usedCodePage) {
                *usedCodePage = pages[i];
            }
            return true;
        }
        // The error passed on is that of the requested page, even when later pages fail at other
        // lines.
        if (i == 0) {
            first = parser.Error();
        }
        if (!parser.LengthMismatch()) {
            break; // another code page cannot mend a fault of the structure
        }
    }
    if (error) {
        *error = first;
    }
    return false;
}

// Without a user data folder the library is simply empty, and that counts as success.
bool LoadUserMathOps(std::vector<FormulaRecord>& library)
{
    const std::filesystem::path path = UserMathOpsPath();
    if (path.empty()) {
        library.clear();
        return true;
    }
    return LoadUserMathOps(library, path);
}

// Empties the library first, so it is also empty after a failure. A file that does not exist gives
// true, since there is nothing to load before the first save. False means the file was refused,
// and NoteRefusedLoad has then kept the reason and the path.
bool LoadUserMathOps(std::vector<FormulaRecord>& library, const std::filesystem::path& path)
{
    library.clear();
    {
        // What an earlier load found (shown or not) no longer describes the file.
        std::lock_guard lock(g_loadMutex);
        g_loadFailure.reset();
        g_refusedFile.clear();
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return true;
    }
    FormulaLibraryError error;
    std::string bytes;
    if (!ReadWholeFile(path, kMathLibraryMaxFileBytes, bytes, error.reason)) {
        NoteRefusedLoad(path, error);
        return false;
    }
    std::vector<FormulaRecord> records;
    if (!DecodeFormulaLibrary(bytes, Platform::GetAnsiCodePage(), records, &error)) {
        NoteRefusedLoad(path, error);
        return false;
    }
    library = std::move(records);
    return true;
}

std::optional<MathLibraryLoadFailure> TakeMathLibraryLoadError()
{
    std::lock_guard lock(g_loadMutex);
    auto failure = std::move(g_loadFailure);
    // Moving from an optional leaves it engaged, so without the reset the next call would report a
    // failure again. g_refusedFile is left alone, and the next save still keeps the file aside.
    g_loadFailure.reset();
    return failure;
}

bool SaveUserMathOps(const std::vector<FormulaRecord>& library, std::string* error)
{
    const std::filesystem::path path = UserMathOpsPath();
    if (path.empty()) {
        if (error) {
            *error = "no user data folder";
        }
        return false;
    }
    // The folder has to exist before the overload below writes into it.
    if (!CreateUserDataFolder()) {
        if (error) {
            *error = "cannot create " + path.parent_path().string();
        }
        return false;
    }
    return SaveUserMathOps(library, path, error);
}

bool SaveUserMathOps(const std::vector<FormulaRecord>& library, const std::filesystem::path& path, std::string* error)
{
    // Must come before the write, which would otherwise replace the refused file and lose the
    // records in it.
    if (!KeepRefusedFileAside(path, error)) {
        return false;
    }
    return WriteText(path, EncodeFormulaLibrary(library, Platform::GetAnsiCodePage()), error);
}

// Writes directly, without KeepRefusedFileAside, which concerns only library saves.
bool ExportFormula(const FormulaRecord& record, const std::filesystem::path& path, std::string* error)
{
    return WriteText(path, EncodeFormulaExport(record, Platform::GetAnsiCodePage()), error);
}

bool ImportFormula(const std::filesystem::path& path, FormulaRecord& record, FormulaLibraryError* error)
{
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, kFormulaExportMaxFileBytes, bytes, reason)) {
        if (error) {
            *error = {0, std::move(reason)};
        }
        return false;
    }
    // The local bytes may go away afterwards, because the record gets converted wide strings, not
    // views.
    return DecodeFormulaExport(bytes, Platform::GetAnsiCodePage(), record, error);
}

std::wstring ExportFileNameFor(const std::wstring& recordName)
{
    std::wstring name = recordName;
    for (wchar_t& c : name) {
        // '/' and NUL are the two characters a Linux file name cannot contain: "A/B" becomes
        // "A_B". An empty name stays empty.
        if (c == L'/' || c == L'\0') {
            c = L'_';
        }
    }
    return name;
}

} // namespace Tessaryn
