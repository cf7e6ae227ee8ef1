#pragma once
// Text exports of the waveform views: the column table of a time-domain or spectrum view as
// a fixed-width text file (".txt"), as RFC 4180 CSV (".csv") or as clipboard text.
//
// The writer never touches a view: the view describes its axes with TextExportAxis and the
// writer takes the newest frames from the store. Files stream through a bounded buffer into a
// temporary file beside the target, renamed over it only when the table is complete, so a
// failed or cancelled export leaves nothing under the name and an older file intact.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/WaveBlock.h"

namespace Tessaryn {

class ScopeStateStore;
struct SpectrumFrame;

// A file written through a temporary in the target's folder and renamed over the target on
// Commit. Writes go through a buffer of bounded size. Destroying an uncommitted file removes
// the temporary.
class AtomicStreamFile {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    AtomicStreamFile() = default;
    ~AtomicStreamFile() { Discard(); }
    AtomicStreamFile(const AtomicStreamFile&) = delete;
    AtomicStreamFile& operator=(const AtomicStreamFile&) = delete;

    // Creates the temporary. False when the folder is missing or not writable or the name is
    // not usable; nothing is created then.
    bool Open(const std::filesystem::path& target);
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Appends bytes; false once any write has failed (the file is then only discarded).
    bool Write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the target. False on any failure, and the
    // temporary is gone then.
    bool Commit();
    // Closes and removes the temporary; the target is untouched.
    void Discard() noexcept;

private:
    bool Flush();

    int fd_ = -1;
    bool failed_ = false;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string buffer_;
};

// One axis of the exporting view as the writer needs it.
struct TextExportAxis {
    int channelId = 0;           // 0 time, 1 frequency, 2-5 channels A-D, others math
    std::wstring name;           // the axis's name (shown in header line 2 for Y axes)
    std::wstring unit;           // unit of a time axis (header line 2)
    double minimum = 0.0;        // full range
    double maximum = 0.0;
    double visibleMinimum = 0.0; // range the zoom shows
    double visibleMaximum = 0.0;
    bool visible = true;         // Y axes: the trace is shown
};

enum class TextFileFormat { Txt, Csv };

// Name of channel ids 2-17 in text exports and version-3 wave files ("A " keeps its space).
const char* ExportChannelName(int channelId) noexcept;

class WaveTextWriter {
public:
    static constexpr int kViewKindScope = 0;
    static constexpr int kViewKindSpectrum = 2;

    explicit WaveTextWriter(int viewKind = kViewKindScope) : viewKind_(viewKind) {}

    void SetViewKind(int viewKind) noexcept { viewKind_ = viewKind; }
    // Text put in front of every value cell of clipboard rows.
    void SetSeparator(std::string separator) { separator_ = std::move(separator); }

    // The Y axes (by position) that get a column: channels A-D, for a spectrum view only the
    // shown ones. Header and rows use the same set.
    std::vector<std::size_t> ExportedAxes(const std::vector<TextExportAxis>& yAxes) const;

    // Columns from the store's newest frames for the exported axes; a channel without a frame
    // gives a column without samples (blank cells).
    void CollectColumns(const std::vector<TextExportAxis>& yAxes, const ScopeStateStore& store);
    // Columns given directly (time-domain kind), one per exported axis.
    void SetColumns(std::vector<WaveBlock> columns);
    // Columns from a spectrum frame (spectrum kind).
    void SetSpectrumColumns(const std::vector<TextExportAxis>& yAxes,
                            std::shared_ptr<const SpectrumFrame> frame);

    // Rows of the table: the longest column's filled count (time), half the longest
    // spectrum's count (spectrum); 0 without a column.
    int64_t RowCount() const;

    // File export: open (temporary), header, rows in batches, close (rename).
    bool OpenFile(const std::filesystem::path& path, TextFileFormat format);
    bool WriteHeader(const std::vector<TextExportAxis>& xAxes,
                     const std::vector<TextExportAxis>& yAxes);
    bool WriteRows(int64_t first, int64_t count, const std::vector<TextExportAxis>& xAxes);
    bool CloseFile();
    void AbandonFile() noexcept { file_.Discard(); }

    // The whole table as clipboard text (ANSI), or none without a Y axis or data.
    std::optional<std::string> ExportText(const std::vector<TextExportAxis>& xAxes,
                                          const std::vector<TextExportAxis>& yAxes,
                                          const std::string& separator);

    // Header text of the last WriteHeader/ExportText.
    const std::string& HeaderText() const noexcept { return header_; }

private:
    struct Column {
        const float* samples = nullptr;
        int64_t count = 0;    // readable samples
        int64_t capacity = 0; // time: samples of the whole frame
    };

    void BuildHeader(const std::vector<TextExportAxis>& xAxes,
                     const std::vector<TextExportAxis>& yAxes);
    double RowX(int64_t index, const std::vector<TextExportAxis>& xAxes) const;
    void AppendRow(std::string& out, int64_t index, double x, bool clipboard) const;

    int viewKind_ = kViewKindScope;
    TextFileFormat format_ = TextFileFormat::Txt;
    std::string separator_;
    std::string header_;
    std::vector<Column> columns_;
    std::vector<WaveBlock> blocks_;                // keep the time-domain samples alive
    std::shared_ptr<const SpectrumFrame> spectrum_; // keeps the spectrum samples alive
    AtomicStreamFile file_;
};

// The logic view's record as its text exports read it: one level string ('0'/'1' per sample)
// per channel A-D and the view's Y axes, which name the columns.
struct LogicTable {
    std::wstring timeUnit;                  // unit text of the time axis
    std::vector<int> yChannelIds;           // the view's Y axes in list order (2-5 kept)
    std::array<std::string, 4> levels;      // channels A-D
    int64_t sampleLimit = 0;
    int sampleRateIndex = 0;
};

// Rows of a logic table: the sample limit, or the longest level string when that is shorter.
int64_t LogicRowCount(const LogicTable& table);
// Writes the logic table (text: fixed columns, every row ended; CSV: time, then "0", "1" or
// an empty field per column). progress(done of 1000) runs every 1000 rows and returns false to
// cancel. False (and nothing under the name, an older file intact) on cancel or failure.
bool WriteLogicTable(const std::filesystem::path& path, TextFileFormat format, const LogicTable& table,
                     const std::function<bool(int64_t done, int64_t total)>& progress);
// The clipboard text of a logic table (ANSI, line feeds).
std::string LogicClipboardText(const LogicTable& table);

} // namespace Tessaryn
