/*
 * Turns captured channel blocks into spectra, with measurements and display ranges taken on the
 * way. The newest blocks are copied into input_, math channels are derived from those time
 * samples, and ComputeSource then windows and transforms each array in place, before the frames go
 * to the store. Settings must be loaded before blocks are copied, because the transform length,
 * display mode and channel states are cached members. A live frame is copied in OnMessage and
 * worked off in OnProcess, while a replayed one runs through RecomputeNow on the calling thread.
 * The members they share are guarded by mutex_, and messages go out after it is released.
 */
#include "analysis/FftDataPorcess.h"

#include "analysis/FftCore.h"
#include "analysis/FixedMathChannel.h"
#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "math/FormulaBuiltins.h"
#include "math/FormulaRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tessaryn {

namespace {

// Ids from here on are user formulas; BuildMathSources treats 6 to 19 as fixed operations.
constexpr int kFirstFormulaId = 20;
// How far a new extreme must pull back from the stored one before TrackSpectrumRange lets the
// stored range shrink.
constexpr float kRangeFallback = 25.0f;

bool HasData(const ChannelSource& s) { return s.samples != nullptr && s.count > 0 && s.capacity > 0; }

} // namespace

// Scales hertz by 1e6, so 5000000 Hz gives 5.0. A table answer of 0 or below gives 80.
float FrequencySpanValue(int index)
{
    const int32_t hertz = FftSpanHz(index);
    return hertz > 0 ? static_cast<float>(hertz / 1e6) : 80.0f;
}

CFftDataPorcess::CFftDataPorcess(COscControl* hub, ScopeStateStore* store) : hub_(hub), store_(store) {}

CFftDataPorcess::~CFftDataPorcess()
{
    // The worker is ended before the lock is taken: OnProcess takes the same lock, so waiting for
    // it with the lock held could hang.
    EndWorker();
    std::lock_guard lock(mutex_);
    ClearInputs();
}

COscControl& CFftDataPorcess::Hub() const { return hub_ != nullptr ? *hub_ : *COscControl::Instance(); }

ScopeStateStore& CFftDataPorcess::Store() const { return store_ != nullptr ? *store_ : GetScopeStateStore(); }

bool CFftDataPorcess::MeasurementsPresent() const
{
    std::lock_guard lock(mutex_);
    return measurementsPresent_;
}

// Returns a copy, so the caller can go through it without the lock while the next frame updates
// ranges_.
std::map<int, SpectrumRange> CFftDataPorcess::PersistentRanges() const
{
    std::lock_guard lock(mutex_);
    return ranges_;
}

int CFftDataPorcess::OnMessage(const OscMessage* message)
{
    if (message == nullptr) {
        return 0;
    }
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        {
            // A run's statistics start empty: nothing of an earlier run or a replay is in them.
            std::lock_guard lock(mutex_);
            measure_.ClearHistories();
        }
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_ACQUIRE)) {
        SetPhase(MSG_ACQUIRE);
        // A run gets its settings in OnStart; here they are reloaded only while Started() is
        // false.
        if (!Started()) {
            LoadSettings();
        }
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FRAME_DONE)) {
        SetPhase(MSG_FRAME_DONE);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        SetPhase(MSG_ACQUIRE);
        // The stage's lock first, then the store's read side, as in every other path.
        std::lock_guard lock(mutex_);
        // Inputs of an earlier frame that still wait are dropped, so processing sees the newest
        // frame alone.
        ClearInputs();
        Store().ReadChannelFrames([this](const auto& queues) { CopyChannelFrames(queues); });
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED) ||
               IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED_FOR_EXPORT)) {
        const bool shown = m.type == MSG_ACQ_REPLAYED;
        std::vector<MeasureResult> rows;
        bool measured = false;
        {
            // Held over the whole sequence, so that OnProcess can't run while measuring_ is off or
            // mix a live frame into the histories.
            std::lock_guard lock(mutex_);
            // A shown frame's statistics cover that frame alone, as the time-domain ones do, and
            // leave nothing behind for the next run. An export's recomputation measures nothing:
            // it changes neither the rows on screen nor the histories.
            measuring_ = shown;
            if (shown) {
                measure_.ClearHistories();
            }
            // Locks mutex_ again on this thread, so the mutex has to be one its owner may lock
            // repeatedly.
            RecomputeNow();
            measuring_ = true;
            measured = shown && measurementsPresent_;
            if (measured) {
                // The rows are copied out before the histories are cleared below.
                rows = measure_.Results();
            }
            if (shown) {
                measure_.ClearHistories();
            }
        }
        if (measured) {
            // The message points at the local rows, which end with this branch; a receiver that
            // keeps them has to copy them during delivery.
            const OscMessage results = MakeMessage(MSG_CAT_FFT, MSG_SPECTRUM_RESULTS, &rows);
            Hub().OnMessage(&results);
        }
        const int answer = shown ? MSG_FFT_RECOMPUTED : MSG_FFT_RECOMPUTED_FOR_EXPORT;
        const OscMessage reply = MakeMessage(MSG_CAT_FFT, answer);
        Hub().OnMessage(&reply);
    } else if (IsMessage(m, MSG_CAT_FFT, MSG_MEASURE_ADDED) || IsMessage(m, MSG_CAT_FFT, MSG_MEASURE_EDITED) ||
               IsMessage(m, MSG_CAT_FFT, MSG_MEASURE_REMOVED)) {
        ReloadSpectrumMeasureList(m.type == MSG_MEASURE_REMOVED);
    }
    return 0;
}

// Rebuilds the measuring items from the stored list instead of patching them. Only a removal that
// leaves the list empty switches measuring off; after an addition or edit the flag is set whatever
// the list holds.
void CFftDataPorcess::ReloadSpectrumMeasureList(bool removal)
{
    std::lock_guard lock(mutex_);
    Store().GetSection<STORE_SPECTRUM_MEASURE_LIST>(measureList_);
    measure_.ClearItems();
    if (removal && measureList_.empty()) {
        measurementsPresent_ = false;
        return;
    }
    measurementsPresent_ = true;
    for (const MeasureItem& item : measureList_) {
        measure_.AddItem(item);
    }
}

void CFftDataPorcess::LoadSettings()
{
    std::lock_guard lock(mutex_);
    Store().GetSection<STORE_FFT_SETTINGS>(settings_);
    // Bins arrive from settings and files: anything but a power of two in range would give a
    // transform length the transform refuses.
    settings_.points = SanitizeFftBins(settings_.points);
    // An impedance or reference level that is not above 0 would make every level infinite or
    // not a number; such values take the defaults, as bad bins do.
    if (!(settings_.impedance > 0.0f) || !std::isfinite(settings_.impedance))
        settings_.impedance = FftSettings{}.impedance;
    // The negated comparison also catches NaN, for which every ordering comparison is false;
    // infinity needs the second test.
    if (!(settings_.referenceLevel > 0.0f) || !std::isfinite(settings_.referenceLevel))
        settings_.referenceLevel = FftSettings{}.referenceLevel;
    windowInUse_ = settings_.window;
    Store().GetSection<STORE_CHANNELS>(channels_);
    Store().GetSection<STORE_MATH_CHANNELS>(mathChannels_);
    displayMode_ = Store().GetSection<STORE_DISPLAY_MODE>();
    const auto on = [this](int ch) { return !IsRangeOff(channels_[ch].rangeCode); };
    // True when both channels of a pair, 0 and 1 or 2 and 3, are on. Channels 0 and 2 alone don't
    // count. ComputeSource passes it to the time base lookup.
    paired_ = (on(0) && on(1)) || (on(2) && on(3));
}

// Notes which channels each user formula reads, numbering A to D as 2 to 5. Needs mathChannels_
// from LoadSettings. A formula that names none of them keeps an empty set, which
// FormulaInputsReady refuses.
void CFftDataPorcess::BuildFormulaChannels()
{
    std::lock_guard lock(mutex_);
    formulaChannels_.clear();
    for (const MathChannelSelection& selection : mathChannels_) {
        if (selection.channelId < kFirstFormulaId) {
            continue;
        }
        std::set<int>& channels = formulaChannels_[selection.channelId];
        for (const std::string& name : GetFormulaRegistry().GetChannelNames(selection.channelId)) {
            if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'D') {
                channels.insert(2 + (name[0] - 'A'));
            }
        }
    }
}

void CFftDataPorcess::OnStart()
{
    LoadSettings();
    BuildFormulaChannels();
    Hub().Acknowledge(*this, MSG_CAT_FFT, MSG_FFT_STARTED);
}

void CFftDataPorcess::OnStop() { Hub().Acknowledge(*this, MSG_CAT_FFT, MSG_FFT_STOPPED); }

void CFftDataPorcess::OnProcess()
{
    std::vector<MeasureResult> rows;
    bool present = false;
    {
        std::lock_guard lock(mutex_);
        // Math channels come first because ComputeSpectra overwrites the channel samples with
        // their spectra, and the formulas need the time samples.
        BuildMathSources();
        ComputeSpectra();
        Store().StoreMathFrames(std::move(input_));
        ClearInputs();
        present = measurementsPresent_;
        if (present) {
            rows = measure_.Results();
        }
    }
    // Published outside the stage's lock: deliveries run under the hub's lock, and the hub's
    // thread takes the stage's lock in OnMessage.
    SetPhase(MSG_SPECTRUM_READY);
    // The ready message goes first, then the rows, then the acknowledgement; the math frames are
    // in the store by then.
    const OscMessage ready = MakeMessage(MSG_CAT_FFT, MSG_SPECTRUM_READY);
    Hub().OnMessage(&ready);
    if (present) {
        const OscMessage results = MakeMessage(MSG_CAT_FFT, MSG_SPECTRUM_RESULTS, &rows);
        Hub().OnMessage(&results);
    }
    Hub().Acknowledge(*this, MSG_CAT_FFT, MSG_FFT_DONE);
}

// Does the work of a live frame in one call, without sending messages. Settings are reloaded
// before the copy, since they decide which channels are taken and how long the transform is.
void CFftDataPorcess::RecomputeNow()
{
    std::lock_guard lock(mutex_);
    ClearInputs();
    LoadSettings();
    Store().ReadChannelFrames([this](const auto& queues) { CopyChannelFrames(queues); });
    BuildMathSources();
    ComputeSpectra();
    Store().StoreMathFrames(std::move(input_));
}

// Takes the newest block of each channel that is on. Both callers hold the lock and clear input_
// first, so a channel skipped here keeps nothing of an earlier frame.
void CFftDataPorcess::CopyChannelFrames(const std::array<std::deque<WaveBlock>, 4>& queues)
{
    for (int ch = 0; ch < 4; ++ch) {
        if (IsRangeOff(channels_[ch].rangeCode) || queues[ch].empty()) {
            continue;
        }
        const WaveBlock& block = queues[ch].back();
        if (!block.HasSamples()) {
            continue;
        }
        const int filled = std::min(block.filled, block.capacity);
        // With 128 bins the length starts at 256. A frame of 100 samples in scope mode halves it
        // to 128 and then 64; in other modes it stays 256, with 100 samples copied and 156 zeros.
        int n = 2 * settings_.points;
        if (displayMode_ == MODE_SCOPE) {
            while (n > filled) {
                n /= 2;  // the largest power-of-two fraction of the length that the frame fills
            }
        }
        if (n < kMinFftLength) {
            continue;  // a frame of a single sample has no spectrum
        }
        // Samples the frame does not fill are 0.
        const int copied = std::min(filled, n);
        float* samples = new float[static_cast<std::size_t>(n)];
        std::memcpy(samples, block.Data(), sizeof(float) * static_cast<std::size_t>(copied));
        std::fill(samples + copied, samples + n, 0.0f);
        input_.channels[ch] = ChannelSource{samples, n, 1, n, block.clipped};
    }
}

bool CFftDataPorcess::FormulaInputsReady(int formulaId) const
{
    const auto it = formulaChannels_.find(formulaId);
    if (it == formulaChannels_.end() || it->second.empty()) {
        return false;
    }
    for (int channel : it->second) {
        const int slot = channel - 2;
        // Undoes the numbering of BuildFormulaChannels: C is stored as 4 and gives slot 2.
        if (slot < 0 || slot > 3 || !HasData(input_.channels[slot])) {
            return false;
        }
    }
    return true;
}

// Evaluates a formula over the length of the given slot. Row 0 is that slot and rows 1 to 4 are
// channels A to D. Returns false without evaluating when a channel the formula names has no data.
bool CFftDataPorcess::EvaluateUserFormula(int formulaId, float* out, int slot)
{
    if (formulaId < kFirstFormulaId || slot < 0 || slot > 3 || out == nullptr || !FormulaInputsReady(formulaId)) {
        return false;
    }
    // The built-ins are set up at the first evaluation, once per object.
    if (!builtinsReady_) {
        InitBuiltins();
        builtinsReady_ = true;
    }
    const ChannelSource& base = input_.channels[slot];
    formulaBlock_ = FormulaDataBlock{};
    formulaBlock_.count = static_cast<std::uint32_t>(base.count);
    formulaBlock_.dt = 1.0;
    formulaBlock_.output = out;
    formulaBlock_.rows[0] = base.samples;
    for (int ch = 0; ch < 4; ++ch) {
        formulaBlock_.rows[1 + ch] = input_.channels[ch].samples;
    }
    return EvaluateFormula(formulaId, formulaBlock_);
}

// The first channel with data leads: its length becomes the length of every math channel. Without
// such a channel nothing is computed.
void CFftDataPorcess::BuildMathSources()
{
    int g = -1;
    for (int ch = 0; ch < 4; ++ch) {
        if (HasData(input_.channels[ch])) {
            g = ch;
            break;
        }
    }
    if (g < 0) {
        return;
    }
    const ChannelSource& lead = input_.channels[g];
    const int n = lead.count;
    // An input takes part only with the lead slot's length, so no operation reads past it.
    const auto input = [&](int ch) -> const float* {
        const ChannelSource& s = input_.channels[ch];
        return HasData(s) && s.count == n ? s.samples : nullptr;
    };
    for (const MathChannelSelection& selection : mathChannels_) {
        const int id = selection.channelId;
        if (id < 6 || input_.mathSources.count(id) != 0) {
            continue;  // not a math channel, or already computed (the first entry stays)
        }
        float* out = new float[static_cast<std::size_t>(n)]();
        bool computed = false;
        if (id >= 7 && id <= 9) {
            // Ids 7, 8 and 9 read slots 1, 2 and 3; id 6 below reads slot 0 and so needs slot 0 to
            // be the lead.
            computed = ComputeFixedMathChannel(n, out, input(id - 6), nullptr, id);
        } else if (id == 6) {
            computed = g == 0 && ComputeFixedMathChannel(n, out, input(0), nullptr, id);
        } else if (id >= 10 && id <= 19) {
            // The unary operations 15-19 need channel A alone; the binary ones A and B.
            computed = g == 0 && ComputeFixedMathChannel(n, out, input(0), input(1), id);
        } else {
            computed = EvaluateUserFormula(id, out, g);
            if (computed) {
                for (int i = 0; i < n; ++i) {
                    // A single NaN or infinity would spread through the transform into all bins,
                    // so such results become 0.
                    if (!std::isfinite(out[i])) {
                        out[i] = 0.0f;
                    }
                }
            }
        }
        if (computed) {
            // The array now belongs to input_; a refused one is freed below instead.
            input_.mathSources.emplace(id, ChannelSource{out, n, lead.filled, lead.capacity});
        } else {
            delete[] out;
        }
    }
}

void CFftDataPorcess::ComputeSpectra()
{
    for (int ch = 0; ch < 4; ++ch) {
        ComputeSource(ch, input_.channels[ch]);
    }
    for (auto& [id, source] : input_.mathSources) {
        ComputeSource(id, source);
    }
}

void CFftDataPorcess::ComputeSource(int id, ChannelSource& source)
{
    // Done before the check for data, so a channel that has gone silent or off loses its old rows
    // too.
    if (measuring_) {
        measure_.RemoveResults(id);
    }
    if (source.count == 0 || source.samples == nullptr) {
        return;
    }
    const int n = source.count;
    float* v = source.samples;
    windowCache_.Apply(n, v, windowInUse_);
    const float span = displayMode_ == MODE_FREQUENCY ? FrequencySpanValue(settings_.rangeIndex)
                                                      : TimeBaseSpanValue(channels_[0].timeBaseIndex, paired_);
    float fullScale = 2.0f * span;
    if (!(fullScale > 0.0f)) {
        fullScale = 80.0f;
    }
    if (PowerSpectrum(v, n) != 0) {
        return;  // lengths are powers of two by construction; nothing to show otherwise
    }
    // A window keeps only its coherent gain of a sine's amplitude: take it out, so that a sine
    // reads the same level in every window, in the trace and in the measurements alike.
    const double gain = windowCache_.CoherentGain(windowInUse_, n);
    if (gain != 1.0) {
        // The bins hold power, the square of amplitude, so the gain is divided out squared: a gain
        // of 0.5 multiplies them by 4.
        const auto correction = static_cast<float>(1.0 / (gain * gain));
        for (int k = 0; k < n; ++k) {
            v[k] *= correction;
        }
    }
    // Measuring has to happen here, while the array still holds corrected power; the two calls
    // after it overwrite that with amplitudes and then display units. Window shape and unit are
    // set before MeasureSource runs.
    if (measurementsPresent_ && measuring_) {
        measure_.SetWindowShape({windowCache_.NoiseFactor(windowInUse_, n), WindowLobeHalfWidth(windowInUse_)});
        measure_.SetLevelUnit({settings_.yUnit, settings_.impedance, settings_.referenceLevel});
        measure_.MeasureSource(v, n, id, fullScale);
    }
    PowerToAmplitude(v, n);
    ConvertSpectrumUnit(settings_.yUnit, n, v, settings_.impedance, settings_.referenceLevel);
    TrackSpectrumRange(id, n, v);
}

// Keeps a range that grows at once but shrinks reluctantly, so the scale doesn't jump with every
// frame. With a stored maximum of 40, a new 42 replaces it, 20 leaves it, and 14 replaces it,
// being more than 25 lower. Both extremes start at 0, so the maximum is never below 0 nor the
// minimum above it, and NaN values fail both comparisons.
void CFftDataPorcess::TrackSpectrumRange(int id, int count, const float* values)
{
    float maximum = 0.0f;
    float minimum = 0.0f;
    for (int k = 0; k < count; ++k) {
        if (values[k] > maximum) {
            maximum = values[k];
        }
        if (values[k] < minimum) {
            minimum = values[k];
        }
    }
    SpectrumRange& stored = ranges_[id];  // a new source starts at {0, 0}
    if (!std::isfinite(maximum)) {
        maximum = 0.0f;
    }
    if (!std::isfinite(minimum)) {
        minimum = -100.0f;
    }
    if (maximum > stored.maximum || maximum < stored.maximum - kRangeFallback) {
        stored.maximum = maximum;
    }
    if (minimum < stored.minimum || minimum > stored.minimum + kRangeFallback) {
        stored.minimum = minimum;
    }
    // This copy travels with the frame into the store, while ranges_ stays for comparison with the
    // next one.
    input_.ranges[id] = stored;
}

void CFftDataPorcess::ClearInputs() { input_.Clear(); }

} // namespace Tessaryn
