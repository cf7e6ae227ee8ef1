#include "decode/SerialDecodeModule.h"

#include "core/ChannelRangeTable.h"
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "core/TimeBaseTables.h"
#include "decode/ProtocolRunners.h"

namespace Tessaryn {

CSerialDecodeModule::CSerialDecodeModule()
    : CSerialDecodeModule(*COscControl::Instance(), GetScopeStateStore(), "PauseData")
{
}

CSerialDecodeModule::CSerialDecodeModule(COscControl& hub, ScopeStateStore& store,
                                         const std::string& replayEventName)
    : m_hub(hub), m_store(store), m_pauseData(Platform::OpenNamedBroadcastEvent(replayEventName))
{
    // Requests from now on are this stage's: take the generation before the thread starts so
    // that none published meanwhile is missed.
    const auto seen = m_pauseData->Current();
    m_replayThread = std::jthread([this, seen](std::stop_token stop) { ReplayLoop(stop, seen); });
}

CSerialDecodeModule::~CSerialDecodeModule()
{
    EndWorker();
    m_replayThread.request_stop();
    if (m_replayThread.joinable()) {
        m_replayThread.join();
    }
}

void CSerialDecodeModule::CopySettings()
{
    m_store.GetSection<STORE_DECODE_CONFIGS>(m_configs);
    m_store.GetSection<STORE_CHANNELS>(m_channels);
    m_store.GetSection<STORE_RECORD_LENGTH>(m_recordLength);
    m_store.GetSection<STORE_DISPLAY_MODE>(m_displayMode);
}

bool CSerialDecodeModule::AnyEnabled() const
{
    for (const DecodeChannelConfig& c : m_configs) {
        if (c.enabled != 0) {
            return true;
        }
    }
    return false;
}

void CSerialDecodeModule::CopyChannelSources(Blocks& target)
{
    // Shared references to the newest blocks, taken under the store's read lock: the
    // samples stay valid for the pass even after the store drops the blocks.
    for (int c = 0; c < kChannelCount; ++c) {
        if (IsRangeOff(m_channels[static_cast<std::size_t>(c)].rangeCode)) {
            continue;
        }
        WaveBlock block;
        if (m_store.GetNewestChannelBlock(c, block) && block.HasSamples()) {
            target[static_cast<std::size_t>(c)] = std::move(block);
        }
    }
}

int CSerialDecodeModule::OnMessage(const OscMessage* message)
{
    if (message == nullptr) {
        return 0;
    }
    const OscMessage& m = *message;
    if (IsMessage(m, MSG_CAT_UI, MSG_START)) {
        {
            std::lock_guard lock(m_stateMutex);
            CopySettings();
        }
        Wake();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_STOP)) {
        SignalStop();
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_FRAME)) {
        {
            std::lock_guard lock(m_stateMutex);
            if (AnyEnabled() && m_displayMode == MODE_SCOPE) {
                CopyChannelSources(m_liveBlocks);
            }
        }
        SignalProcess();
    } else if (IsMessage(m, MSG_CAT_UI, MSG_FRAME_DONE) || IsMessage(m, MSG_CAT_UI, MSG_ACQUIRE)) {
        SetPhase(m.type);
    } else if (IsMessage(m, MSG_CAT_ACQUISITION, MSG_ACQ_REPLAYED)) {
        {
            std::lock_guard lock(m_stateMutex);
            // A replayed frame decodes with the settings it was stored with: an opened file
            // brings its own record length, and with it the sample rate.
            CopySettings();
            if (AnyEnabled()) {
                CopyChannelSources(m_replayBlocks);
            }
        }
        m_pauseData->Publish(kDecodeReplayTag);
    }
    return 0;
}

bool CSerialDecodeModule::DecodePass(const PassInput& in)
{
    const int tb = in.channels[0].timeBaseIndex;
    if (tb < 0 || tb >= kFirstSlowTimeBase) {
        return false;
    }
    // Two channels of a pair switched on halve each channel's clock.
    const int32_t sampleRate = CaptureTimeBaseRow(in.channels, in.recordLength).effectiveRate;

    Decode::ChannelSource sources[kChannelCount];
    for (int c = 0; c < kChannelCount; ++c) {
        const WaveBlock& b = in.blocks[static_cast<std::size_t>(c)];
        if (b.HasSamples()) {
            sources[c] = Decode::ChannelSource{b.Data(), b.filled, 1, b.capacity};
        }
    }
    for (int c = 0; c < kChannelCount; ++c) {
        const DecodeChannelConfig& cfg = in.configs[static_cast<std::size_t>(c)];
        if (cfg.enabled != 0) {
            RunProtocolDecoder(cfg, sources, sampleRate, m_results[static_cast<std::size_t>(c)]);
        }
    }
    return true;
}

void CSerialDecodeModule::PublishResults()
{
    // The pass's maps become an immutable snapshot; receivers share it instead of copying.
    m_published = std::make_shared<const DecodeResults>(std::exchange(m_results, DecodeResults{}));
    const OscMessage msg = MakeMessage(MSG_CAT_DECODE, MSG_DECODE_RESULTS, &m_published);
    SetPhase(MSG_DECODE_RESULTS);
    m_hub.OnMessage(&msg);
}

void CSerialDecodeModule::OnProcess()
{
    std::lock_guard pass(m_passMutex);
    PassInput in;
    {
        std::lock_guard lock(m_stateMutex);
        in.configs = m_configs;
        in.channels = m_channels;
        in.recordLength = m_recordLength;
        in.displayMode = m_displayMode;
        in.blocks = std::exchange(m_liveBlocks, Blocks{});  // the sources are used once
    }
    m_results = DecodeResults{};
    if (in.displayMode == MODE_SCOPE && DecodePass(in)) {
        PublishResults();
    }
    m_hub.Acknowledge(*this, MSG_CAT_DECODE, MSG_DECODE_DONE);
}

void CSerialDecodeModule::OnStart()
{
    m_hub.Acknowledge(*this, MSG_CAT_DECODE, MSG_DECODE_STARTED);
}

void CSerialDecodeModule::OnStop()
{
    {
        // A frame copied but never processed (the stop dropped its job) lets go of its samples.
        std::lock_guard lock(m_stateMutex);
        m_liveBlocks = Blocks{};
    }
    m_hub.Acknowledge(*this, MSG_CAT_DECODE, MSG_DECODE_STOPPED);
}

void CSerialDecodeModule::ReplayLoop(std::stop_token stop, Platform::BroadcastEvent::Generation seen)
{
    Platform::BroadcastEvent::Request request;
    while (m_pauseData->WaitNext(seen, request, stop) == Platform::BroadcastEvent::WaitStatus::Signalled) {
        ReplayPass(request.tag == kDecodeReplayTag);
        ++m_replayRequests;
    }
}

void CSerialDecodeModule::ReplayPass(bool ownRequest)
{
    if (!ownRequest) {
        // The acquisition stage's wake-up (a history step, an opened file, an export) brings
        // no frame: a replayed frame reaches this stage with MSG_ACQ_REPLAYED, whose own
        // request decodes it. An export replays frames for its files only, so a pass here
        // would publish empty maps over the packets of the frame on the screen.
        return;
    }
    std::lock_guard pass(m_passMutex);
    PassInput in;
    {
        std::lock_guard lock(m_stateMutex);
        in.configs = m_configs;
        in.channels = m_channels;
        in.recordLength = m_recordLength;
        in.blocks = std::exchange(m_replayBlocks, Blocks{});
    }
    m_results = DecodeResults{};
    DecodePass(in);  // the display mode is not tested on a replay
    PublishResults();
}

DecodeResults CSerialDecodeModule::LastResults() const
{
    return *LastSnapshot();
}

DecodeResultsSnapshot CSerialDecodeModule::LastSnapshot() const
{
    std::lock_guard pass(m_passMutex);
    return m_published;
}

int CSerialDecodeModule::ReplayRequestsHandled() const
{
    return m_replayRequests.load();
}

}  // namespace Tessaryn
