/*
 * Plays an oscilloscope at the far end of a USB link: bulk writes carry register frames, status
 * reads move a capture forward, and data reads collect samples computed from the channels'
 * signals. The backend opens connections tied to the current plug generation, and these forward to
 * one shared instrument whose state sits behind m_mutex; methods ending in Locked expect it held.
 * BeginBulk passes command frames to the register writes, where arming sets up a capture and a
 * read start fills the buffer that queued reads drain. Sample rate, ranges and trigger registers
 * therefore have to be written before the arm command, which works from their values at that
 * moment.
 */
#include "simulator/SimulatedInstrument.h"

#include <ctime>
#include <iostream>
#include <thread>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <glog/logging.h>

#include "device/DeviceProtocol.h"
#include "platform/usb/UsbBackendRegistry.h"

namespace Tessaryn::Simulator {

using namespace Tessaryn::Device;

namespace {

// The calibrated input ranges: relay state (attenuator bit, gain nibble) and full scale in
// volts at the converter. Their index is the range's place in calibration memory.
struct HardwareRange {
    // Compared with bit 4 + channel of REG_RELAY_1.
    int attenuator;
    // Compared with the channel's nibble of REG_RELAY_2, the lowest nibble being channel 0.
    int gain;
    // Used for the default divisors: 0.5 V gives a divisor near 2.
    double fullScale;
};

// Reordering the rows would move the calibration words to other ranges. Each attenuator and gain
// pair occurs once, since the lookup takes the first match. Cleared registers (0, 0) select row 4,
// the 1 V range.
constexpr HardwareRange kRanges[SimulatedInstrument::kRangeCount] = {
    {0, 14, 0.05}, {0, 15, 0.1}, {0, 7, 0.2}, {0, 3, 0.5}, {0, 0, 1.0}, {0, 1, 2.0},
    {1, 15, 5.0},  {1, 7, 10.0}, {1, 4, 20.0}, {1, 0, 50.0}, {1, 1, 100.0},
};

// The uncalibrated low-gain input state (attenuator on, gain 12): its divisor is fixed.
constexpr float kLowGainDivisor = 0.095f;
// Close to 1/2048 V per count, so with divisor 1 and probe factor 1 one volt comes to about 2049
// counts.
constexpr float kSampleStep = 0.000488f;
// Codes saturate at these two limits of a signed 12-bit converter and do not wrap.
constexpr int kAdcMin = -2048;
constexpr int kAdcMax = 2047;
// A trigger event is looked for in chunks of this many samples, one chunk per status poll,
// for at most this many chunks (in the normal sweep).
constexpr int kTriggerSearchSamples = 200000;
// 64 chunks of 200000 are 12.8 million samples, which is 0.16 s of signal at 80 MS/s.
constexpr int kTriggerSearchChunks = 64;
// Also the spare room in the ring of kept codes, so that a whole block can be stored without
// losing the samples before an event found in it.
constexpr int kSearchBlock = 4096; // samples the trigger search makes at a time
// The automatic sweep waits for an event for a record's time, or this long if that is longer.
constexpr double kAutoWaitSeconds = 0.02;
// The trigger comparator's own hysteresis, below which no programmed one goes: at least this
// many raw counts (about 1.5 % of the 12-bit span), and at least this many standard
// deviations of the channel's noise.
constexpr int kComparatorHysteresisCounts = 64;
// Noise of 20 counts, for example, asks for a hysteresis of 200 counts.
constexpr double kComparatorHysteresisNoiseFactor = 10.0;

// What SimulatedInstrument::SayOnceLocked says of the pattern trigger (the others: kinds).
constexpr int kSaidPattern = 100;

// A 12-bit register value as a signed raw sample value.
int SignExtend12(unsigned value)
{
    // Bits above the twelfth are dropped: 0x7FF stays 2047, 0x800 becomes -2048 and 0xFFF becomes
    // -1.
    const int v = static_cast<int>(value & 0xFFFu);
    return (v & 0x800) ? v - 0x1000 : v;
}

// One bulk transfer as the host sees it. It refers to the instrument weakly, so a transfer still
// held somewhere does not keep the instrument alive.
class SimulatedTransfer : public Usb::UsbTransferOp {
public:
    explicit SimulatedTransfer(std::weak_ptr<SimulatedInstrument> owner) : m_owner(std::move(owner)) {}
    void Cancel() override
    {
        // The instrument takes the transfer off its lists before completing it, so no later read
        // data is written to its buffer.
        if (auto owner = m_owner.lock()) {
            owner->CancelTransfer(this);
        } else {
            // With the instrument gone there is no list to leave, so the transfer fails itself
            // with zero bytes.
            Complete(false, 0);
        }
    }

private:
    std::weak_ptr<SimulatedInstrument> m_owner;
};

// A host's open handle. It remembers the generation at opening and passes it with its calls, so
// after a replug the old handle reports itself disconnected and its transfers are refused.
class SimulatorConnection : public Usb::IUsbConnection {
public:
    explicit SimulatorConnection(std::shared_ptr<SimulatedInstrument> instrument)
        : m_instrument(std::move(instrument)), m_generation(m_instrument->Generation()) {}
    // Ends the transfers still open on the three endpoints, because queued reads hold raw pointers
    // to the host's buffers. After a replug this does nothing, as the generation differs and the
    // replug has failed them already.
    ~SimulatorConnection() override
    {
        for (uint8_t ep : {EP_COMMAND_OUT, EP_STATUS_IN, EP_DATA_IN}) {
            m_instrument->AbortEndpoint(m_generation, ep);
        }
    }

    std::string DeviceName() override { return m_instrument->Config().deviceName; }
    std::vector<Usb::EndpointInfo> Endpoints() override
    {
        return {{0, Usb::kAttributesControl, 64},
                {EP_COMMAND_OUT, Usb::kAttributesBulk, 512},
                {EP_STATUS_IN, Usb::kAttributesBulk, 512},
                {EP_DATA_IN, Usb::kAttributesBulk, 512}};
    }
    Usb::ConfigurationFacts Configuration() override { return {1, 0, 3}; }
    bool IsConnected() override { return m_instrument->Connected(m_generation); }
    bool ControlTransfer(const Usb::VendorRequest& request, uint8_t* data, int& length, int) override
    {
        return m_instrument->VendorRequest(m_generation, request, data, length);
    }
    std::shared_ptr<Usb::UsbTransferOp> BeginBulk(uint8_t address, uint8_t* buffer, int length) override
    {
        return m_instrument->BeginBulk(m_generation, address, buffer, length);
    }
    void AbortEndpoint(uint8_t address) override { m_instrument->AbortEndpoint(m_generation, address); }

private:
    // Has to be declared before m_generation, whose initializer calls through this pointer.
    std::shared_ptr<SimulatedInstrument> m_instrument;
    uint64_t m_generation;
};

} // namespace

// A data read waiting for samples. The buffer belongs to the host and must stay valid until the
// operation completes.
struct SimulatedInstrument::PendingRead {
    std::shared_ptr<Usb::UsbTransferOp> op;
    uint8_t* buffer;
    int length;
};

// Loads the configuration and then writes default calibration words for the 11 ranges of the 4
// channels.
SimulatedInstrument::SimulatedInstrument(InstrumentConfig config)
    : m_epoch(std::chrono::steady_clock::now())
{
    SetConfig(config);
    for (int r = 0; r < kRangeCount; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Table B: the divisor that maps +-2048 counts onto the range's full scale, with a
            // small trim per channel; table A: a small per-range offset word.
            const double b = (1.0 / kRanges[r].fullScale) * (1.0 + 0.004 * (c - 1.5) + 0.001 * r);
            // Words hold the divisor times 100000. Range 3 (0.5 V), channel 2 gives 2 * (1 + 0.002
            // + 0.003) = 2.01, stored as 201000.
            m_calibration[CalibrationAddress(true, r, c)] = static_cast<int32_t>(std::lround(b * 100000.0));
            // Range 3, channel 2 gives 300 + 30 = 330.
            m_calibration[CalibrationAddress(false, r, c)] = 100 * (c + 1) + 10 * r;
        }
    }
}

SimulatedInstrument::~SimulatedInstrument() = default;

// Ranges lie 16 apart and channels 4 apart. Table B, range 3, channel 2 is 256 + 48 + 8 = 312;
// table A ends at 172 for range 10, channel 3, so the tables do not overlap.
uint32_t SimulatedInstrument::CalibrationAddress(bool tableB, int range, int channel)
{
    return (tableB ? 256u : 0u) + 16u * static_cast<uint32_t>(range) + 4u * static_cast<uint32_t>(channel);
}

// Replaces signals and settings and rearms the timed failures. Registers, calibration words and a
// running capture are left as they are.
void SimulatedInstrument::SetConfig(const InstrumentConfig& config)
{
    std::lock_guard lock(m_mutex);
    m_config = config;
    // Only the switches the configuration turns on; those set through calls stay as they are.
    const FailureSetup& f = m_config.failures;
    if (f.stuck) {
        m_stuck = true;
    }
    if (f.failTransfers > 0) {
        // Overwrites a switch already set for this endpoint. Endpoint 0 stands for whichever
        // endpoint is used, as BeginBulk looks it up second.
        m_failures[f.failEndpoint] = FailureSwitch{f.failSkip, f.failTransfers, f.failMode};
    }
    // The times of the timed failures count again from the next opening.
    m_firstOpened.reset();
    m_stoppedAnswering = false;
    m_timedUnplugDone = false;
    // Rebuilt in channel order, because the other methods index this list by channel number.
    m_signals.clear();
    for (const auto& ch : m_config.channels) {
        m_signals.emplace_back(ch.signal);
    }
    // Codes the trigger search kept were made with the signals just replaced.
    m_searchKeptFrom = m_searchKeptTo = 0;
}

InstrumentConfig SimulatedInstrument::Config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

// Ignores channels outside 0 to 3. A trigger search under way goes on with the new signal from its
// next chunk, but keeps the hysteresis worked out when it was armed.
void SimulatedInstrument::SetChannel(int channel, const ChannelSetup& setup)
{
    if (channel < 0 || channel > 3) return;
    std::lock_guard lock(m_mutex);
    m_config.channels[static_cast<size_t>(channel)] = setup;
    m_signals[static_cast<size_t>(channel)] = SignalGenerator(setup.signal);
    // A record read after this takes no codes the trigger search made with the old signal.
    m_searchKeptFrom = m_searchKeptTo = 0;
}

int32_t SimulatedInstrument::CalibrationWord(uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_calibration.find(address);
    // An address without a word reads as 0 here and in the read-back command, whereas
    // DivisorLocked takes a divisor of 1 for it.
    return it == m_calibration.end() ? 0 : it->second;
}

void SimulatedInstrument::SetCalibrationWord(uint32_t address, int32_t word)
{
    std::lock_guard lock(m_mutex);
    // A changed table B word alters the counts per volt, so a later read no longer matches the
    // scale of the codes the search kept and makes them anew.
    m_calibration[address] = word;
}

// Joins the batches in order of arrival. A write holding just one status request is not in them.
std::vector<CommandFrame> SimulatedInstrument::CommandLog() const
{
    std::lock_guard lock(m_mutex);
    std::vector<CommandFrame> out;
    for (const auto& batch : m_batches) out.insert(out.end(), batch.begin(), batch.end());
    return out;
}

// One batch per bulk write; a write without a valid frame leaves an empty batch.
std::vector<std::vector<CommandFrame>> SimulatedInstrument::CommandBatches() const
{
    std::lock_guard lock(m_mutex);
    return m_batches;
}

std::vector<VendorRequestRecord> SimulatedInstrument::VendorRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_vendorRequests;
}

int SimulatedInstrument::MalformedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_malformed;
}

// Clears logs and counters and leaves the instrument's registers and capture alone.
void SimulatedInstrument::ClearLogs()
{
    std::lock_guard lock(m_mutex);
    m_batches.clear();
    m_vendorRequests.clear();
    m_malformed = 0;
    m_statusReads = 0;
    m_transfersBegun.clear();
}

uint16_t SimulatedInstrument::Register(uint16_t reg) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_registers.find(reg);
    return it == m_registers.end() ? 0 : it->second;
}

int SimulatedInstrument::State() const
{
    std::lock_guard lock(m_mutex);
    // Stuck hides the real state without changing it, so clearing the switch shows how far the
    // capture really came.
    return m_stuck ? kStateBusy : m_state;
}

int SimulatedInstrument::StatusReads() const
{
    std::lock_guard lock(m_mutex);
    return m_statusReads;
}

// Includes transfers that were made to fail or hang, but not those refused with a null operation.
int SimulatedInstrument::TransfersBegun(uint8_t endpoint) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_transfersBegun.find(endpoint);
    return it == m_transfersBegun.end() ? 0 : it->second;
}

int SimulatedInstrument::PendingDataReads() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pendingReads.size());
}

// Moves the roll counter on as if blocks had been recorded. With wall clock pacing the next status
// read works the counter out from the time again.
void SimulatedInstrument::AdvanceRollBlocks(int count)
{
    std::lock_guard lock(m_mutex);
    m_rollBlocks += count;
}

// Uses the channel's present range and probe factor, so the result changes with the relay
// registers.
int16_t SimulatedInstrument::EncodeVolts(int channel, double volts) const
{
    std::lock_guard lock(m_mutex);
    return EncodeLocked(channel, volts);
}

SimulatedInstrument::ReadTiming SimulatedInstrument::LastReadTiming() const
{
    std::lock_guard lock(m_mutex);
    return m_lastRead;
}

// The generation stays as it is until Replug; connections are refused because m_plugged is false.
void SimulatedInstrument::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_plugged = false;
    FailAllPendingLocked();
}

// Comes back as a freshly powered device: the new generation shuts out older connections, and
// registers and capture are cleared. Calibration words, failure switches and the stuck and stopped
// states survive.
void SimulatedInstrument::Replug()
{
    std::lock_guard lock(m_mutex);
    FailAllPendingLocked();
    m_plugged = true;
    ++m_generation;
    ResetDeviceLocked();
    m_firmware.Reset();
}

// Applies the timed failures first, so asking for presence is enough to make a due unplug happen.
bool SimulatedInstrument::IsPlugged()
{
    std::lock_guard lock(m_mutex);
    ApplyTimedFailuresLocked();
    return m_plugged;
}

void SimulatedInstrument::NoteOpened()
{
    std::lock_guard lock(m_mutex);
    // Later openings do not restart the clock; SetConfig does.
    if (!m_firstOpened) {
        m_firstOpened = std::chrono::steady_clock::now();
    }
}

// No timer runs. Due failures take effect at the next call that comes through here, so with
// unplugAfter 2.0 and the next request at 2.3 s the unplug happens at 2.3 s.
void SimulatedInstrument::ApplyTimedFailuresLocked()
{
    const FailureSetup& f = m_config.failures;
    // A negative time switches a failure off; 0 makes it due as soon as the device has been
    // opened.
    if (!m_firstOpened || (f.unplugAfter < 0.0 && f.stopAnsweringAfter < 0.0)) {
        return;
    }
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_firstOpened).count();
    if (f.unplugAfter >= 0.0 && since >= f.unplugAfter && !m_timedUnplugDone) {
        // Limits the timed unplug to once, as otherwise a replugged device would be unplugged
        // again at the next request.
        m_timedUnplugDone = true;
        m_plugged = false;
        FailAllPendingLocked();
    }
    if (f.stopAnsweringAfter >= 0.0 && since >= f.stopAnsweringAfter && !m_stoppedAnswering) {
        m_stoppedAnswering = true;
    }
}

// Lets the first skip transfers through and then fails count of them: skip 2 and count 1 fail the
// third.
void SimulatedInstrument::FailTransfers(uint8_t endpoint, int count, TransferFailure failure, int skip)
{
    std::lock_guard lock(m_mutex);
    m_failures[endpoint] = FailureSwitch{skip, count, failure};
}

void SimulatedInstrument::SetShortReads(int maxBytes)
{
    std::lock_guard lock(m_mutex);
    // Zero or a negative value turns short reads off.
    m_shortReadBytes = std::max(maxBytes, 0);
}

void SimulatedInstrument::SetCalibrationEchoBroken(bool broken)
{
    std::lock_guard lock(m_mutex);
    m_echoBroken = broken;
}

void SimulatedInstrument::SetStuck(bool stuck)
{
    std::lock_guard lock(m_mutex);
    m_stuck = stuck;
}

uint64_t SimulatedInstrument::Generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// Tests the flags alone; a due timed unplug shows here after another call has applied it.
bool SimulatedInstrument::Connected(uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    return m_plugged && generation == m_generation;
}

// Fails the waiting data reads and the hanging transfers with zero bytes. Emptying the lists also
// drops the buffer pointers, so nothing is written to them later.
void SimulatedInstrument::FailAllPendingLocked()
{
    for (auto& p : m_pendingReads) p->op->Complete(false, 0);
    m_pendingReads.clear();
    for (auto& h : m_hanging) h.first->Complete(false, 0);
    m_hanging.clear();
}

// Simulated time is not reset, so captures after a replug continue on the same time line.
void SimulatedInstrument::ResetDeviceLocked()
{
    m_registers.clear();
    m_state = kStateReady;
    m_capture = Capture{};
    m_patternTrigger = false;
    m_rolling = false;
    m_rollBlocks = 0;
    m_rollConsumed = false;
    // State 1 means that no calibration read is under way.
    m_calState = 1;
    m_calEcho = 0;
    m_calValue = 0;
    m_calPending = false;
    m_dataOut.clear();
    m_dataOffset = 0;
}

// Seconds since construction with wall clock pacing. Otherwise it is a simulated time that jumps
// to a capture's end when FillStatusLocked finishes it.
double SimulatedInstrument::NowLocked() const
{
    if (m_config.pacing == Pacing::WallClock) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_epoch).count();
    }
    return m_simTime;
}

// True when channels 0 and 1, or 2 and 3, are both on. Mask 3 is paired; mask 5 (channels 0 and 2)
// is not.
bool SimulatedInstrument::PairedLocked() const
{
    auto it = m_registers.find(REG_CHANNEL_MASK);
    const unsigned mask = it == m_registers.end() ? 0u : it->second;
    return (mask & 3u) == 3u || (mask & 12u) == 12u;
}

double SimulatedInstrument::SampleRateLocked() const
{
    auto reg = [&](uint16_t r) -> uint32_t {
        auto it = m_registers.find(r);
        return it == m_registers.end() ? 0u : it->second;
    };
    const uint32_t divider = reg(REG_CLOCK_DIVIDER_LOW) | (reg(REG_CLOCK_DIVIDER_HIGH) << 16);
    const double clock = PairedLocked() ? 20e6 : 80e6;
    // A divider of 0 counts as 1, which avoids dividing by zero. Divider 8 gives 10 MS/s, or 2.5
    // MS/s when paired.
    return clock / static_cast<double>(std::max<uint32_t>(divider, 1));
}

// Finds the range the relays select. Channel 2 takes its attenuator from bit 6 of REG_RELAY_1 and
// its gain from bits 8 to 11 of REG_RELAY_2.
int SimulatedInstrument::RangeSlotLocked(int channel) const
{
    auto reg = [&](uint16_t r) -> unsigned {
        auto it = m_registers.find(r);
        return it == m_registers.end() ? 0u : it->second;
    };
    const int attenuator = static_cast<int>((reg(REG_RELAY_1) >> (4 + channel)) & 1u);
    const int gain = static_cast<int>((reg(REG_RELAY_2) >> (4 * channel)) & 0xFu);
    for (int r = 0; r < kRangeCount; ++r) {
        if (kRanges[r].attenuator == attenuator && kRanges[r].gain == gain) return r;
    }
    // No calibrated range has this pair, as with the attenuator on and gain 12; DivisorLocked then
    // uses the fixed divisor.
    return -1;
}

double SimulatedInstrument::DivisorLocked(int channel) const
{
    const int slot = RangeSlotLocked(channel);
    if (slot < 0) {
        return kLowGainDivisor;
    }
    auto it = m_calibration.find(CalibrationAddress(true, slot, channel));
    const int32_t word = it == m_calibration.end() ? 100000 : it->second;
    return static_cast<float>(word / 100000.0);
}

double SimulatedInstrument::CountsPerVoltLocked(int channel) const
{
    if (channel < 0 || channel > 3) return 0.0;
    const double factor = m_config.channels[static_cast<size_t>(channel)].probeFactor;
    const float step = static_cast<float>(static_cast<float>(factor) * kSampleStep);
    // Written as a negation so that a NaN step is caught along with zero; such a channel reads 0
    // counts.
    if (!(std::fabs(step) > 0.0f)) return 0.0;
    return DivisorLocked(channel) / step;
}

int16_t SimulatedInstrument::Encode(double countsPerVolt, double volts)
{
    // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, as FillCodes is declared to do. The
    // clamp comes before the cast, so large voltages saturate.
    const double raw = std::round(volts * countsPerVolt);
    return static_cast<int16_t>(std::clamp(raw, static_cast<double>(kAdcMin), static_cast<double>(kAdcMax)));
}

int16_t SimulatedInstrument::EncodeLocked(int channel, double volts) const
{
    return Encode(CountsPerVoltLocked(channel), volts);
}

bool SimulatedInstrument::VendorRequest(uint64_t generation, const Usb::VendorRequest& request, uint8_t* data,
                                        int& length)
{
    std::lock_guard lock(m_mutex);
    ApplyTimedFailuresLocked();
    if (!m_plugged || m_stoppedAnswering || generation != m_generation) {
        length = 0;
        return false;
    }
    // Logged before the firmware model answers, so requests it turns down are in the log, while
    // those refused above are not.
    m_vendorRequests.push_back({request.request, request.value});
    // The transport's reset requests and the update's firmware requests.
    bool unplug = false;
    const bool ok = m_firmware.Request(request, data, length, unplug);
    // The model can ask for the device to leave the bus; the request itself still returns its own
    // result.
    if (unplug) {
        m_plugged = false;
        FailAllPendingLocked();
    }
    return ok;
}

FirmwareModel SimulatedInstrument::Firmware() const
{
    // The copy is made under the lock, so it shows one consistent state.
    std::lock_guard lock(m_mutex);
    return m_firmware;
}

void SimulatedInstrument::EditFirmware(const std::function<void(FirmwareModel&)>& edit)
{
    std::lock_guard lock(m_mutex);
    // The callback runs with m_mutex held, so other threads see its changes as a whole.
    edit(m_firmware);
}

namespace {
// Records at least this long are generated on several threads, at most this many.
constexpr int kParallelSamples = 1 << 16;
// Unsigned to match hardware_concurrency in the clamp that uses it.
constexpr unsigned kMaxGeneratorThreads = 4;

// Counts the calling thread alone, which is why helper threads have to add their own share.
int64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Adds the wall and processor time of the enclosing scope to two totals, when asked to.
class BusyScope {
public:
    BusyScope(bool measure, std::atomic<int64_t>& wall, std::atomic<int64_t>& cpu)
        : m_measure(measure), m_wall(wall), m_cpu(cpu)
    {
        // The decision is fixed at construction, so switching measurement on in mid-scope cannot
        // add a time that has no start.
        if (m_measure) {
            m_start = std::chrono::steady_clock::now();
            m_cpuStart = ThreadCpuNs();
        }
    }
    ~BusyScope()
    {
        if (!m_measure) {
            return;
        }
        m_cpu += ThreadCpuNs() - m_cpuStart;
        m_wall += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start).count();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    const bool m_measure;
    std::atomic<int64_t>& m_wall;
    std::atomic<int64_t>& m_cpu;
    std::chrono::steady_clock::time_point m_start{};
    int64_t m_cpuStart = 0;
};
} // namespace

// Starts a transfer, or returns null when it is refused. Command and status transfers normally
// complete before the return, while a data read may stay queued until a read start makes samples.
// Failure switches come before normal handling, so a failed command write changes no register.
std::shared_ptr<Usb::UsbTransferOp> SimulatedInstrument::BeginBulk(uint64_t generation, uint8_t address,
                                                                  uint8_t* buffer, int length)
{
    // Declared before the lock, so the wall time includes waiting for the mutex.
    const BusyScope busy(m_measureBusy.load(), m_busyNs, m_busyCpuNs);
    std::lock_guard lock(m_mutex);
    ApplyTimedFailuresLocked();
    // While our EEPROM loader runs in the controller, the scope's endpoints are gone.
    if (!m_plugged || generation != m_generation || m_firmware.LoaderRunning() ||
        (address != EP_COMMAND_OUT && address != EP_STATUS_IN && address != EP_DATA_IN)) {
        return nullptr;
    }
    ++m_transfersBegun[address];
    // Needs an instrument owned by a shared_ptr; otherwise the weak pointer is empty and a cancel
    // could not take the transfer off the lists.
    auto op = std::make_shared<SimulatedTransfer>(weak_from_this());
    // An instrument that stopped answering lets every transfer hang until it is cancelled.
    if (m_stoppedAnswering) {
        m_hanging.emplace_back(op, address);
        return op;
    }
    // The endpoint's own switch is tried first, then the one for endpoint 0. An own switch that is
    // still skipping or used up passes the decision on to the second.
    for (uint8_t key : {address, uint8_t{0}}) {
        auto it = m_failures.find(key);
        if (it == m_failures.end()) {
            continue;
        }
        if (it->second.skip > 0) {
            --it->second.skip;
            continue;
        }
        if (it->second.count > 0) {
            --it->second.count;
            if (it->second.failure == TransferFailure::Timeout) {
                // Left uncompleted until it is cancelled or aborted, or the device is unplugged or
                // replugged.
                m_hanging.emplace_back(op, address);
            } else {
                op->Complete(false, 0);
            }
            return op;
        }
    }
    switch (address) {
    case EP_COMMAND_OUT:
        // The registers are written before the transfer completes, so a finished command write has
        // already taken effect.
        HandleCommandsLocked(buffer, length);
        op->Complete(true, length);
        break;
    case EP_STATUS_IN: {
        const int n = std::min(length, kStatusBlockBytes);
        FillStatusLocked(buffer, n);
        op->Complete(true, n);
        break;
    }
    default:
        // Queued even when samples are waiting, so that reads are served in the order they were
        // begun.
        m_pendingReads.push_back(std::make_shared<PendingRead>(PendingRead{op, buffer, length}));
        ServeDataLocked();
        break;
    }
    return op;
}

void SimulatedInstrument::AbortEndpoint(uint64_t generation, uint8_t address)
{
    std::lock_guard lock(m_mutex);
    // A connection closed after a replug must not end the transfers of the one that followed it.
    if (generation != m_generation) return;
    for (auto it = m_hanging.begin(); it != m_hanging.end();) {
        if (it->second == address) {
            it->first->Complete(false, 0);
            it = m_hanging.erase(it);
        } else {
            ++it;
        }
    }
    if (address == EP_DATA_IN) {
        for (auto& p : m_pendingReads) p->op->Complete(false, 0);
        m_pendingReads.clear();
    }
}

// Takes the transfer off both lists before completing it. That drops the instrument's own
// reference, so the caller has to hold one.
void SimulatedInstrument::CancelTransfer(Usb::UsbTransferOp* op)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_hanging, [op](const auto& h) { return h.first.get() == op; });
    std::erase_if(m_pendingReads, [op](const auto& p) { return p->op.get() == op; });
    op->Complete(false, 0);
}

// Splits a write into frames with register and value low byte first: bytes 34 12 01 00 between
// lead and tail write 1 to register 0x1234. A bad frame is counted and skipped whole, and a
// leftover part at the end counts as one more.
void SimulatedInstrument::HandleCommandsLocked(const uint8_t* data, int length)
{
    std::vector<CommandFrame> batch;
    for (int i = 0; i + kCommandFrameBytes <= length; i += kCommandFrameBytes) {
        const uint8_t* f = data + i;
        if (f[0] != kFrameLead0 || f[1] != kFrameLead1 || f[6] != kFrameTail0 || f[7] != kFrameTail1) {
            ++m_malformed;
            continue;
        }
        CommandFrame frame{static_cast<uint16_t>(f[2] | (f[3] << 8)), static_cast<uint16_t>(f[4] | (f[5] << 8))};
        batch.push_back(frame);
    }
    if (length % kCommandFrameBytes != 0) {
        ++m_malformed;
    }
    // Host polling would otherwise fill the log. A status request among other frames is still
    // logged.
    const bool statusOnly = batch.size() == 1 && batch[0].reg == REG_STATUS_REQUEST;
    if (!statusOnly) {
        m_batches.push_back(batch);
    }
    // Applied in the order sent, so settings placed before the arm frame of the same write count
    // for that capture.
    for (const CommandFrame& frame : batch) {
        WriteRegisterLocked(frame.reg, frame.value);
    }
}

void SimulatedInstrument::WriteRegisterLocked(uint16_t reg, uint16_t value)
{
    if (reg == REG_STATUS_REQUEST) {
        return;
    }
    // Stored before the switch below, because the actions read their settings back from
    // m_registers.
    m_registers[reg] = value;
    switch (reg) {
    case REG_TRIGGER_SOURCE:
        // Whichever of trigger source and pattern mask was written last decides the kind of
        // trigger.
        m_patternTrigger = false;
        // The top nibble is the kind: in 0x3105 it is 3, followed by channel 1 and mode 5.
        if (const int kind = (value >> 12) & 0xF; TriggerDetector::Handles(kind)) {
            m_said.clear(); // a kind it does: what it cannot do is said again when programmed again
        } else {
            SayOnceLocked(kind, "trigger kind " + std::to_string(kind) + " is not simulated; captures run free");
        }
        break;
    case REG_TRIGGER_PATTERN_MASK:
        m_patternTrigger = true;
        SayOnceLocked(kSaidPattern, "the logic pattern trigger is not simulated; captures run free");
        break;
    case REG_READY_REQUEST:
        if (value == 1) {
            // Drops the capture together with its trigger search; samples already made for reading
            // stay available.
            m_capture = Capture{};
            m_rolling = false;
            m_state = kStateReady;
        }
        break;
    case REG_ARM:
        if (value == 1) ArmLocked();
        break;
    case REG_READ_START:
        if (value == 1) StartReadLocked();
        break;
    case REG_CAL_READ:
        if (value == 1) {
            // Joins two 16-bit registers, so both halves have to be written before the read
            // command.
            m_calAddress = (static_cast<uint32_t>(m_registers[REG_CAL_ADDRESS_HIGH]) << 16) |
                           m_registers[REG_CAL_ADDRESS_LOW];
            auto it = m_calibration.find(m_calAddress);
            m_calValue = it == m_calibration.end() ? 0 : it->second;
            // With the broken echo, a read of word 312 is reported as one of word 313.
            m_calEcho = m_echoBroken ? m_calAddress + 1 : m_calAddress;
            m_calState = 0;
            m_calPending = true;
            // Counted down by status reads: a latency of 2 shows the word at the third read, 0 at
            // the first.
            m_calPollsLeft = m_config.pacing == Pacing::FreeRunning ? m_config.calibrationLatencyPolls : 0;
        }
        break;
    default:
        break;
    }
}

// Starts a roll or a capture from the registers as they stand. A roll has no end of its own, while
// a capture either has a fixed end or waits for the trigger search to set one.
void SimulatedInstrument::ArmLocked()
{
    const bool slow = m_registers[REG_RUN_MODE] == 1 && m_registers[REG_TRIGGER_MODE] == TRIGGER_MODE_FREE;
    const double now = NowLocked();
    m_state = kStateBusy;
    if (slow) {
        m_rolling = true;
        m_rollStart = now;
        m_rollBlocks = 0;
        m_rollConsumed = false;
        return;
    }
    m_rolling = false;
    // Sample numbers start again at 0 with this capture, so codes kept under the old numbers would
    // be taken for the wrong times.
    m_searchKeptFrom = m_searchKeptTo = 0;
    const double rate = SampleRateLocked();
    // Zero blocks count as one; 4 blocks are 4096 samples.
    const int records = std::max<int>(m_registers[REG_RECORD_BLOCKS], 1) * 1024;
    const uint32_t position = m_registers[REG_TRIGGER_POSITION_LOW] |
                              (static_cast<uint32_t>(m_registers[REG_TRIGGER_POSITION_HIGH]) << 16);
    const int lead = PairedLocked() ? 2 : 8;
    // The samples wanted before the event: position 2058 with a lead of 8 gives 1025, and a
    // position below the lead gives 0.
    const double before = std::max<double>((static_cast<double>(position) - lead) / 2.0, 0.0);

    Capture c;
    c.armed = true;
    c.t0 = now;
    // The end of a free-running capture: 4096 samples at 10 MS/s take 0.4096 ms.
    c.completeAt = now + records / rate;
    c.pollsLeft = m_config.captureLatencyPolls;
    TriggerProgram program;
    int channel = 0;
    if (m_registers[REG_TRIGGER_MODE] == TRIGGER_MODE_TRIGGERED && LevelTriggerLocked(program, channel)) {
        // The edge kind has no hysteresis register; the other kinds keep what is programmed
        // above the comparator's own.
        const double noiseCounts = m_signals[static_cast<size_t>(channel)].Spec().noise * CountsPerVoltLocked(channel);
        // Noise of 4.2 counts asks for 42, so the floor of 64 applies; noise of 10 counts gives
        // 100.
        const int own = std::max(kComparatorHysteresisCounts,
                                 static_cast<int>(std::ceil(kComparatorHysteresisNoiseFactor * std::fabs(noiseCounts))));
        program.hysteresis = program.kind == 0 ? own : std::max(program.hysteresis, own);
        c.detector = TriggerDetector(program, 1.0 / rate);
        c.channel = channel;
        c.records = records;
        c.before = static_cast<long long>(before);
        c.searching = true;
        c.searchNext = 0;
        // Remembered so that StartReadLocked can tell whether the kept codes fit the range in
        // force when it reads.
        c.searchScale = CountsPerVoltLocked(channel);
        // Room for the samples before an event and the rest of the block it is found in.
        m_searchCodes.resize(static_cast<size_t>(c.before) + kSearchBlock);

        if (m_registers[REG_SWEEP_MODE] == 2) {
            // The wait starts after the pre-trigger part. At 80 MS/s it is 1.6 million samples, or
            // the record's length if that is longer.
            c.autoUntil = c.before + std::max<long long>(records, static_cast<long long>(std::ceil(rate * kAutoWaitSeconds)));
        }
        // Without an event there is no end, so the instrument stays busy until the search sets a
        // finite time.
        c.completeAt = std::numeric_limits<double>::infinity();
    }
    // Installed as a whole, then searched for one chunk at once, so an early event is known before
    // the first status read.
    m_capture = c;
    SearchTriggerLocked();
}

// Fills the trigger program from the registers. On false the capture runs free, and the outputs
// may be partly set.
bool SimulatedInstrument::LevelTriggerLocked(TriggerProgram& program, int& channel)
{
    if (m_patternTrigger) {
        return false; // said when it was programmed
    }
    const unsigned source = m_registers[REG_TRIGGER_SOURCE];
    program.kind = static_cast<int>((source >> 12) & 0xF);
    channel = static_cast<int>((source >> 8) & 0x3);
    if (!TriggerDetector::Handles(program.kind)) {
        return false;
    }
    program.mode = static_cast<int>(source & 0xFF);
    program.levelA = SignExtend12(m_registers[REG_TRIGGER_LEVEL_A]);
    program.levelB = SignExtend12(m_registers[REG_TRIGGER_LEVEL_B]);
    program.hysteresis = static_cast<int>(m_registers[REG_TRIGGER_HYSTERESIS] & 0xFFFu);
    // Joins two registers into a 32-bit count of 80 MHz ticks: 80 is 1 µs, and a high word of 1
    // alone is 0.8192 ms.
    const auto ticks = [&](uint16_t high, uint16_t low) {
        return static_cast<double>((static_cast<uint32_t>(m_registers[high]) << 16) | m_registers[low]) / 80e6;
    };
    program.time1 = ticks(REG_TRIGGER_TIME1_HIGH, REG_TRIGGER_TIME1_LOW);
    program.time2 = ticks(REG_TRIGGER_TIME2_HIGH, REG_TRIGGER_TIME2_LOW);
    return true;
}

void SimulatedInstrument::SayOnceLocked(int what, const std::string& text)
{
    // The insert succeeds the first time a number is used; programming a trigger kind that can be
    // simulated empties the set.
    if (m_said.insert(what).second) {
        std::cerr << "Simulated instrument: " << text << std::endl;
    }
}

namespace {

// Copies n codes of samples k.. into (store) or out of the ring that keeps sample k at k % size.
void RingCopy(std::vector<int16_t>& ring, long long k, int n, int16_t* codes, bool store)
{
    const auto size = static_cast<long long>(ring.size());
    const auto at = static_cast<size_t>(k % size);
    // Splits the copy where the ring ends. With a ring of 5000, 4096 codes from sample 4500 go as
    // 500 to the end and 3596 to the start. One split is enough as long as n does not exceed the
    // ring's size.
    const auto head = static_cast<size_t>(std::min<long long>(n, size - static_cast<long long>(at)));
    const auto tail = static_cast<size_t>(n) - head;
    if (store) {
        std::copy_n(codes, head, ring.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy_n(codes + head, tail, ring.begin());
    } else {
        std::copy_n(ring.begin() + static_cast<std::ptrdiff_t>(at), head, codes);
        std::copy_n(ring.begin(), tail, codes + head);
    }
}

} // namespace

// Runs the trigger detector over the next chunk of samples, once per status read, so no single
// read takes long. Codes are kept in the ring for the read that follows.
void SimulatedInstrument::SearchTriggerLocked()
{
    Capture& c = m_capture;
    if (c.searching && c.autoUntil < 0 && c.searchChunks >= kTriggerSearchChunks) {
        c.searching = false; // a trigger that never comes: the capture waits until re-armed
    }
    if (!c.searching) {
        return;
    }
    ++c.searchChunks;
    const SignalGenerator& sig = m_signals[static_cast<size_t>(c.channel)];
    const double dt = 1.0 / SampleRateLocked();
    const double scale = CountsPerVoltLocked(c.channel);
    long long end = c.searchNext + kTriggerSearchSamples;
    if (c.autoUntil >= 0) {
        // The automatic sweep stops exactly at the end of its wait, even within a chunk.
        end = std::min(end, c.autoUntil);
    }
    int16_t codes[kSearchBlock];
    const auto ring = static_cast<long long>(m_searchCodes.size());
    for (long long k0 = c.searchNext; k0 < end; k0 += kSearchBlock) {
        const int n = static_cast<int>(std::min<long long>(kSearchBlock, end - k0));
        sig.FillCodes(c.t0, dt, k0, n, scale, kAdcMin, kAdcMax, codes);
        // A block longer than the ring would wrap more than once.
        if (ring >= kSearchBlock) {
            RingCopy(m_searchCodes, k0, n, codes, true);
            if (m_searchKeptTo != k0) {
                m_searchKeptFrom = k0; // the codes before were dropped (a changed signal)
            }
            // Older samples have been overwritten: with a ring of 5000 and samples stored up to
            // 8192, those from 3192 on remain.
            m_searchKeptFrom = std::max(m_searchKeptFrom, k0 + n - ring);
            m_searchKeptTo = k0 + n;
        }
        // The detector gets the samples one by one in order, as it carries its state from one to
        // the next and across chunks.
        for (int i = 0; i < n; ++i) {
            const long long k = k0 + i;
            // Events during the pre-trigger part only bring the trigger unit up to date.
            if (c.detector.Step(codes[i]) && k >= c.before) {
                c.searching = false;
                // Places the event after the pre-trigger part: an event at sample 5000 with 1025
                // before it starts the record at 3975. The ring holds a block more than the
                // pre-trigger part, so these samples are still in it.
                c.firstSample = k - c.before;
                c.completeAt = c.t0 + static_cast<double>(c.firstSample + c.records) * dt;
                return;
            }
        }
    }
    // The next status read goes on from here, without gap or overlap.
    c.searchNext = end;
    if (c.autoUntil >= 0 && end >= c.autoUntil) {
        // Automatic sweep: no event in its wait, so the capture runs free from here.
        c.searching = false;
        c.firstSample = end;
        c.completeAt = c.t0 + static_cast<double>(c.firstSample + c.records) * dt;
    }
}

// Makes the samples of one read and hands them to waiting reads. Low byte and bits 8 to 9 of the
// register pick block and channel: 0x0205 is channel 2, block 5. The block index counts in a roll
// alone.
void SimulatedInstrument::StartReadLocked()
{
    const int channel = (m_registers[REG_READ_CHANNEL] >> 8) & 0x3;
    const int blockIndex = m_registers[REG_READ_CHANNEL] & 0xFF;
    const int blocks = m_registers[REG_READ_LENGTH] / 2;
    const int samples = blocks * (kSampleBlockBytes / 2);
    const double dt = 1.0 / SampleRateLocked();
    double start = m_capture.t0;
    long long first = m_capture.firstSample;
    if (m_rolling) {
        const long long perBlock = samples;
        const long long done = m_rollBlocks;
        // The host gives the low 8 bits of a block number, and this finds the latest block up to
        // the counter that ends in them: with 300 done, index 44 means block 300 and index 50
        // means block 50.
        const long long absolute = done - ((done - blockIndex) & 0xFF);
        start = m_rollStart;
        first = absolute * perBlock;
        // With free-running pacing this lets the next status read announce a new block.
        m_rollConsumed = true;
    }
    // The time of the first sample, on the same clock the signals are computed from.
    m_lastRead = {start + static_cast<double>(first) * dt, dt};
    const bool on = (m_registers[REG_CHANNEL_MASK] >> channel) & 1u;
    const SignalGenerator& sig = m_signals[static_cast<size_t>(channel)];
    // A channel that is on has every byte written below; the buffer keeps its size between
    // reads, so no frame-sized clearing.
    if (on) {
        m_dataOut.resize(static_cast<size_t>(samples) * 2);
    } else {
        // A channel that is off reads as zeros, also where the buffer held samples of an earlier
        // read.
        m_dataOut.assign(static_cast<size_t>(samples) * 2, 0);
    }
    m_dataOffset = 0;
    if (on) {
        const double scale = CountsPerVoltLocked(channel);
        uint8_t* const out = m_dataOut.data();
        // Each sample depends on its time alone, so long records are shared among a few
        // threads; the bytes are the same as from one.
        // The trigger channel's samples up to the event were made by the search already.
        const Capture& c = m_capture;
        // The kept codes fit just the channel and capture they were made for, at the same counts
        // per volt; a roll has its own numbering.
        const bool kept = !m_rolling && c.searchScale > 0.0 && channel == c.channel && scale == c.searchScale &&
                          start == c.t0 && !m_searchCodes.empty();
        // The overlap of the kept codes with this read. When nothing can be used both ends are 0,
        // and the clamps below turn that into an empty range.
        const long long keptFrom = kept ? std::max(m_searchKeptFrom, first) : 0;
        const long long keptTo = kept ? std::min(m_searchKeptTo, first + samples) : 0;
        // Fills samples begin to end of the output. Calls for separate ranges can run side by
        // side, as each writes its own bytes and has its own code buffer.
        const auto generate = [&](int begin, int end) {
            constexpr int kBlock = 4096;
            int16_t codes[kBlock];
            // Blocks end on whole multiples of the block in sample numbers, so that the signal's
            // chunks are made whole.
            for (int b = begin, n = 0; b < end; b += n) {
                // From sample 3975 the first block has 121 samples and the next starts at 4096.
                // The added kBlock keeps the remainder positive for negative sample numbers: from
                // -1000 the block is 1000 long and ends at 0.
                n = std::min(kBlock - static_cast<int>(((first + b) % kBlock + kBlock) % kBlock), end - b);
                // The part of the block the search kept is copied, the rest made.
                const long long lo = first + b;
                const long long from = std::clamp(keptFrom, lo, lo + n);
                // With a block of 4096 to 8191 and kept codes from 5000 up to 7000, 904 samples
                // are made, 2000 copied and 1192 made.
                const long long to = std::clamp(keptTo, from, lo + n);
                const auto make = [&](long long k, long long count) {
                    if (count > 0)
                        sig.FillCodes(start, dt, k, static_cast<int>(count), scale, kAdcMin, kAdcMax, codes + (k - lo));
                };
                make(lo, from - lo);
                if (to > from) RingCopy(m_searchCodes, from, static_cast<int>(to - from), codes + (from - lo), false);
                make(to, lo + n - to);
                uint8_t* const bytes = out + 2 * static_cast<size_t>(b);
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(bytes, codes, 2 * static_cast<size_t>(n)); // the wire's byte order
                } else {
                    for (int i = 0; i < n; ++i) {
                        const auto raw = static_cast<uint16_t>(codes[i]);
                        bytes[2 * i] = static_cast<uint8_t>(raw & 0xFF);
                        bytes[2 * i + 1] = static_cast<uint8_t>(raw >> 8);
                    }
                }
            }
        };
        // hardware_concurrency may return 0, which the clamp turns into one thread.
        const int parts = samples >= kParallelSamples
                              ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxGeneratorThreads))
                              : 1;
        std::vector<std::thread> helpers;
        const int per = samples / parts;
        for (int p = 1; p < parts; ++p) {
            // The part number is captured by value because the loop goes on changing it; the rest
            // is shared by reference and outlives the helpers thanks to the joins below.
            helpers.emplace_back([&, p] {
                const bool measure = m_measureBusy.load();
                const int64_t cpu0 = measure ? ThreadCpuNs() : 0;
                // The last part takes the remainder: 100001 samples in 4 parts are three of 25000
                // and one of 25001.
                generate(p * per, p + 1 == parts ? samples : (p + 1) * per);
                if (measure) {
                    m_busyCpuNs += ThreadCpuNs() - cpu0; // the helpers' share of BusyCpuTime
                }
            });
        }
        // The calling thread makes the first part itself, and BeginBulk's BusyScope counts its
        // time.
        generate(0, parts > 1 ? per : samples);
        for (std::thread& helper : helpers) {
            // The output must be complete before it is served. The caller holds m_mutex
            // throughout, so signals and registers stay unchanged while the helpers read them.
            helper.join();
        }
    }
    ServeDataLocked();
}

// Pairs queued reads with samples, oldest read first. It is called both when a read arrives and
// when samples are made, so either may come first; reads left over wait for the next read start.
void SimulatedInstrument::ServeDataLocked()
{
    while (!m_pendingReads.empty() && m_dataOffset < m_dataOut.size()) {
        auto read = m_pendingReads.front();
        m_pendingReads.pop_front();
        // A negative length counts as 0, and the last read of a record may get fewer bytes than it
        // asked for.
        size_t n = std::min(static_cast<size_t>(std::max(read->length, 0)), m_dataOut.size() - m_dataOffset);
        if (m_shortReadBytes > 0) n = std::min(n, static_cast<size_t>(m_shortReadBytes));
        std::memcpy(read->buffer, m_dataOut.data() + m_dataOffset, n);
        m_dataOffset += n;
        if (m_shortReadBytes > 0) m_dataOffset = m_dataOut.size(); // the rest is lost
        // Completed after the copy, so the buffer is filled by the time the host sees the result.
        read->op->Complete(true, static_cast<int>(n));
    }
}

// Builds the status block and, in doing so, drives the instrument: polls advance the trigger
// search, finish captures, count roll blocks and end calibration reads.
void SimulatedInstrument::FillStatusLocked(uint8_t* out, int length)
{
    ++m_statusReads;
    uint8_t block[kStatusBlockBytes] = {};
    const double now = NowLocked();
    // Capture progress.
    if (m_state == kStateBusy && m_capture.armed && !m_rolling) {
        // Comes before the tests below, because finding the event is what sets completeAt.
        SearchTriggerLocked();
        bool done = false;
        if (m_config.pacing == Pacing::WallClock) {
            // While the search goes on completeAt is infinite, so this stays false.
            done = now >= m_capture.completeAt;
        } else if (std::isfinite(m_capture.completeAt) && m_capture.pollsLeft-- <= 0) {
            done = true;
            // Simulated time jumps to the end of the record, so the next capture starts there; the
            // maximum keeps it from running backwards.
            m_simTime = std::max(m_simTime, m_capture.completeAt);
        }
        if (done) {
            m_state = kStateReady;
            m_capture.done = true;
        }
    }
    long long blocks = 0;
    if (m_rolling) {
        if (m_config.pacing == Pacing::WallClock) {
            const int samplesPerBlock = std::max<int>(m_registers[REG_RECORD_BLOCKS] / 8, 1) * 1024;
            // Whole blocks since the roll began: after 1 s at 10 kS/s with 2048 samples a block, 4
            // are done.
            blocks = static_cast<long long>((now - m_rollStart) * SampleRateLocked() / samplesPerBlock);
            m_rollBlocks = blocks;
        } else {
            // Advances by one after a read start, so polls without a read in between report the
            // same count.
            if (m_rollConsumed) {
                ++m_rollBlocks;
                m_rollConsumed = false;
            }
            blocks = m_rollBlocks;
        }
    }
    // Calibration read-back.
    if (m_calPending && m_calPollsLeft-- <= 0) {
        m_calPending = false;
        m_calState = 1;
    }
    const unsigned w1 = m_registers[REG_RELAY_1];
    const unsigned w2 = m_registers[REG_RELAY_2];
    // Register bits 4 to 7, which hold the attenuators, go to the upper nibble and bits 0 to 3 to
    // the lower, each through Reverse4.
    block[STATUS_RELAY_1_LO] = static_cast<uint8_t>((Reverse4((w1 >> 4) & 0xF) << 4) | Reverse4(w1 & 0xF));
    block[STATUS_RELAY_1_HI] = static_cast<uint8_t>(Reverse4((w1 >> 8) & 0xF));
    // Here the LO byte carries register bits 8 to 15 and the HI byte bits 0 to 7, the other way
    // round from relay 1.
    block[STATUS_RELAY_2_LO] = static_cast<uint8_t>(SwapNibbles((w2 >> 8) & 0xFF));
    block[STATUS_RELAY_2_HI] = static_cast<uint8_t>(SwapNibbles(w2 & 0xFF));
    block[STATUS_STATE] = static_cast<uint8_t>(m_stuck ? kStateBusy : m_state);
    // Bytes 0-1: the board's hardware id (the update reads bytes 0-3 as the hardware version).
    block[0] = static_cast<uint8_t>(m_config.hardwareId & 0xFF);
    block[1] = static_cast<uint8_t>(m_config.hardwareId >> 8);
    for (int i = 0; i < 4; ++i) block[STATUS_VERSION + i] = m_config.firmwareVersion[static_cast<size_t>(i)];
    // Wraps at 256, so 300 blocks read as 44; StartReadLocked undoes this from the block index it
    // is given.
    block[STATUS_BLOCK_COUNTER] = static_cast<uint8_t>(blocks & 0xFF);
    // While a calibration read is under way, the address and value bytes stay zero.
    if (m_calState == 1) {
        const auto v = static_cast<uint32_t>(m_calValue);
        block[STATUS_CAL_ADDRESS_LO] = static_cast<uint8_t>(m_calEcho & 0xFF);
        block[STATUS_CAL_ADDRESS_HI] = static_cast<uint8_t>((m_calEcho >> 8) & 0xFF);
        // Two 16-bit words, high word first, each low byte first: 0x11223344 is sent as 22 11 44
        // 33.
        block[STATUS_CAL_VALUE + 1] = static_cast<uint8_t>(v >> 24);
        block[STATUS_CAL_VALUE + 0] = static_cast<uint8_t>(v >> 16);
        block[STATUS_CAL_VALUE + 3] = static_cast<uint8_t>(v >> 8);
        block[STATUS_CAL_VALUE + 2] = static_cast<uint8_t>(v);
    }
    block[STATUS_CAL_STATE] = static_cast<uint8_t>(m_calState);
    // The block is built in full and then cut to the length asked for, so a short read gets its
    // beginning.
    std::memcpy(out, block, static_cast<size_t>(std::min(length, kStatusBlockBytes)));
}

// Opens the one device, index 0, or returns null when it is unplugged. The first successful
// opening starts the clock of the timed failures.
std::unique_ptr<Usb::IUsbConnection> SimulatorBackend::Open(int index)
{
    if (index != 0 || !m_instrument->IsPlugged()) {
        return nullptr;
    }
    m_instrument->NoteOpened();
    return std::make_unique<SimulatorConnection>(m_instrument);
}

// Creates and registers the demo instrument at the first call; later calls return the same one,
// and the mutex keeps two threads from registering it twice.
std::shared_ptr<SimulatedInstrument> RegisterSimulatedInstrument()
{
    static std::mutex mutex;
    static std::shared_ptr<SimulatedInstrument> instrument;
    std::lock_guard lock(mutex);
    if (!instrument) {
        instrument = std::make_shared<SimulatedInstrument>(InstrumentConfig::Demo());
        Usb::UsbBackendRegistry::Instance().Add(std::make_shared<SimulatorBackend>(instrument));
    }
    return instrument;
}

} // namespace Tessaryn::Simulator
