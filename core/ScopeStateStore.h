#pragma once
// The process-wide store of settings and captured data that the subsystems share.
//
// Settings live in numbered sections (STORE_*), each of one record type, copied whole in and
// out. The section number picks the type at compile time (GetSection<STORE_TRIGGER>), or is
// checked against the caller's type at run time (GetSection(id, record)): a number that names
// nothing, or a record of the wrong type, copies nothing.
//
// Captured frames sit in four per-channel queues of WaveBlock under the first spin lock,
// computed spectra and math results in a queue of SpectrumFrame under the second. Readers
// take shared references under the read side, so a block or frame they hold stays valid after
// the next push drops it from the queue. Raw sample bytes go to a bounded queue of
// DigitalByteBlock under a mutex of its own.
#include <algorithm>
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "analysis/MeasureItem.h"
#include "analysis/SpectrumFrame.h"
#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/FftSettings.h"
#include "core/SampleBufferLock.h"
#include "core/StoreSectionRecords.h"
#include "core/TimeBaseTables.h"
#include "core/TriggerRecord.h"
#include "core/WaveBlock.h"
#include "decode/DecodeChannelConfig.h"
#include "files/ReferenceWave.h"
#include "files/UserProbeEntry.h"
#include "math/FormulaRecord.h"
#include "math/MathChannelSelection.h"

namespace Tessaryn {

using DecodeConfigs = std::array<DecodeChannelConfig, 4>;
static_assert(sizeof(DecodeConfigs) == kDecodeConfigsBytes); // four records back to back

// The record type of each section.
template <int Id>
struct StoreSectionTraits; // ids 4, 6 and those outside 0-21 name nothing

// clang-format off
template <> struct StoreSectionTraits<STORE_CHANNELS> { using Type = ChannelSettings; };
template <> struct StoreSectionTraits<STORE_TRIGGER> { using Type = TriggerRecord; };
template <> struct StoreSectionTraits<STORE_MEASURE_LIST> { using Type = std::vector<MeasureItem>; };
template <> struct StoreSectionTraits<STORE_MATH_CHANNELS> { using Type = std::vector<MathChannelSelection>; };
template <> struct StoreSectionTraits<STORE_AUTO_RANGE> { using Type = AutoRangeResults; };
template <> struct StoreSectionTraits<STORE_TEST_MODE> { using Type = int32_t; };
template <> struct StoreSectionTraits<STORE_DISPLAY_MODE> { using Type = int32_t; };
template <> struct StoreSectionTraits<STORE_HISTORY> { using Type = HistoryPosition; };
template <> struct StoreSectionTraits<STORE_VIEW_RECORD> { using Type = ViewStateRecord; };
template <> struct StoreSectionTraits<STORE_SPARE_FLAG> { using Type = uint8_t; };
template <> struct StoreSectionTraits<STORE_DEVICE_INIT_PENDING> { using Type = uint8_t; };
template <> struct StoreSectionTraits<STORE_FFT_SETTINGS> { using Type = FftSettings; };
template <> struct StoreSectionTraits<STORE_SPECTRUM_MEASURE_LIST> { using Type = std::vector<MeasureItem>; };
template <> struct StoreSectionTraits<STORE_DECODE_CONFIGS> { using Type = DecodeConfigs; };
template <> struct StoreSectionTraits<STORE_SPARE_BLOCK> { using Type = SpareBlock; };
template <> struct StoreSectionTraits<STORE_DIGITAL_OPTIONS> { using Type = DigitalOptions; };
template <> struct StoreSectionTraits<STORE_RECORD_LENGTH> { using Type = RecordLength; };
template <> struct StoreSectionTraits<STORE_TIMEBASE_ROW> { using Type = TimeBaseRecord; };
template <> struct StoreSectionTraits<STORE_VIEW_COUNTS> { using Type = ViewCounts; };
template <> struct StoreSectionTraits<STORE_FILTERS> { using Type = FilterSettings; };
// clang-format on

template <int Id>
concept StoreSectionNumber = requires { typename StoreSectionTraits<Id>::Type; };

template <int Id>
    requires StoreSectionNumber<Id>
using StoreSectionType = typename StoreSectionTraits<Id>::Type;

// One channel's raw bytes in a DigitalByteBlock; a channel without an array has no bytes.
// A frame being recorded holds its whole array; a frame read from a file holds only its
// filled bytes and keeps the size of the frame it came from in `capacity`.
struct DigitalChannelBytes {
    std::vector<uint8_t> bytes; // the samples held, at least `filled` bytes
    int32_t filled = 0;         // bytes present
    int32_t capacity = 0;       // the frame's size when it is larger than `bytes`
    // Bytes at the end of `bytes` that the store knows to be zero (the part of a frame that
    // was not read): an array that takes a later frame of the same layout is not cleared again.
    int32_t zeroTail = 0;

    int32_t Capacity() const noexcept { return std::max(capacity, static_cast<int32_t>(bytes.size())); }
    bool HasArray() const noexcept { return Capacity() > 0; }
    bool IsFull() const noexcept { return HasArray() && filled >= Capacity(); }
    // Filled bytes that `bytes` really holds.
    int32_t HeldBytes() const noexcept { return std::clamp(filled, 0, static_cast<int32_t>(bytes.size())); }
};

// The largest channel frame the program records, in bytes (a logic record of the longest
// length with a read's worth of room); larger sizes in a file are damage.
inline constexpr int32_t kMaxFrameBytes = 64 << 20;

// One captured frame of raw signed 16-bit little-endian samples, per channel A-D.
struct DigitalByteBlock {
    std::array<DigitalChannelBytes, 4> channels;
};
// The name the file and replay code use for the same record.
using RawFrameRecord = DigitalByteBlock;

using ChannelFrameQueues = std::array<std::deque<WaveBlock>, 4>;
using MathFrameQueue = std::deque<std::shared_ptr<const SpectrumFrame>>;
using DigitalFrameQueue = std::deque<DigitalByteBlock>;

class SampleArrayPool;

class ScopeStateStore {
public:
    // Most raw frames the digital queue keeps (the history of stored frames).
    static constexpr std::size_t kMaxDigitalFrames = 32;
    // Most bytes the stored frames take together: the oldest frames go first beyond it (the
    // newest always stays). 32 frames of the longest scope record (1 MS, four channels, 16 MB
    // a frame) fit; long logic records are kept fewer times.
    static constexpr int64_t kMaxStoredFrameBytes = int64_t{512} << 20;
    // Most blocks a channel queue keeps when new frames keep starting before the newest
    // block is complete.
    static constexpr std::size_t kMaxChannelBlocks = 8;
    // Most sample arrays kept for reuse once nobody holds their blocks any more.
    static constexpr std::size_t kMaxSpareArrays = 8;
    static constexpr int32_t kNoReference = -1;

    // Fills the store's reference-wave library; run once at the end of construction.
    using ReferenceLoader = std::function<void(ScopeStateStore&)>;

    explicit ScopeStateStore(ReferenceLoader loadReferences = {});
    ~ScopeStateStore();
    ScopeStateStore(const ScopeStateStore&) = delete;
    ScopeStateStore& operator=(const ScopeStateStore&) = delete;

    // ---- Sections ----------------------------------------------------------------------

    // Copies a section out / in, whole (lists element by element). Copies of sections are
    // serialised among themselves; the direct references below are not locked.
    template <int Id>
        requires StoreSectionNumber<Id>
    void GetSection(StoreSectionType<Id>& out) const
    {
        std::lock_guard lock(sectionMutex_);
        out = Storage<Id>(*this);
    }

    template <int Id>
        requires StoreSectionNumber<Id>
    StoreSectionType<Id> GetSection() const
    {
        std::lock_guard lock(sectionMutex_);
        return Storage<Id>(*this);
    }

    template <int Id>
        requires StoreSectionNumber<Id>
    void SetSection(const StoreSectionType<Id>& in)
    {
        std::lock_guard lock(sectionMutex_);
        Storage<Id>(*this) = in;
    }

    // The same with the section number known only at run time (a tag read from a file, for
    // instance). True when id names a section of type T and the copy was made; otherwise the
    // buffer and the section are left as they were.
    template <typename T>
    bool GetSection(int id, T& out) const
    {
        return VisitSection(*this, id, [&](const auto& stored) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(stored)>, T>) {
                std::lock_guard lock(sectionMutex_);
                out = stored;
                return true;
            } else {
                return false;
            }
        });
    }

    template <typename T>
    bool SetSection(int id, const T& in)
    {
        return VisitSection(*this, id, [&](auto& stored) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(stored)>, T>) {
                std::lock_guard lock(sectionMutex_);
                stored = in;
                return true;
            } else {
                return false;
            }
        });
    }

    // True when id names a section.
    static bool IsSectionId(int id) noexcept;

    // Direct access to a section's record, for the readers and writers that work on it in
    // place (the decode settings in the decode dialog, the filters and modes in the
    // acquisition stage). No lock: the hub's run cycle orders writers and readers.
    template <int Id>
        requires StoreSectionNumber<Id>
    StoreSectionType<Id>& Section() noexcept
    {
        return Storage<Id>(*this);
    }

    template <int Id>
        requires StoreSectionNumber<Id>
    const StoreSectionType<Id>& Section() const noexcept
    {
        return Storage<Id>(*this);
    }

    // ---- Captured-frame queues (first lock) --------------------------------------------

    // Appends the newest piece of channel c's capture from the acquisition stage's frame
    // list: the first record's new-frame flag says whether a frame starts, the last record
    // carries the samples, their count and the frame's capacity.
    void PushChannelFrame(int channel, std::span<const FrameListRecord> list);

    // The same with the piece given directly.
    // A clipped piece marks its block clipped.
    void PushChannelPiece(int channel, const float* samples, int32_t count, int32_t capacity, bool newFrame,
                          bool clipped = false);

    // An array of at least size floats for a frame that the caller fills and hands over with
    // PushChannelBlock: the array of an earlier frame that nobody holds any more when there is
    // one of that size, so that frame after frame takes no fresh memory. Null for a size of 0
    // or less.
    std::shared_ptr<float[]> TakeSampleArray(int32_t size);
    // Appends a whole frame of channel c (count samples, the first of the array) as a new block
    // that shares the array: nothing is copied. The caller writes no more to the array.
    void PushChannelBlock(int channel, std::shared_ptr<float[]> samples, int32_t count, bool clipped = false);

    // Empties the four channel queues.
    void ClearChannelFrames();

    // The newest block of a channel, sharing its samples (false and out unchanged when the
    // queue is empty or the channel is not 0-3). Read only [0, out.filled) of the samples:
    // a continuation piece may still be appended behind them.
    bool GetNewestChannelBlock(int channel, WaveBlock& out) const;

    // Copies the newest block's filled samples (false and out unchanged when there are none).
    bool CopyNewestChannelSamples(int channel, std::vector<float>& out) const;

    std::size_t ChannelBlockCount(int channel) const;

    // Runs f(const ChannelFrameQueues&) under the read side of the first lock. The lock is
    // not re-entrant: f must not call the store's frame functions.
    template <typename F>
    decltype(auto) ReadChannelFrames(F&& f) const
    {
        SampleReadGuard guard(channelLock_);
        return std::forward<F>(f)(std::as_const(channelQueues_));
    }

    // Runs f(ChannelFrameQueues&) under the write side of the first lock (loading a wave
    // data file refills the queues this way).
    template <typename F>
    decltype(auto) WriteChannelFrames(F&& f)
    {
        SampleWriteGuard guard(channelLock_);
        return std::forward<F>(f)(channelQueues_);
    }

    SampleBufferLock& ChannelFrameLock() const noexcept { return channelLock_; }

    // ---- Computed-frame queue (second lock) --------------------------------------------

    // Replaces the computed frame by a deep copy of frame; a frame whose four channel slots
    // are all empty changes nothing. The caller keeps its frame.
    void StoreMathFrames(const SpectrumFrame& frame);
    // The same, taking the frame's arrays instead of copying them; the frame is left empty
    // when it is stored, as it was otherwise.
    void StoreMathFrames(SpectrumFrame&& frame);

    // Appends a frame without dropping any (loading a wave data file).
    void AppendMathFrame(SpectrumFrame&& frame);

    void ClearMathFrames();

    // The newest computed frame, or null when there is none. The frame stays valid for as
    // long as the caller holds it.
    std::shared_ptr<const SpectrumFrame> NewestMathFrame() const;

    std::size_t MathFrameCount() const;

    // Runs f(const MathFrameQueue&) under the read side of the second lock (f must not call
    // the store's computed-frame functions).
    template <typename F>
    decltype(auto) ReadMathFrames(F&& f) const
    {
        SampleReadGuard guard(mathLock_);
        return std::forward<F>(f)(std::as_const(mathFrames_));
    }

    SampleBufferLock& ComputedFrameLock() const noexcept { return mathLock_; }

    // ---- Raw sample queue (digital mutex) ----------------------------------------------

    // The next piece appended starts a new frame, whichever channel it is of: a frame's
    // channels share one block even when one of them could not be read, so the stored frames
    // never pair a channel of one capture with another channel of the next.
    void BeginDigitalFrame();
    // Appends one piece of channel c's raw bytes: length pieceLength, of a frame made of
    // piecesPerFrame pieces. Refused when the bytes are missing, the piece is longer than
    // availableLength, or the lengths are not positive. Never writes past a channel's array.
    void AppendDigitalBytes(int channel, const uint8_t* bytes, int32_t piecesPerFrame, int32_t pieceLength,
                            int32_t availableLength);

    // Appends a channel's whole frame in one piece: the first heldLength bytes, then zeros up
    // to frameLength (a frame of which only a part was read keeps the length of the whole).
    // Refused as AppendDigitalBytes refuses, or when heldLength is outside [0, frameLength].
    void AppendDigitalFrameBytes(int channel, const uint8_t* bytes, int32_t heldLength, int32_t frameLength);

    // Appends a whole frame (loading a wave data file); the oldest goes beyond the bound.
    void AppendDigitalFrame(DigitalByteBlock block);

    void ClearDigitalFrames();

    std::size_t DigitalFrameCount() const;
    // Bytes the stored frames take together.
    int64_t StoredFrameBytes() const;
    // How many frames of the newest frame's size the byte limit keeps (at most
    // kMaxDigitalFrames; kMaxDigitalFrames when nothing is stored).
    std::size_t StoredFrameLimit() const;
    // The byte limit of the stored frames (kMaxStoredFrameBytes unless a test sets another).
    void SetStoredFrameByteLimit(int64_t bytes);

    // Copies the frame at index (0 the oldest); false and out unchanged when there is none.
    bool CopyDigitalFrame(std::size_t index, DigitalByteBlock& out) const;

    // Runs f(const DigitalFrameQueue&) under the digital mutex (f must not call the store's
    // raw-queue functions).
    template <typename F>
    decltype(auto) ReadDigitalFrames(F&& f) const
    {
        std::lock_guard lock(digitalMutex_);
        return std::forward<F>(f)(std::as_const(digitalFrames_));
    }

    // Takes and releases the digital mutex: returns once a write in progress is done.
    void WaitForDigitalWriter() const;

    // ---- Further members ---------------------------------------------------------------

    // Logic levels of the latest frame, runs of '1' and '0', per channel A-D.
    void SetLevelString(int channel, std::string text);
    std::string GetLevelString(int channel) const;
    // All four at once, so that a reader never mixes the strings of two computations.
    void SetLevelStrings(std::array<std::string, 4> texts);
    std::array<std::string, 4> GetLevelStrings() const;

    // Calibration values (table B, table A) of each channel's last conversion.
    void SetCalibration(int channel, float tableB, float tableA);
    float CalibrationB(int channel) const;
    float CalibrationA(int channel) const;

    // The mouse tool (TOOL_* 1-5) and the views' gesture states on top of it.
    int32_t GetMouseTool() const noexcept { return mouseTool_.load(std::memory_order_acquire); }
    void SetMouseTool(int32_t tool) noexcept { mouseTool_.store(tool, std::memory_order_release); }

    // The formula library, used in place on the user-interface thread.
    std::vector<FormulaRecord>& FormulaLibrary() noexcept { return formulas_; }
    const std::vector<FormulaRecord>& FormulaLibrary() const noexcept { return formulas_; }

    // The reference-wave library (ids 10000 and above), the selected wave's id (-1 none) and
    // its samples converted to floats.
    std::map<int32_t, ReferenceWave>& ReferenceWaves() noexcept { return referenceWaves_; }
    const std::map<int32_t, ReferenceWave>& ReferenceWaves() const noexcept { return referenceWaves_; }
    int32_t SelectedReferenceId() const noexcept { return selectedReference_; }
    void SetSelectedReferenceId(int32_t id) noexcept { selectedReference_ = id; }
    WaveBlock& SelectedReferenceBlock() noexcept { return selectedReferenceBlock_; }
    const WaveBlock& SelectedReferenceBlock() const noexcept { return selectedReferenceBlock_; }

    // Frees every wave's samples, empties the library and selects none.
    void ClearReferences();

    // User probes by probe index (12 and above).
    std::map<int32_t, UserProbeEntry>& ProbeLibrary() noexcept { return probes_; }
    const std::map<int32_t, UserProbeEntry>& ProbeLibrary() const noexcept { return probes_; }
    // The entry of a probe index, or null when it has none.
    const UserProbeEntry* FindUserProbe(int32_t probeIndex) const;

private:
    // Puts the frame in place of the oldest computed one.
    void ReplaceMathFrame(std::shared_ptr<const SpectrumFrame> frame);

    template <int Id, typename Self>
    static auto& Storage(Self& self) noexcept
    {
        if constexpr (Id == STORE_CHANNELS) return self.channels_;
        else if constexpr (Id == STORE_TRIGGER) return self.trigger_;
        else if constexpr (Id == STORE_MEASURE_LIST) return self.measureList_;
        else if constexpr (Id == STORE_MATH_CHANNELS) return self.mathChannels_;
        else if constexpr (Id == STORE_AUTO_RANGE) return self.autoRange_;
        else if constexpr (Id == STORE_TEST_MODE) return self.testMode_;
        else if constexpr (Id == STORE_DISPLAY_MODE) return self.displayMode_;
        else if constexpr (Id == STORE_HISTORY) return self.history_;
        else if constexpr (Id == STORE_VIEW_RECORD) return self.viewRecord_;
        else if constexpr (Id == STORE_SPARE_FLAG) return self.spareFlag_;
        else if constexpr (Id == STORE_DEVICE_INIT_PENDING) return self.deviceInitPending_;
        else if constexpr (Id == STORE_FFT_SETTINGS) return self.fftSettings_;
        else if constexpr (Id == STORE_SPECTRUM_MEASURE_LIST) return self.spectrumMeasureList_;
        else if constexpr (Id == STORE_DECODE_CONFIGS) return self.decodeConfigs_;
        else if constexpr (Id == STORE_SPARE_BLOCK) return self.spareBlock_;
        else if constexpr (Id == STORE_DIGITAL_OPTIONS) return self.digitalOptions_;
        else if constexpr (Id == STORE_RECORD_LENGTH) return self.recordLength_;
        else if constexpr (Id == STORE_TIMEBASE_ROW) return self.timeBaseRow_;
        else if constexpr (Id == STORE_VIEW_COUNTS) return self.viewCounts_;
        else return self.filters_; // STORE_FILTERS
    }

    // Calls f(section record) for the section that id names; false when it names none.
    template <typename Self, typename F, int... Ids>
    static bool VisitSectionIn(Self& self, int id, F&& f, std::integer_sequence<int, Ids...>)
    {
        bool result = false;
        (void)((id == Ids && (CallIfSection<Ids>(self, f, result), true)) || ...);
        return result;
    }

    template <int Id, typename Self, typename F>
    static void CallIfSection(Self& self, F& f, bool& result)
    {
        if constexpr (StoreSectionNumber<Id>) {
            result = f(Storage<Id>(self));
        }
    }

    template <typename Self, typename F>
    static bool VisitSection(Self& self, int id, F&& f)
    {
        return VisitSectionIn(self, id, std::forward<F>(f), std::make_integer_sequence<int, 22>{});
    }

    static bool ValidChannel(int channel) noexcept { return channel >= 0 && channel < kChannelCount; }

    // Sections, in the order the constructor sets them up.
    ChannelSettings channels_{};
    FftSettings fftSettings_{};
    DigitalOptions digitalOptions_{};
    std::vector<MathChannelSelection> mathChannels_;
    std::vector<MeasureItem> measureList_;
    std::vector<MeasureItem> spectrumMeasureList_;
    TriggerRecord trigger_{};
    AutoRangeResults autoRange_{};
    HistoryPosition history_{};
    ViewStateRecord viewRecord_{};
    DecodeConfigs decodeConfigs_{};
    SpareBlock spareBlock_{};
    RecordLength recordLength_{};
    FilterSettings filters_{};
    ViewCounts viewCounts_{};
    TimeBaseRecord timeBaseRow_{80000000, 80, 32, 3, 0, 80000000, 80};
    int32_t testMode_ = 0;
    int32_t displayMode_ = MODE_SCOPE;
    uint8_t spareFlag_ = 0;
    uint8_t deviceInitPending_ = 0;
    mutable std::mutex sectionMutex_;

    mutable SampleBufferLock channelLock_;
    ChannelFrameQueues channelQueues_;
    // Sample arrays of blocks nobody holds any more, for the next frames.
    std::shared_ptr<SampleArrayPool> sampleArrays_;
    mutable SampleBufferLock mathLock_;
    MathFrameQueue mathFrames_;
    mutable std::mutex digitalMutex_;
    DigitalFrameQueue digitalFrames_;
    bool digitalFrameBegun_ = false; // BeginDigitalFrame: the next piece starts a new block
    // The arrays of the frame that left the queue to make room for the frame being recorded,
    // for that frame's channels: a new frame takes no fresh memory (nor its page faults).
    DigitalByteBlock recycled_;
    int64_t storedFrameByteLimit_ = kMaxStoredFrameBytes;
    // Drops the oldest frames until the stored frames and `incoming` more bytes fit the byte
    // limit (the newest stays).
    void TrimStoredFramesLocked(int64_t incoming = 0);
    void AppendDigitalLocked(int channel, const uint8_t* bytes, int32_t piecesPerFrame, int32_t pieceLength,
                             int32_t heldLength);
    // Drops the oldest frame, keeping its arrays in recycled_ where a channel has none there
    // (forNewest: only for the channels the newest frame has not taken yet).
    void RecycleOldestLocked(bool forNewest);

    mutable std::mutex levelMutex_;
    std::array<std::string, 4> levelStrings_;
    std::array<std::atomic<float>, 4> calibrationB_{};
    std::array<std::atomic<float>, 4> calibrationA_{};
    std::atomic<int32_t> mouseTool_{TOOL_SELECT};

    std::vector<FormulaRecord> formulas_;
    std::map<int32_t, ReferenceWave> referenceWaves_;
    int32_t selectedReference_ = kNoReference;
    WaveBlock selectedReferenceBlock_;
    std::map<int32_t, UserProbeEntry> probes_;
};

// ---- The process-wide store -------------------------------------------------------------

// The one store, created on first use with the loader set below.
ScopeStateStore& GetScopeStateStore();

// Destroys the process-wide store (the main window's clean-up); the next
// GetScopeStateStore creates a new one.
void DestroyScopeStateStore();

// The reference-wave loader that the process-wide store runs when it is created (the files
// subsystem registers its library reader here at start-up).
void SetScopeStateStoreReferenceLoader(ScopeStateStore::ReferenceLoader loader);

// Section copies on the process-wide store, by section number.
template <int Id>
    requires StoreSectionNumber<Id>
void GetStoreSection(StoreSectionType<Id>& out)
{
    GetScopeStateStore().GetSection<Id>(out);
}

template <int Id>
    requires StoreSectionNumber<Id>
void SetStoreSection(const StoreSectionType<Id>& in)
{
    GetScopeStateStore().SetSection<Id>(in);
}

} // namespace Tessaryn
