/*
 * Turns sampled channels, spectra and logic tables into CSV or padded text, for a file or the
 * clipboard. File output is buffered into a temporary file that replaces the target only on
 * commit. A waveform export first sets the columns, then opens the file, writes the header and the
 * rows, and closes it; the format chosen on opening steers the header and row layout. The
 * clipboard path uses the same header and row builders but returns a string. The logic table
 * functions keep no state between calls and use the same file class and padding helpers.
 */
#include "files/WaveTextWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/SpectrumFrame.h"
#include "core/ScopeStateStore.h"
#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"

namespace Tessaryn {

namespace {

constexpr int kFirstChannel = 2;
constexpr int kLastChannel = 5;
constexpr std::size_t kNameWidth = 21;
constexpr std::size_t kValueWidth = 15;

// Ids 2 to 5 pass; subtracting kFirstChannel turns them into the indexes 0 to 3 used for the
// store, the spectrum slots and the logic levels.
bool IsExportedChannel(int id) noexcept { return id >= kFirstChannel && id <= kLastChannel; }

// Text longer than `width` is not cut; it pushes the rest of its line to the right.
void AppendPadded(std::string& out, std::string_view text, std::size_t width)
{
    out += text;
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
}

// "%.8f" without the locale.
std::string_view FormatFixed(double value, char (&buffer)[400])
{
    // The largest double needs 309 digits before the point, so with sign, point and 8 decimals it
    // still fits in 400 characters. The returned view points into `buffer` and lasts only until
    // the next call that uses it.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 8);
    if (ec != std::errc{}) {
        return {};
    }
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A field with a comma, quote or line break is wrapped in quotes and its inner quotes are doubled:
// a"b becomes "a""b". Other fields go out as they are.
void AppendCsvField(std::string& out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool AtomicStreamFile::Open(const std::filesystem::path& target)
{
    // An earlier file that was not committed is dropped first, temporary file included, so one
    // object can be opened again.
    Discard();
    failed_ = false;
    if (target.empty() || !target.has_filename()) {
        return false;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. For out/wave.csv the pattern is out/.wave.csv.XXXXXX.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X characters in `pattern` itself, so afterwards `pattern` is the real
    // name kept in temporary_. It creates the file for the owner alone; the mode change then lets
    // others read it.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, 0644);
    fd_ = fd;
    target_ = target;
    temporary_ = pattern;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return true;
}

bool AtomicStreamFile::Flush()
{
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    // One write may take only part of the data, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated. After a real error failed_ stays set until the next
    // Open, and later writes and the commit fail too.
    while (left > 0 && !failed_) {
        ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed_ = true;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return !failed_;
}

// True means the bytes were accepted, not that they are on disk: a disk error may show up only in
// a later Write or in Commit.
bool AtomicStreamFile::Write(std::string_view bytes)
{
    if (fd_ < 0 || failed_) {
        return false;
    }
    while (!bytes.empty()) {
        // A full buffer is flushed before the loop goes on, so there is room for at least one byte
        // on each pass. Input larger than the buffer goes out in pieces.
        std::size_t room = kBufferSize - buffer_.size();
        std::size_t take = std::min(room, bytes.size());
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (buffer_.size() >= kBufferSize && !Flush()) {
            return false;
        }
    }
    return true;
}

bool AtomicStreamFile::Commit()
{
    if (fd_ < 0) {
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on an incomplete file.
    bool ok = Flush() && ::fsync(fd_) == 0;
    // close stands on the left so that it runs even when the flush or the sync has failed.
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(temporary_, target_, ec);
        ok = !ec;
    }
    // On failure only the temporary file is removed; a file already at the target keeps its
    // content.
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
    }
    temporary_.clear();
    buffer_.clear();
    return ok;
}

// Does nothing to a committed file, since Commit clears both fd_ and temporary_. For the same
// reason a second call has no effect.
void AtomicStreamFile::Discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
    }
    buffer_.clear();
}

// ---------------------------------------------------------------------------------------------

const char* ExportChannelName(int channelId) noexcept
{
    // Indexed by channel id minus 2: id 2 gives "A " and id 17 gives "TAN_A". The space after A is
    // part of the name; CSV output trims it, padded text keeps it.
    static constexpr const char* kNames[16] = {
        "A ",        "B",       "C",       "D",         "REVERSAL_A", "REVERSAL_B",
        "A_PLUS_B",  "A_SUB_B", "A_MULTI_B", "A_DIV_B", "A_POW_B",    "SQRT_A",
        "ABS_A",     "SIN_A",   "COS_A",   "TAN_A"};
    int row = channelId - kFirstChannel;
    return row >= 0 && row < 16 ? kNames[row] : "";
}

// Returns positions in yAxes, not channel ids. Columns and header both take their order from here,
// so they line up only if the same axes are passed for both. Hidden axes are left out in a
// spectrum view but kept in the others.
std::vector<std::size_t> WaveTextWriter::ExportedAxes(const std::vector<TextExportAxis>& yAxes) const
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < yAxes.size(); ++i) {
        if (IsExportedChannel(yAxes[i].channelId) &&
            (viewKind_ != kViewKindSpectrum || yAxes[i].visible)) {
            out.push_back(i);
        }
    }
    return out;
}

void WaveTextWriter::CollectColumns(const std::vector<TextExportAxis>& yAxes, const ScopeStateStore& store)
{
    if (viewKind_ == kViewKindSpectrum) {
        SetSpectrumColumns(yAxes, store.NewestMathFrame());
        return;
    }
    std::vector<WaveBlock> blocks;
    for (std::size_t i : ExportedAxes(yAxes)) {
        WaveBlock block;
        // A channel without a block still gets an empty one, so its column stays in place under
        // its header and is written blank.
        if (!store.GetNewestChannelBlock(yAxes[i].channelId - kFirstChannel, block)) {
            block = WaveBlock{};
        }
        blocks.push_back(std::move(block));
    }
    SetColumns(std::move(blocks));
}

void WaveTextWriter::SetColumns(std::vector<WaveBlock> columns)
{
    spectrum_.reset();
    // The blocks are moved into the member first, and the column pointers are then taken from
    // there. Both lists must be replaced together, or columns_ would describe blocks that are
    // gone.
    blocks_ = std::move(columns);
    columns_.clear();
    for (const WaveBlock& block : blocks_) {
        Column column;
        if (block.HasSamples()) {
            column.samples = block.Data();
            // The count is what can be read, the capacity the length of the whole frame; RowX
            // needs the latter to place rows of a partly filled block.
            column.count = std::min(block.filled, block.capacity);
            column.capacity = block.capacity;
        }
        columns_.push_back(column);
    }
}

void WaveTextWriter::SetSpectrumColumns(const std::vector<TextExportAxis>& yAxes,
                                        std::shared_ptr<const SpectrumFrame> frame)
{
    blocks_.clear();
    columns_.clear();
    // Holding the frame here keeps it from being freed while columns_ carries pointers taken from
    // its slots. A null frame gives empty columns and so no rows.
    spectrum_ = std::move(frame);
    for (std::size_t i : ExportedAxes(yAxes)) {
        Column column;
        if (spectrum_) {
            const ChannelSource& slot = spectrum_->channels[yAxes[i].channelId - kFirstChannel];
            if (slot.samples != nullptr && slot.count > 0) {
                column.samples = slot.samples;
                column.count = slot.count;
                column.capacity = slot.count;
            }
        }
        columns_.push_back(column);
    }
}

// The longest column decides, and shorter ones are written blank past their end. A spectrum shows
// half its values: a count of 1024 gives 512 rows.
int64_t WaveTextWriter::RowCount() const
{
    int64_t rows = 0;
    for (const Column& column : columns_) {
        rows = std::max(rows, viewKind_ == kViewKindSpectrum ? column.count / 2 : column.count);
    }
    return rows;
}

double WaveTextWriter::RowX(int64_t index, const std::vector<TextExportAxis>& xAxes) const
{
    if (xAxes.empty()) {
        return static_cast<double>(index);
    }
    const TextExportAxis& x = xAxes.front();
    if (viewKind_ == kViewKindSpectrum) {
        // The shown half of the spectrum spans the visible frequency range.
        int64_t rows = RowCount();
        // With a visible range of 0 to 500 and 512 rows, row 256 lies at 250. The last row stays
        // one step short of the full span.
        double span = std::fabs(x.visibleMaximum - x.visibleMinimum);
        return rows > 0 ? span * static_cast<double>(index) / static_cast<double>(rows) : 0.0;
    }
    // A time row sits at its place in the whole frame: full range over the capacity.
    for (const Column& column : columns_) {
        if (column.capacity > 0) {
            // Times count from 0, not from the axis minimum: for -5 to 5 over a capacity of 1000,
            // row 500 gives 5. The first column with a capacity sets the scale for the whole row.
            return static_cast<double>(index) * (x.maximum - x.minimum) / static_cast<double>(column.capacity);
        }
    }
    return 0.0;
}

// Builds two lines, channel names above axis names. The CSV form already ends its lines with CR
// LF; the padded form uses a bare line feed, which WriteHeader expands for files and ExportText
// leaves alone.
void WaveTextWriter::BuildHeader(const std::vector<TextExportAxis>& xAxes,
                                 const std::vector<TextExportAxis>& yAxes)
{
    const bool spectrum = viewKind_ == kViewKindSpectrum;
    const std::vector<std::size_t> exported = ExportedAxes(yAxes);
    std::string xName;
    if (!xAxes.empty()) {
        // The time axis says "µs" in the code page's own sign (or "us" where it has none).
        const std::wstring& text = spectrum ? xAxes.front().name : xAxes.front().unit;
        xName = text == L"\u00B5s" ? AnsiMicroSecondsText() : WideToAnsi(text);
    }
    header_.clear();
    if (format_ == TextFileFormat::Csv) {
        header_ += spectrum ? "F" : "T";
        for (std::size_t i : exported) {
            header_ += ',';
            AppendCsvField(header_, Trim(ExportChannelName(yAxes[i].channelId)));
        }
        header_ += "\r\n";
        AppendCsvField(header_, Trim(xName));
        for (std::size_t i : exported) {
            header_ += ',';
            AppendCsvField(header_, Trim(WideToAnsi(yAxes[i].name)));
        }
        header_ += "\r\n";
        return;
    }
    header_ += spectrum ? "F" : "T";
    header_.append(kNameWidth, ' ');
    for (std::size_t i : exported) {
        AppendPadded(header_, ExportChannelName(yAxes[i].channelId), kNameWidth);
    }
    header_ += '\n';
    if (spectrum) {
        header_ += xName;
        // The frequency name is followed by 21 spaces whatever its length, while the time unit is
        // padded to 21 characters in total.
        header_.append(kNameWidth, ' ');
    } else {
        AppendPadded(header_, xName, kNameWidth);
    }
    for (std::size_t i : exported) {
        AppendPadded(header_, WideToAnsi(yAxes[i].name), kNameWidth);
    }
    header_ += '\n';
}

void WaveTextWriter::AppendRow(std::string& out, int64_t index, double x, bool clipboard) const
{
    char buffer[400];
    if (format_ == TextFileFormat::Csv && !clipboard) {
        out += FormatFixed(x, buffer);
        for (const Column& column : columns_) {
            out += ',';
            // Past the end of a column the field stays empty but its comma is kept, as in
            // 0.00000000,,1.50000000.
            if (index < column.count) {
                out += FormatFixed(column.samples[index], buffer);
            }
        }
        out += "\r\n";
        return;
    }
    // Padded rows begin with their line break instead of ending with it. As the header ends with
    // one too, a blank line follows it, and the last row has no break after it.
    out += clipboard ? "\n" : "\r\n ";
    AppendPadded(out, FormatFixed(x, buffer), kValueWidth);
    if (!clipboard) {
        out += '\t';
    }
    for (const Column& column : columns_) {
        out += separator_;
        out += "  ";
        if (index < column.count) {
            AppendPadded(out, FormatFixed(column.samples[index], buffer), kValueWidth);
        } else {
            out.append(kValueWidth, ' ');
        }
        out += ' ';
    }
    out += "  ";
}

bool WaveTextWriter::OpenFile(const std::filesystem::path& path, TextFileFormat format)
{
    format_ = format;
    // ExportText may have left a separator behind; files are written without one.
    separator_.clear();
    return file_.Open(path);
}

bool WaveTextWriter::WriteHeader(const std::vector<TextExportAxis>& xAxes,
                                 const std::vector<TextExportAxis>& yAxes)
{
    if (yAxes.empty() || !file_.IsOpen()) {
        return false;
    }
    BuildHeader(xAxes, yAxes);
    if (format_ == TextFileFormat::Csv) {
        return file_.Write(header_);
    }
    // Text mode: every line feed is written as CR LF.
    std::string text;
    for (char c : header_) {
        if (c == '\n') {
            text += '\r';
        }
        text += c;
    }
    return file_.Write(text);
}

// Can be called in portions, since x comes from the absolute index. The range is clipped: with
// 1000 rows, first 900 and count 500 write rows 900 to 999. A range with no rows in it succeeds
// and writes nothing.
bool WaveTextWriter::WriteRows(int64_t first, int64_t count, const std::vector<TextExportAxis>& xAxes)
{
    if (!file_.IsOpen()) {
        return false;
    }
    std::string rows;
    const int64_t end = std::min(RowCount(), first + count);
    for (int64_t index = std::max<int64_t>(first, 0); index < end; ++index) {
        rows.clear();
        AppendRow(rows, index, RowX(index, xAxes), false);
        if (!file_.Write(rows)) {
            return false;
        }
    }
    return true;
}

// The target appears or changes only here, so a false result means the export did not take place.
bool WaveTextWriter::CloseFile()
{
    return file_.Commit();
}

// Needs the columns set beforehand. It overwrites format_ and separator_, so it must not run
// between OpenFile and CloseFile: the remaining rows of a CSV file would come out in the padded
// layout.
std::optional<std::string> WaveTextWriter::ExportText(const std::vector<TextExportAxis>& xAxes,
                                                      const std::vector<TextExportAxis>& yAxes,
                                                      const std::string& separator)
{
    if (yAxes.empty()) {
        return std::nullopt;
    }
    format_ = TextFileFormat::Txt;
    separator_ = separator;
    const int64_t rows = RowCount();
    // Columns without a single sample give no text at all, while a view with no exported channel
    // still gives its header.
    if (!columns_.empty() && rows == 0) {
        return std::nullopt;
    }
    BuildHeader(xAxes, yAxes);
    std::string out = header_;
    for (int64_t index = 0; index < rows; ++index) {
        AppendRow(out, index, RowX(index, xAxes), true);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Returns indexes into table.levels, not channel ids: id 4 becomes 2.
std::vector<int> LogicColumns(const LogicTable& table)
{
    std::vector<int> out;
    for (int id : table.yChannelIds) {
        if (IsExportedChannel(id)) {
            out.push_back(id - kFirstChannel);
        }
    }
    return out;
}

// The level character of a column at row k; blank past the end of its string.
char LevelAt(const LogicTable& table, int column, int64_t k)
{
    const std::string& levels = table.levels[static_cast<std::size_t>(column)];
    return k < static_cast<int64_t>(levels.size()) ? levels[static_cast<std::size_t>(k)] : ' ';
}

std::string_view FormatTime(double value, int decimals, char (&buffer)[400])
{
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string_view(buffer, static_cast<std::size_t>(end - buffer)) : std::string_view{};
}

} // namespace

int64_t LogicRowCount(const LogicTable& table)
{
    int64_t longest = 0;
    for (const std::string& levels : table.levels) {
        longest = std::max<int64_t>(longest, static_cast<int64_t>(levels.size()));
    }
    // The longest string counts even if its channel is not exported. A limit of 500 with 300
    // levels gives 300 rows, and a negative limit gives none.
    return std::max<int64_t>(0, std::min(table.sampleLimit, longest));
}

bool WriteLogicTable(const std::filesystem::path& path, TextFileFormat format, const LogicTable& table,
                     const std::function<bool(int64_t done, int64_t total)>& progress)
{
    AtomicStreamFile file;
    if (!file.Open(path)) {
        return false;
    }
    const std::vector<int> columns = LogicColumns(table);
    const std::string unit = WideToAnsi(table.timeUnit);
    std::string line;
    if (format == TextFileFormat::Csv) {
        AppendCsvField(line, Trim(unit));
        for (int c : columns) {
            line += ',';
            line += Trim(ExportChannelName(c + kFirstChannel));
        }
    } else {
        line += unit;
        line.append(kNameWidth, ' ');
        for (int c : columns) {
            line += ExportChannelName(c + kFirstChannel);
            line.append(19, ' ');
        }
    }
    line += "\r\n";
    if (!file.Write(line)) {
        return false;
    }
    const double step = 1000.0 / DigitalSampleRate(table.sampleRateIndex);
    const int64_t rows = LogicRowCount(table);
    char buffer[400];
    for (int64_t k = 0; k < rows; ++k) {
        line.clear();
        // The first row is stamped one step after zero: with a step of 2 the rows read 2, 4, 6.
        // Multiplying by the index avoids the rounding error that repeated adding would build up.
        const double time = static_cast<double>(k + 1) * step;
        if (format == TextFileFormat::Csv) {
            line += FormatTime(time, 6, buffer);
            for (int c : columns) {
                line += ',';
                const char level = LevelAt(table, c, k);
                if (level != ' ') {
                    line += level;
                }
            }
        } else {
            AppendPadded(line, FormatTime(time, 6, buffer), kNameWidth);
            // The levels of the channels share one field side by side: 1 and 0 become "10", padded
            // to 21 characters.
            std::string levels;
            for (int c : columns) {
                levels += LevelAt(table, c, k);
            }
            AppendPadded(line, levels, kNameWidth);
        }
        line += "\r\n";
        if (!file.Write(line)) {
            return false;
        }
        // Progress is reported every 1000 rows on a scale of 1000: row 2000 of 5000 reports 400.
        // Returning false cancels the export before the commit, so the target is not replaced.
        if (k % 1000 == 0 && progress &&
            !progress(static_cast<int64_t>(static_cast<double>(k) * 1000.0 / static_cast<double>(rows)), 1000)) {
            return false;
        }
    }
    return file.Commit();
}

// Lays the table out more tightly than the file does: times have 8 decimals in 15 characters, and
// the levels follow directly with nothing between them. Each row starts with its line feed, which
// leaves a blank line under the header.
std::string LogicClipboardText(const LogicTable& table)
{
    const std::vector<int> columns = LogicColumns(table);
    std::string out = WideToAnsi(table.timeUnit);
    out.append(13, ' ');
    for (int c : columns) {
        out += ExportChannelName(c + kFirstChannel);
        out += ' ';
    }
    out += '\n';
    const double step = 1000.0 / DigitalSampleRate(table.sampleRateIndex);
    const int64_t rows = LogicRowCount(table);
    char buffer[400];
    for (int64_t k = 0; k < rows; ++k) {
        out += '\n';
        AppendPadded(out, FormatTime(static_cast<double>(k + 1) * step, 8, buffer), kValueWidth);
        for (int c : columns) {
            out += LevelAt(table, c, k);
        }
    }
    out += '\n';
    return out;
}

} // namespace Tessaryn
