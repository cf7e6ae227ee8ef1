#include "device/DataProcessAdapter.h"

#include <glog/logging.h>

#include <algorithm>
#include <utility>

#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "device/AutoRange.h"
#include "device/DeviceConfiguration.h"
#include "device/DeviceRangeCode.h"
#include "device/SampleConversion.h"
#include "device/ScopeDevice.h"
#include "device/UsbWinDriver.h"

namespace Tessaryn {

namespace {
constexpr AutoRangeResult kDefaultResult{17, 18, 3, 0, {}};
} // namespace

CDataProcessAdapter::CDataProcessAdapter()
    : CDataProcessAdapter(*COscControl::Instance(), GetScopeStateStore(), GetUsbDriver())
{
}

CDataProcessAdapter::CDataProcessAdapter(COscControl& hub, ScopeStateStore& store, CUsbWinDriver** driverHolder,
                                         const std::string& replayEventName)
    : m_hub(hub), m_store(store), m_driverHolder(driverHolder),
      m_device(std::make_unique<CScopeDevice>(driverHolder, &store)),
      m_replayEvent(Platform::OpenNamedBroadcastEvent(replayEventName))
{
    m_results.fill(kDefaultResult);
    // Only requests published from now on are this stage's.
    const auto seen = m_replayEvent->Current();
    m_replayThread = std::jthread([this, seen](std::stop_token stop) { ReplayLoop(stop, seen); });
}

CDataProcessAdapter::~CDataProcessAdapter()
{
    m_hub.Unsubscribe(this, true);
    m_device->abort = true; // a step that waits for a capture ends now
    m_abortEvent.Set();
    EndWorker();
    m_replayThread.request_stop();
    if (m_replayThread.joinable()) {
        m_replayThread.join();
    }
    m_device.reset(); // frees the frame lists and closes the device
}

AutoRangeResults CDataProcessAdapter::AutoRanges() const
{
    std::lock_guard lock(m_resultsMutex);
    return m_results;
}

bool CDataProcessAdapter::DeviceOpen() const
{
    return DeviceAttached(*m_device);
}

void CDataProcessAdapter::Publish(int type, const void* data)
{
    const OscMessage message = MakeMessage(MSG_CAT_ACQUISITION, type, data);
    m_hub.OnMessage(&message);
}

int CDataProcessAdapter::OnMessage(const OscMessage* message)
{
    if (!message || message->category != MSG_CAT_UI) {
        return 0;
    }
    switch (message->type) {
    case MSG_START:
        m_abortEvent.Reset();
        ApplySettings();
        m_emptyFrameIntervalMs = static_cast<int>(EmptyFrameIntervalFor(m_device->timeBaseIndex).count());
        m_startFailed = !Configure();
        // The start job always runs, so the start is acknowledged even without a device.
        StartEvent().Set();
        break;
    case MSG_STOP:
        SignalStop();
        break;
    case MSG_ACQUIRE:
        SetPhase(MSG_ACQUIRE);
        if (Started()) {
            SignalProcess();
        } else {
            Wake();
        }
        break;
    case MSG_FRAME_DONE:
        SetPhase(MSG_FRAME_DONE);
        break;
    case MSG_AUTO_SETUP:
        m_autoSetupPending = true;
        break;
    case MSG_REPLAY_FOR_EXPORT:
    case MSG_REPLAY_FRAME: {
        // The settings of the request; the replay thread gives them to the device.
        std::lock_guard lock(m_replayMutex);
        m_replaySettings.push_back(TakeSettings());
        m_replayEvent->Publish(message->type);
        break;
    }
    case MSG_ABORT:
        m_device->abort = true;
        m_abortEvent.Set();
        break;
    default:
        break;
    }
    return 0;
}

void CDataProcessAdapter::Wake()
{
    if (DeviceOpen()) {
        StartEvent().Set();
    }
}

CDataProcessAdapter::Settings CDataProcessAdapter::TakeSettings()
{
    Settings s;
    const uint8_t initPending = m_store.GetSection<STORE_DEVICE_INIT_PENDING>();
    s.initPending = initPending != 0;
    if (s.initPending) {
        m_store.SetSection<STORE_DEVICE_INIT_PENDING>(0);
    }
    m_store.GetSection<STORE_CHANNELS>(s.channels);
    m_store.GetSection<STORE_TRIGGER>(s.trigger);
    m_store.GetSection<STORE_DISPLAY_MODE>(s.displayMode);
    m_store.GetSection<STORE_FFT_SETTINGS>(s.fft);
    m_store.GetSection<STORE_FILTERS>(s.filters);
    m_store.GetSection<STORE_TEST_MODE>(s.testMode);
    m_store.GetSection<STORE_RECORD_LENGTH>(s.recordLength);
    m_store.GetSection<STORE_DIGITAL_OPTIONS>(s.digital);
    return s;
}

bool CDataProcessAdapter::Apply(const Settings& s)
{
    CScopeDevice& d = *m_device;
    std::lock_guard lock(d.deviceMutex);
    bool initOk = true;
    if (s.initPending && !InitDevice(d)) {
        // The calibration was not read: the sequence runs again at the next start.
        initOk = false;
        m_store.SetSection<STORE_DEVICE_INIT_PENDING>(1);
    }
    d.displayMode = s.displayMode;
    d.fftSettings = s.fft;
    CopyChannelSettings(d, s.channels);
    CopyTriggerSettings(d, s.trigger);
    d.filterSettings = s.filters;
    d.testMode = s.testMode;
    d.recordLength = s.recordLength;
    UpdatePairedFlag(d);
    SelectTimeBaseIndex(d);
    d.normalMode = d.timeBaseIndex < kFirstSlowTimeBase;
    d.digitalOptions = s.digital;
    return initOk;
}

void CDataProcessAdapter::ApplySettings()
{
    const Settings s = TakeSettings();
    m_channels = s.channels;
    m_trigger = s.trigger;
    m_initFailed = !Apply(s);
    SetStarted(true);
}

bool CDataProcessAdapter::Configure()
{
    CScopeDevice& d = *m_device;
    std::lock_guard lock(d.deviceMutex);
    int count = 0;
    d.ringIndex = 0;
    // Programming ends at the first failure once the device has vanished or stopped answering.
    bool usable = DeviceOpen() && !m_initFailed;
    AutoRangeResults results = AutoRanges();
    // Without a device the probe capture is not tried; its result is the same as a failed one.
    const auto rangeChannel = [&](int c) {
        if (!usable) {
            return AdjustProbeCode(ProbeKindOf(d, c), kProbeFailedRange);
        }
        const int range = AutoRangeChannel(d, c);
        usable = !DeviceLost();
        return range;
    };
    if (m_autoSetupPending) {
        for (int c = 0; c < kChannelCount; ++c) {
            auto& ch = m_channels[static_cast<size_t>(c)];
            if (!d.ChannelOn(c)) {
                results[static_cast<size_t>(c)].rangeCode = 0;
                continue;
            }
            const int range = rangeChannel(c);
            results[static_cast<size_t>(c)].rangeCode = range;
            ch.rangeCode = range;
        }
        for (int c = 0; c < kChannelCount; ++c) {
            if (d.ChannelOn(c)) {
                ++count;
                if (usable) {
                    MeasureChannelPeriod(d, c);
                    usable = !DeviceLost();
                }
            }
        }
        const int t = ChooseTimeBase(d);
        for (int c = 0; c < kChannelCount; ++c) {
            if (d.ChannelOn(c)) {
                results[static_cast<size_t>(c)].timeBaseIndex = t;
                results[static_cast<size_t>(c)].timeBaseChosen = 1;
            }
        }
    } else {
        for (int c = 0; c < kChannelCount; ++c) {
            const auto i = static_cast<size_t>(c);
            auto& ch = m_channels[i];
            auto& prev = m_previousChannels[i];
            if (ch.rangeCode != prev.rangeCode || ch.probeIndex != prev.probeIndex) {
                prev.rangeCode = ch.rangeCode;
                prev.probeIndex = ch.probeIndex;
            }
            if (IsAutomaticRange(ch.rangeCode) && m_autoRangePending[i].exchange(false)) {
                ++count;
                const int range = rangeChannel(c);
                results[i] = {range, ch.timeBaseIndex, results[i].third, 0, {}};
            }
        }
        for (int c = 0; c < kChannelCount; ++c) {
            if (IsAutomaticRange(m_channels[static_cast<size_t>(c)].rangeCode)) {
                d.channelSettings[static_cast<size_t>(c)].rangeCode = results[static_cast<size_t>(c)].rangeCode;
            }
        }
    }
    m_autoSetupPending = false;
    m_autoRangeHolds.fill(AutoRangeHold{});
    {
        std::lock_guard resultsLock(m_resultsMutex);
        m_results = results;
    }
    m_store.ClearChannelFrames();
    m_store.ClearMathFrames();
    m_store.ClearDigitalFrames();
    const bool programmed = usable && ConfigureAcquisition(d, false);
    if (!programmed) {
        count = 0; // no restart on a configuration that did not go through
    }
    m_startFailure = usable && d.readyWaitExpired ? START_FAILED_NOT_READY : START_FAILED_SETTINGS;
    m_autoRangeCount = count;
    return programmed;
}

bool CDataProcessAdapter::DeviceLost() const
{
    return !DeviceOpen() || (!m_device->abort && !(*m_driverHolder)->LastTransferOk());
}

std::chrono::milliseconds CDataProcessAdapter::EmptyFrameIntervalFor(int timeBaseIndex)
{
    const auto record = std::chrono::milliseconds(static_cast<int>(TimePerScreenMs(timeBaseIndex)));
    return std::clamp<std::chrono::milliseconds>(record, kEmptyFrameFloor, std::chrono::milliseconds(1000));
}

bool CDataProcessAdapter::WaitSinceLastFrame(std::chrono::milliseconds interval)
{
    return WaitUntil(m_lastFrame + interval);
}

bool CDataProcessAdapter::WaitSinceLastArm(std::chrono::microseconds interval)
{
    return WaitUntil(m_lastArm + interval);
}

bool CDataProcessAdapter::ArmEarly()
{
    const auto due = m_lastArm + CapturePeriod();
    const auto now = std::chrono::steady_clock::now();
    if (due <= now) {
        return true;
    }
    return due - now <= kEarlyArmWait && WaitUntil(due);
}

std::chrono::microseconds CDataProcessAdapter::CapturePeriod() const
{
    return std::max<std::chrono::microseconds>(std::chrono::milliseconds(m_capturePeriodMs.load()), m_budget.Period());
}

bool CDataProcessAdapter::WaitUntil(std::chrono::steady_clock::time_point due)
{
    const auto now = std::chrono::steady_clock::now();
    if (due <= now) {
        return false;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    return Platform::WaitForAny({&QuitEvent(), &StopEvent(), &m_abortEvent}, wait) == Platform::kWaitTimeout;
}

void CDataProcessAdapter::WaitBeforeEmptyFrame()
{
    if (WaitSinceLastFrame(EmptyFrameInterval())) {
        ++m_pacedWaits;
    }
}

bool CDataProcessAdapter::SingleSweepEnds(int32_t displayMode) const
{
    const int source = m_trigger.source;
    return m_trigger.sweepMode == SWEEP_SINGLE && displayMode == MODE_SCOPE && source >= 0 &&
           source < kChannelCount && m_channels[static_cast<size_t>(source)].timeBaseIndex < kFirstSlowTimeBase;
}

void CDataProcessAdapter::Arm()
{
    if (CheckRelays(*m_device)) {
        m_store.ClearDigitalFrames();
    }
    m_lastArm = std::chrono::steady_clock::now();
    m_budget.Armed(CaptureBudget::ProcessCpuTime());
    ArmCapture(*m_device);
}

void CDataProcessAdapter::TellHistoryLimit()
{
    if (m_historyLimitTold) {
        return;
    }
    const std::size_t kept = m_store.StoredFrameLimit();
    if (kept < ScopeStateStore::kMaxDigitalFrames) {
        m_historyLimitTold = true;
        const int frames = static_cast<int>(kept);
        Publish(MSG_ACQ_HISTORY_LIMITED, &frames);
    }
}

void CDataProcessAdapter::OnStart()
{
    m_historyLimitTold = false;
    m_nextArmed = false; // the start's programming ended any capture armed before it
    m_budget.Restart();
    const bool failed = m_startFailed.load();
    m_deviceGone = failed;
    // A failed start is reported as such, not as a lost device as well.
    m_goneReported = failed;
    if (failed) {
        const int reason = m_startFailure.load();
        LOG(WARNING) << (reason == START_FAILED_NOT_READY ? "the device never became ready for a capture"
                                                          : "programming the device failed")
                     << ": nothing is captured from this start";
        Publish(MSG_ACQ_START_FAILED, &reason);
    } else if (m_autoRangeCount.load() > 0) {
        m_store.SetSection<STORE_AUTO_RANGE>(AutoRanges());
        Publish(MSG_ACQ_RANGES_CHANGED);
        if (m_beforeRangingRestart) {
            m_beforeRangingRestart();
        }
        const OscMessage restart = MakeMessage(MSG_CAT_UI, MSG_RESTART_REQUEST);
        m_hub.OnMessage(&restart);
        m_hub.Command(OSC_CMD_STOP);
    }
    SetStarted(true);
    m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_STARTED);
}

void CDataProcessAdapter::OnProcess()
{
    CScopeDevice& d = *m_device;
    const int32_t displayMode = m_store.GetSection<STORE_DISPLAY_MODE>();
    // Both waits outside the capture mutex: replays go on meanwhile.
    if (m_deviceGone) {
        WaitBeforeEmptyFrame();
    } else if (!m_nextArmed) {
        WaitSinceLastArm(CapturePeriod());
    }
    {
        std::lock_guard capture(m_captureMutex);
        bool ok = true;
        if (!m_deviceGone) {
            if (DeviceOpen()) {
                if (!m_nextArmed) {
                    Arm();
                }
                m_nextArmed = false;
                if (WaitCaptureDone(d) == CAPTURE_DONE) {
                    ok = ReadAllChannels(d);
                    if (displayMode == MODE_DIGITAL) {
                        RepublishDigitalFrames(d);
                    }
                    UpdateAutoRanges();
                    TellHistoryLimit();
                    // Once the period since the last arm has passed (a record as long as the
                    // floor or longer always has), the next capture runs while the stages work
                    // on this frame, as an instrument's does; it is read at the next step, once
                    // the stages are done with this one. A period that ends soon is waited out
                    // first: the frame reaches the stages a little later, and the captures keep
                    // to their period instead of adding the stages' time to it.
                    if (d.normalMode && !SingleSweepEnds(displayMode) && ArmEarly()) {
                        Arm();
                        m_nextArmed = true;
                    }
                }
            }
            m_deviceGone = DeviceLost();
        }
        if (m_deviceGone && !m_goneReported) {
            m_goneReported = true;
            LOG(WARNING) << "the device stopped answering; the run goes on without it";
            Publish(MSG_ACQ_DEVICE_GONE);
        }
        // Published also when nothing was read: the store then still holds the previous frame.
        SetPhase(MSG_ACQ_FRAME);
        m_lastFrame = std::chrono::steady_clock::now();
        Publish(MSG_ACQ_FRAME, &d.frameLists);
        if (!d.normalMode && ok && !m_deviceGone) {
            std::lock_guard lock(d.deviceMutex);
            d.ringIndex = (d.ringIndex + 1) % std::max(d.ringSize, 1);
            if (displayMode == MODE_DIGITAL && d.ringIndex == 0) {
                FreeFrameLists(d);
            }
        }
    }
    if (SingleSweepEnds(displayMode)) {
        m_hub.Command(OSC_CMD_STOP);
    }
    m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_DONE);
}

void CDataProcessAdapter::OnStop()
{
    // Automatic channels are ranged again at the next start, except when this stop is the
    // restart that the ranging itself asked for: that run would range, restart, and range
    // again without end.
    if (!m_hub.RestartPending()) {
        for (auto& pending : m_autoRangePending) {
            pending = true;
        }
    }
    m_hub.Acknowledge(*this, MSG_CAT_ACQUISITION, MSG_ACQ_STOPPED);
}

void CDataProcessAdapter::UpdateAutoRanges()
{
    CScopeDevice& d = *m_device;
    AutoRangeResults results = AutoRanges();
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<size_t>(c);
        if (!IsAutomaticRange(m_channels[i].rangeCode)) {
            continue;
        }
        const int probe = m_channels[i].probeIndex;
        int code = results[i].rangeCode;
        if (d.normalMode) {
            code = AutoRangeFromPeak(d, probe, c, m_autoRangeHolds[i]);
        } else {
            WaveBlock block;
            if (!m_store.GetNewestChannelBlock(c, block) || !block.HasSamples() || !block.IsComplete()) {
                continue;
            }
            // A rolling frame spans many reads: one whole frame below the margin is enough.
            const float peak = PeakMagnitude(block.Data(), block.filled);
            code = (probe >= 3 && probe <= 11)
                       ? NextAutoRange(probe - 3, d.channelSettings[i].rangeCode, peak, block.clipped,
                                       m_autoRangeHolds[i], 1)
                       : 17;
        }
        results[i].rangeCode = code;
        d.channelSettings[i].rangeCode = code;
    }
    {
        std::lock_guard lock(m_resultsMutex);
        m_results = results;
    }
    m_store.SetSection<STORE_AUTO_RANGE>(results);
}

void CDataProcessAdapter::ReplayLoop(std::stop_token stop, Platform::BroadcastEvent::Generation seen)
{
    Platform::BroadcastEvent::Request request;
    while (m_replayEvent->WaitNext(seen, request, stop) == Platform::BroadcastEvent::WaitStatus::Signalled) {
        if (request.tag != MSG_REPLAY_FOR_EXPORT && request.tag != MSG_REPLAY_FRAME) {
            continue; // another stage's request (the decoding stage's own pass)
        }
        Settings settings;
        {
            std::lock_guard lock(m_replayMutex);
            if (m_replaySettings.empty()) {
                continue; // published by another stage with the same name
            }
            settings = std::move(m_replaySettings.front());
            m_replaySettings.pop_front();
        }
        bool shown = true;
        {
            std::lock_guard capture(m_captureMutex);
            std::lock_guard device(m_device->deviceMutex);
            Apply(settings);
            shown = ReplayStoredFrame(*m_device, m_replayMemoryLimit.load());
        }
        if (!shown) {
            Publish(MSG_ACQ_REPLAY_FAILED);
        }
        // Also after a failure: the stages and views go on from the emptied frame, and an
        // export waiting for this replay is released.
        Publish(request.tag == MSG_REPLAY_FOR_EXPORT ? MSG_ACQ_REPLAYED_FOR_EXPORT : MSG_ACQ_REPLAYED);
    }
}

} // namespace Tessaryn
