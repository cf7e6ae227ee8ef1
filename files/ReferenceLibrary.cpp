/*
 * Keeps the store's map of reference waves and moves it to and from the library file. A wave
 * enters the map from a channel, as a copy of another wave or decoded from bytes, and a later
 * insert under the same id does not replace its samples. Selecting a wave converts its raw samples
 * into a separate block in the store, so that block has to be emptied or rebuilt whenever the
 * selection changes.
 */
#include "files/ReferenceLibrary.h"

#include "core/TextFormat.h"
#include "device/SampleConversion.h"
#include "files/ByteStream.h"
#include "files/FileSections.h"
#include "files/LibraryFiles.h"
#include "files/SaveBinFile.h"

#include <glog/logging.h>

#include <algorithm>
#include <new>

namespace Tessaryn {

namespace {

constexpr int32_t kSlowTimeBaseFirst = 19;

} // namespace

ReferenceWave ReferenceWaveFromChannel(const ScopeStateStore& store, int channel)
{
    ReferenceWave w;
    // History positions count from 1, so index 3 reads frames[2]. Index 0 or one past the queue
    // leaves the wave without samples, while its settings are still filled in.
    const HistoryPosition position = store.GetSection<STORE_HISTORY>();
    store.ReadDigitalFrames([&](const DigitalFrameQueue& frames) {
        if (position.index >= 1 && static_cast<std::size_t>(position.index) <= frames.size()) {
            const DigitalChannelBytes& ch = frames[static_cast<std::size_t>(position.index - 1)].channels[channel];
            w.samples = ch.bytes;
            w.bufferSize = ch.Capacity();
            w.byteCount = ch.HeldBytes();
        }
    });
    // calibration1 takes the B value and calibration2 the A value; SelectReference converts with
    // calibration1.
    w.calibration1 = store.CalibrationB(channel);
    w.calibration2 = store.CalibrationA(channel);
    const ChannelValueRecord c = store.GetSection<STORE_CHANNELS>()[channel];
    w.timeBaseIndex = c.timeBaseIndex;
    w.rangeCode = c.rangeCode;
    // Codes 1 and 35 are the automatic ranges. The range chosen at this moment is stored instead,
    // so the wave keeps its scale when the channel later changes range.
    if (w.rangeCode == 1 || w.rangeCode == 35) {
        w.rangeCode = store.GetSection<STORE_AUTO_RANGE>()[channel].rangeCode;
    }
    w.probeIndex = c.probeIndex;
    w.modeFlag = c.coupling;
    w.probeFactor = ProbeFactor(c.probeIndex);
    w.probeOffset = 0.0;
    // Indexes 0-7 are in volts and 8-11 in amperes, with the factor from ProbeFactor. Any other
    // index is looked up as a user probe, whose gradient, offset and unit replace the values set
    // above; when none is found the offset stays 0 and the unit empty.
    if (c.probeIndex >= 0 && c.probeIndex <= 7) {
        w.unit = L"V";
    } else if (c.probeIndex >= 8 && c.probeIndex <= 11) {
        w.unit = L"A";
    } else if (const UserProbeEntry* probe = store.FindUserProbe(c.probeIndex)) {
        w.probeFactor = probe->gradient;
        w.probeOffset = probe->offset;
        w.unit = probe->unit;
    }
    return w;
}

void AddReferenceFromChannel(ScopeStateStore& store, const ReferenceListItem& item)
{
    auto& waves = store.ReferenceWaves();
    // A stored wave keeps its samples, so the dialog's whole list can be applied and only relabels
    // the waves that are already there.
    if (auto it = waves.find(item.id); it != waves.end()) {
        it->second.name = item.name;
        it->second.number = item.number;
        it->second.colour = item.colour;
        it->second.shown = item.shown;
        return;
    }
    ReferenceWave w;
    if (item.source >= 0 && item.source < 4) {
        w = ReferenceWaveFromChannel(store, item.source);
    } else {
        auto from = waves.find(item.source);
        if (from == waves.end()) {
            return; // copying from a wave that is not there adds nothing
        }
        w = from->second;
    }
    w.name = item.name;
    w.number = item.number;
    w.colour = item.colour;
    w.shown = item.shown;
    waves.emplace(item.id, std::move(w));
}

void AddLoadedReference(ScopeStateStore& store, ReferenceWave wave, int32_t id)
{
    auto& waves = store.ReferenceWaves();
    if (waves.count(id) != 0) {
        return;
    }
    // byteCount is limited to what the array holds before anything uses it: 5000 claimed with 4000
    // held becomes 4000, and a bufferSize of 3000 is then raised to 4000.
    const int32_t bytes = std::clamp<int32_t>(wave.byteCount, 0, static_cast<int32_t>(wave.samples.size()));
    wave.bufferSize = std::max(wave.bufferSize, bytes);
    wave.byteCount = bytes;
    // Only the stored bytes are kept, as a wave read from the library has them: every reader
    // stops at byteCount, and an exported wave is filled up to bufferSize again.
    wave.samples.resize(static_cast<std::size_t>(bytes));
    wave.samples.shrink_to_fit();
    waves.emplace(id, std::move(wave));
}

void RemoveReference(ScopeStateStore& store, int32_t id)
{
    store.ReferenceWaves().erase(id);
    if (store.SelectedReferenceId() == id) {
        store.SetSelectedReferenceId(ScopeStateStore::kNoReference);
        store.SelectedReferenceBlock() = WaveBlock{};
    }
}

void SelectReference(ScopeStateStore& store, int32_t id)
{
    // The old block goes first, so each early return below leaves the new id with an empty block
    // and not with the previous wave's values.
    store.SelectedReferenceBlock() = WaveBlock{};
    store.SetSelectedReferenceId(id);
    const auto it = store.ReferenceWaves().find(id);
    if (it == store.ReferenceWaves().end()) {
        return;
    }
    const ReferenceWave& w = it->second;
    const int32_t byteCount = std::clamp<int32_t>(w.byteCount, 0, static_cast<int32_t>(w.samples.size()));
    // A sample is two bytes. With 8000 bytes, time base 18 gives 8000 / 4 = 2000 values from the
    // first 4000 bytes, and time base 19 gives 8000 / 2 = 4000 values from all of them.
    const int32_t divisor = w.timeBaseIndex < kSlowTimeBaseFirst ? 4 : 2;
    const int32_t capacity = std::max(w.bufferSize, 0) / divisor;
    const int32_t valid = byteCount / divisor;
    WaveBlock block;
    try {
        block = WaveBlock::Allocate(capacity);
    } catch (const std::bad_alloc&) {
        LOG(WARNING) << "No memory to show reference wave " << id;
    }
    if (block.samples == nullptr) {
        return; // the selection stays empty
    }
    block.filled = valid;
    SamplesToValues(valid * 2, w.calibration1, static_cast<float>(w.probeFactor), static_cast<float>(w.probeOffset),
                    w.samples.data(), block.Data());
    store.SelectedReferenceBlock() = std::move(block);
}

LibraryLoadReport DecodeReferenceLibrary(std::span<const uint8_t> bytes, ScopeStateStore& store)
{
    ByteReader in(bytes);
    LibraryLoadReport report;
    uint32_t count = 0;
    if (in.Get(count)) {
        // The count allocates nothing: a file cut short keeps the waves before the cut.
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            ReferenceWave w;
            std::string unit;
            // A short read of the body or the unit ends the loop, because the start of the next
            // wave is then unknown. An entry that is only out of range was read whole, so the loop
            // can go on behind it.
            if (!GetReferenceBody(in, id, w) || !in.GetString(unit)) {
                break;
            }
            if (!ReferenceValuesInRange(id, w)) {
                ++report.dropped;
                continue;
            }
            w.unit = AnsiToWide(unit);
            w.shown = 0;
            // An id already in the map wins, also over a repeat inside the file; such an entry
            // counts neither as kept nor as dropped.
            if (store.ReferenceWaves().emplace(id, std::move(w)).second) {
                ++report.kept;
            }
        }
    }
    report.damaged = !in.Good() || !in.AtEnd();
    return report;
}

std::size_t LoadReferenceWaves(ScopeStateStore& store, const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadWholeFile(path, bytes)) {
        return 0;
    }
    LibraryLoadReport report = DecodeReferenceLibrary(bytes, store);
    report.path = path;
    if (report.damaged || report.dropped != 0) {
        NoteLibraryLoad(report);
    }
    return report.kept;
}

void LoadReferenceWaves(ScopeStateStore& store)
{
    LoadReferenceWaves(store, LibraryPath(kReferenceLibraryName));
}

bool SaveReferenceWaves(const std::map<int32_t, ReferenceWave>& waves, const std::filesystem::path& path)
{
    ByteWriter out;
    out.Put(static_cast<uint32_t>(waves.size()));
    // Body and unit must stay in the order in which DecodeReferenceLibrary reads them.
    for (const auto& [id, w] : waves) {
        PutReferenceBody(out, id, w);
        out.PutString(WideToAnsi(w.unit));
    }
    return WriteLibraryFile(path, out.Bytes());
}

bool SaveReferenceWaves(const std::map<int32_t, ReferenceWave>& waves)
{
    return SaveReferenceWaves(waves, LibraryPath(kReferenceLibraryName));
}

void SaveReferenceWavesLater(std::map<int32_t, ReferenceWave> waves)
{
    // The lambda owns the map, so the store's map can go on changing before the writer runs.
    GetLibraryWriter().Post(LIBRARY_SLOT_REFERENCES, [copy = std::move(waves)] { SaveReferenceWaves(copy); });
}

void InstallReferenceLibraryLoader()
{
    SetScopeStateStoreReferenceLoader([](ScopeStateStore& store) { LoadReferenceWaves(store); });
}

} // namespace Tessaryn
