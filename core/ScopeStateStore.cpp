#include "core/ScopeStateStore.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <mutex>

namespace Tessaryn {

// Arrays of blocks whose last holder let go, kept for the next frames of the same size: fresh
// memory of a frame's size costs more in page faults than copying the frame into it. An array
// comes back through its deleter, on the thread that let go last, after its last read; the
// mutex orders that read before the array's next use.
class SampleArrayPool : public std::enable_shared_from_this<SampleArrayPool> {
public:
    std::shared_ptr<float[]> Take(int32_t size)
    {
        float* array = nullptr;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(free_.begin(), free_.end(), [&](const Entry& e) { return e.size == size; });
            if (it != free_.end()) {
                array = it->array.release();
                free_.erase(it);
            }
        }
        if (!array) {
            array = new float[static_cast<std::size_t>(size)];
        }
        return std::shared_ptr<float[]>(array, [pool = weak_from_this(), size](float* p) {
            if (const auto keeper = pool.lock()) {
                keeper->Give(p, size);
            } else {
                delete[] p;
            }
        });
    }
    void Clear()
    {
        std::vector<Entry> gone;
        std::lock_guard lock(mutex_);
        gone.swap(free_);
    }

private:
    struct Entry {
        std::unique_ptr<float[]> array;
        int32_t size = 0;
    };
    void Give(float* array, int32_t size)
    {
        std::unique_ptr<float[]> owned(array);
        std::unique_ptr<float[]> oldest;  // freed outside the lock
        std::lock_guard lock(mutex_);
        if (free_.size() >= ScopeStateStore::kMaxSpareArrays) {
            oldest = std::move(free_.front().array);
            free_.erase(free_.begin());
        }
        free_.push_back({std::move(owned), size});
    }

    std::mutex mutex_;
    std::vector<Entry> free_;
};

ScopeStateStore::ScopeStateStore(ReferenceLoader loadReferences) : sampleArrays_(std::make_shared<SampleArrayPool>())
{
    // Every member already holds its default; channel A starts on automatic range.
    channels_[0].rangeCode = 1;
    if (loadReferences) {
        loadReferences(*this);
    }
}

ScopeStateStore::~ScopeStateStore()
{
    ClearChannelFrames();
    ClearDigitalFrames();
    ClearMathFrames();
    ClearReferences();
    selectedReferenceBlock_.FreeSamples();
}

namespace {

template <int... Ids>
constexpr bool NamesSection(int id, std::integer_sequence<int, Ids...>) noexcept
{
    return ((id == Ids && StoreSectionNumber<Ids>) || ...);
}

} // namespace

bool ScopeStateStore::IsSectionId(int id) noexcept
{
    return NamesSection(id, std::make_integer_sequence<int, 22>{});
}

// ---- Captured-frame queues ----------------------------------------------------------------


void ScopeStateStore::PushChannelFrame(int channel, std::span<const FrameListRecord> list)
{
    if (list.empty()) {
        return;
    }
    const FrameListRecord& last = list.back();
    PushChannelPiece(channel, last.samples, last.count, last.capacity, list.front().newFrameFlag == 1, last.clipped);
}

namespace {

// Full means filled at least capacity, so that a block of no capacity never holds up the
// pieces behind it.
bool NewestFull(const std::deque<WaveBlock>& queue)
{
    return queue.back().filled >= queue.back().capacity;
}

// Drops the blocks that leave for a new one: the oldest when the newest is complete, and
// those beyond the queue's bound. Their arrays go to dropped.
void MakeRoomForBlock(std::deque<WaveBlock>& queue, std::vector<std::shared_ptr<float[]>>& dropped)
{
    const auto dropOldest = [&] {
        dropped.push_back(std::move(queue.front().samples));
        queue.pop_front();
    };
    if (!queue.empty() && NewestFull(queue)) {
        dropOldest();
    }
    while (queue.size() >= ScopeStateStore::kMaxChannelBlocks) {
        dropOldest();
    }
}

} // namespace

void ScopeStateStore::PushChannelPiece(int channel, const float* samples, int32_t count, int32_t capacity,
                                       bool newFrame, bool clipped)
{
    if (!ValidChannel(channel) || count < 0 || (count > 0 && samples == nullptr)) {
        return;
    }
    // Arrays let go of here are freed after the lock is released.
    std::vector<std::shared_ptr<float[]>> dropped;
    SampleWriteGuard guard(channelLock_);
    std::deque<WaveBlock>& queue = channelQueues_[channel];
    if (newFrame || queue.empty() || NewestFull(queue)) {
        MakeRoomForBlock(queue, dropped);
        WaveBlock block;
        if (capacity > 0) {
            block.capacity = capacity;
            block.samples = sampleArrays_->Take(capacity);
            // A piece larger than its frame is cut to the frame's capacity.
            block.filled = std::min(count, capacity);
            if (block.filled > 0) {
                std::memcpy(block.Data(), samples, static_cast<std::size_t>(block.filled) * sizeof(float));
            }
            std::fill(block.Data() + block.filled, block.Data() + capacity, 0.0f);
        }
        block.lastPushCount = block.filled;
        block.clipped = clipped;
        queue.push_back(std::move(block));
        return;
    }

    // A continuation piece grows the newest block in place; what does not fit in the room
    // left is dropped.
    WaveBlock& newest = queue.back();
    const int32_t room = newest.samples != nullptr ? std::max(newest.capacity - newest.filled, 0) : 0;
    const int32_t copied = std::min(count, room);
    if (copied > 0) {
        std::memcpy(newest.Data() + newest.filled, samples, static_cast<std::size_t>(copied) * sizeof(float));
    }
    newest.lastPushCount = copied;
    newest.filled += copied;
    newest.clipped = newest.clipped || (clipped && copied > 0);
}

std::shared_ptr<float[]> ScopeStateStore::TakeSampleArray(int32_t size)
{
    return size > 0 ? sampleArrays_->Take(size) : nullptr;
}

void ScopeStateStore::PushChannelBlock(int channel, std::shared_ptr<float[]> samples, int32_t count, bool clipped)
{
    if (!ValidChannel(channel) || count < 0 || (count > 0 && samples == nullptr)) {
        return;
    }
    WaveBlock block;
    if (count > 0) {
        block.capacity = count;
        block.filled = count;
        block.samples = std::move(samples);
    }
    block.lastPushCount = block.filled;
    block.clipped = clipped;
    // Arrays let go of here are freed after the lock is released.
    std::vector<std::shared_ptr<float[]>> dropped;
    SampleWriteGuard guard(channelLock_);
    std::deque<WaveBlock>& queue = channelQueues_[channel];
    MakeRoomForBlock(queue, dropped);
    queue.push_back(std::move(block));
}

void ScopeStateStore::ClearChannelFrames()
{
    SampleWriteGuard guard(channelLock_);
    for (std::deque<WaveBlock>& queue : channelQueues_) {
        for (WaveBlock& block : queue) {
            block.FreeSamples();
        }
        queue.clear();
    }
    sampleArrays_->Clear();
}

bool ScopeStateStore::GetNewestChannelBlock(int channel, WaveBlock& out) const
{
    if (!ValidChannel(channel)) {
        return false;
    }
    SampleReadGuard guard(channelLock_);
    const std::deque<WaveBlock>& queue = channelQueues_[channel];
    if (queue.empty()) {
        return false;
    }
    out = queue.back();
    return true;
}

bool ScopeStateStore::CopyNewestChannelSamples(int channel, std::vector<float>& out) const
{
    if (!ValidChannel(channel)) {
        return false;
    }
    SampleReadGuard guard(channelLock_);
    const std::deque<WaveBlock>& queue = channelQueues_[channel];
    if (queue.empty() || !queue.back().HasSamples()) {
        return false;
    }
    const WaveBlock& newest = queue.back();
    out.assign(newest.Data(), newest.Data() + newest.filled);
    return true;
}

std::size_t ScopeStateStore::ChannelBlockCount(int channel) const
{
    if (!ValidChannel(channel)) {
        return 0;
    }
    SampleReadGuard guard(channelLock_);
    return channelQueues_[channel].size();
}

// ---- Computed-frame queue -------------------------------------------------------------

void ScopeStateStore::StoreMathFrames(const SpectrumFrame& frame)
{
    if (!frame.HasChannelData()) {
        return;
    }
    // The copy is made before the lock is taken, so readers wait only for the swap.
    auto copy = std::make_shared<SpectrumFrame>();
    copy->DeepCopyFrom(frame);
    ReplaceMathFrame(std::move(copy));
}

void ScopeStateStore::StoreMathFrames(SpectrumFrame&& frame)
{
    if (!frame.HasChannelData()) {
        return;
    }
    ReplaceMathFrame(std::make_shared<SpectrumFrame>(std::move(frame)));
}

void ScopeStateStore::ReplaceMathFrame(std::shared_ptr<const SpectrumFrame> frame)
{
    std::shared_ptr<const SpectrumFrame> dropped;
    {
        SampleWriteGuard guard(mathLock_);
        if (!mathFrames_.empty()) {
            dropped = std::move(mathFrames_.front());
            mathFrames_.pop_front();
        }
        mathFrames_.push_back(std::move(frame));
    }
    // The dropped frame is freed here, outside the lock, unless a reader still holds it.
}

void ScopeStateStore::AppendMathFrame(SpectrumFrame&& frame)
{
    auto stored = std::make_shared<SpectrumFrame>(std::move(frame));
    SampleWriteGuard guard(mathLock_);
    mathFrames_.push_back(std::move(stored));
}

void ScopeStateStore::ClearMathFrames()
{
    MathFrameQueue dropped;
    {
        SampleWriteGuard guard(mathLock_);
        dropped.swap(mathFrames_);
    }
}

std::shared_ptr<const SpectrumFrame> ScopeStateStore::NewestMathFrame() const
{
    SampleReadGuard guard(mathLock_);
    return mathFrames_.empty() ? nullptr : mathFrames_.back();
}

std::size_t ScopeStateStore::MathFrameCount() const
{
    SampleReadGuard guard(mathLock_);
    return mathFrames_.size();
}

// ---- Raw sample queue ---------------------------------------------------------------------

void ScopeStateStore::BeginDigitalFrame()
{
    std::lock_guard lock(digitalMutex_);
    digitalFrameBegun_ = true;
}

namespace {

// Writes a piece of length bytes: the first held of them from src, the rest zero.
void CopyPiece(uint8_t* dst, const uint8_t* src, std::size_t length, std::size_t held)
{
    held = std::min(held, length);
    if (held > 0) {
        std::memcpy(dst, src, held);
    }
    std::memset(dst + held, 0, length - held);
}

// Writes a whole channel frame into target's array (of the frame's size, taken whole): the
// first held of length bytes from src, zeros up to the array's end. Bytes that the array
// already holds as zeros at its end are not cleared again.
void WriteFrame(DigitalChannelBytes& target, const uint8_t* src, std::size_t length, std::size_t held)
{
    const std::size_t size = target.bytes.size();
    held = std::min(held, length);
    const std::size_t zeroFrom = size - std::min(static_cast<std::size_t>(std::max(target.zeroTail, 0)), size);
    std::memcpy(target.bytes.data(), src, held);
    if (zeroFrom > held) {
        std::memset(target.bytes.data() + held, 0, zeroFrom - held);
    }
    target.zeroTail = static_cast<int32_t>(size - held);
}

int64_t FrameBytes(const DigitalByteBlock& frame)
{
    int64_t bytes = 0;
    for (const DigitalChannelBytes& channel : frame.channels) {
        bytes += static_cast<int64_t>(std::max(channel.bytes.size(), static_cast<std::size_t>(std::max(channel.capacity, 0))));
    }
    return bytes;
}

} // namespace

void ScopeStateStore::AppendDigitalBytes(int channel, const uint8_t* bytes, int32_t piecesPerFrame,
                                         int32_t pieceLength, int32_t availableLength)
{
    if (!ValidChannel(channel)) {
        return;
    }
    std::lock_guard lock(digitalMutex_);
    if (pieceLength > availableLength) {
        return;
    }
    AppendDigitalLocked(channel, bytes, piecesPerFrame, pieceLength, pieceLength);
}

void ScopeStateStore::AppendDigitalFrameBytes(int channel, const uint8_t* bytes, int32_t heldLength,
                                              int32_t frameLength)
{
    if (!ValidChannel(channel) || heldLength < 0 || heldLength > frameLength) {
        return;
    }
    std::lock_guard lock(digitalMutex_);
    AppendDigitalLocked(channel, bytes, 1, frameLength, heldLength);
}

void ScopeStateStore::RecycleOldestLocked(bool forNewest)
{
    for (std::size_t c = 0; c < recycled_.channels.size(); ++c) {
        DigitalChannelBytes& spare = recycled_.channels[c];
        // Only arrays that the frame being recorded may still take are kept.
        if (spare.bytes.empty() && !(forNewest && digitalFrames_.back().channels[c].HasArray())) {
            spare = std::move(digitalFrames_.front().channels[c]);
        }
    }
    digitalFrames_.pop_front();
}

void ScopeStateStore::AppendDigitalLocked(int channel, const uint8_t* bytes, int32_t piecesPerFrame,
                                          int32_t pieceLength, int32_t heldLength)
{
    if (bytes == nullptr || pieceLength <= 0 || piecesPerFrame <= 0) {
        return;
    }
    if (std::exchange(digitalFrameBegun_, false) && !digitalFrames_.empty()) {
        const auto& last = digitalFrames_.back().channels;
        if (std::any_of(last.begin(), last.end(), [](const DigitalChannelBytes& c) { return c.HasArray(); })) {
            // Arrays the last frame did not take back are let go of.
            recycled_ = DigitalByteBlock{};
            while (digitalFrames_.size() >= kMaxDigitalFrames) {
                RecycleOldestLocked(false);
            }
            digitalFrames_.push_back(DigitalByteBlock{});
        }
    }
    const int64_t frameBytes = static_cast<int64_t>(piecesPerFrame) * pieceLength;
    if (frameBytes > INT32_MAX) {
        return;
    }
    const auto capacity = static_cast<std::size_t>(frameBytes);
    const auto length = static_cast<std::size_t>(pieceLength);
    const auto held = static_cast<std::size_t>(heldLength);
    // The channel's array of a frame that left, when it has the size asked for: it takes the
    // new frame without fresh memory (the whole array is written).
    const auto takeRecycled = [&](DigitalChannelBytes& target, DigitalChannelBytes array) {
        DigitalChannelBytes& spare = recycled_.channels[channel];
        if (array.bytes.capacity() != capacity && spare.bytes.capacity() == capacity) {
            array = std::move(spare);
            spare = DigitalChannelBytes{};
        }
        target.bytes = array.bytes.capacity() == capacity ? std::move(array.bytes) : std::vector<uint8_t>();
        // Zeros known at the end stay known only where the array keeps its size.
        target.zeroTail = target.bytes.size() == capacity ? array.zeroTail : 0;
        target.bytes.resize(capacity);
        WriteFrame(target, bytes, length, held);
    };

    // The array of the channel's oldest frame, when one leaves, takes the new frame: fresh
    // memory of a frame's size costs more in page faults than the copy.
    DigitalChannelBytes reused;
    if (digitalFrames_.size() >= kMaxDigitalFrames) {
        const DigitalChannelBytes& newest = digitalFrames_.back().channels[channel];
        if (newest.HasArray() && newest.filled >= frameBytes) {
            reused = std::move(digitalFrames_.front().channels[channel]);
            digitalFrames_.pop_front();
        }
    }

    if (digitalFrames_.empty() || digitalFrames_.back().channels[channel].IsFull()) {
        while (digitalFrames_.size() >= kMaxDigitalFrames) {
            reused = std::move(digitalFrames_.front().channels[channel]);
            digitalFrames_.pop_front();
        }
        DigitalByteBlock block;
        DigitalChannelBytes& target = block.channels[channel];
        takeRecycled(target, std::move(reused));
        target.filled = pieceLength;
        digitalFrames_.push_back(std::move(block));
        TrimStoredFramesLocked();
        return;
    }

    DigitalChannelBytes& target = digitalFrames_.back().channels[channel];
    if (!target.HasArray()) {
        // The frames that the new array would push beyond the byte limit leave first, so
        // that it can take one of their arrays.
        TrimStoredFramesLocked(static_cast<int64_t>(capacity));
        takeRecycled(target, {});
        target.filled = pieceLength;
        TrimStoredFramesLocked();
        return;
    }
    // A frame read from a file holds only its filled bytes: it takes its whole array first.
    if (target.bytes.size() < static_cast<std::size_t>(target.Capacity())) {
        target.bytes.resize(static_cast<std::size_t>(target.Capacity()), 0);
    }
    // A piece that does not fit in the room left is cut to that room.
    const int32_t room = std::max(target.Capacity() - target.filled, 0);
    const int32_t copied = std::min(pieceLength, room);
    CopyPiece(target.bytes.data() + target.filled, bytes, static_cast<std::size_t>(copied), held);
    target.filled += copied;
    target.zeroTail = 0;
}

void ScopeStateStore::AppendDigitalFrame(DigitalByteBlock block)
{
    std::lock_guard lock(digitalMutex_);
    while (digitalFrames_.size() >= kMaxDigitalFrames) {
        digitalFrames_.pop_front();
    }
    for (DigitalChannelBytes& channel : block.channels) {
        channel.filled = channel.HeldBytes();
        channel.zeroTail = 0; // nothing is known of a frame's bytes from outside
    }
    digitalFrames_.push_back(std::move(block));
    TrimStoredFramesLocked();
}

void ScopeStateStore::TrimStoredFramesLocked(int64_t incoming)
{
    int64_t total = incoming;
    for (const DigitalByteBlock& frame : digitalFrames_) {
        total += FrameBytes(frame);
    }
    while (digitalFrames_.size() > 1 && total > storedFrameByteLimit_) {
        total -= FrameBytes(digitalFrames_.front());
        RecycleOldestLocked(true);
    }
}

int64_t ScopeStateStore::StoredFrameBytes() const
{
    std::lock_guard lock(digitalMutex_);
    int64_t total = 0;
    for (const DigitalByteBlock& frame : digitalFrames_) {
        total += FrameBytes(frame);
    }
    return total;
}

std::size_t ScopeStateStore::StoredFrameLimit() const
{
    std::lock_guard lock(digitalMutex_);
    if (digitalFrames_.empty()) {
        return kMaxDigitalFrames;
    }
    const int64_t newest = std::max<int64_t>(FrameBytes(digitalFrames_.back()), 1);
    return static_cast<std::size_t>(std::clamp<int64_t>(storedFrameByteLimit_ / newest, 1,
                                                        static_cast<int64_t>(kMaxDigitalFrames)));
}

void ScopeStateStore::SetStoredFrameByteLimit(int64_t bytes)
{
    std::lock_guard lock(digitalMutex_);
    storedFrameByteLimit_ = std::max<int64_t>(bytes, 0);
    TrimStoredFramesLocked();
}

void ScopeStateStore::ClearDigitalFrames()
{
    std::lock_guard lock(digitalMutex_);
    digitalFrames_.clear();
    recycled_ = DigitalByteBlock{};
}

std::size_t ScopeStateStore::DigitalFrameCount() const
{
    std::lock_guard lock(digitalMutex_);
    return digitalFrames_.size();
}

bool ScopeStateStore::CopyDigitalFrame(std::size_t index, DigitalByteBlock& out) const
{
    std::lock_guard lock(digitalMutex_);
    if (index >= digitalFrames_.size()) {
        return false;
    }
    out = digitalFrames_[index];
    return true;
}

void ScopeStateStore::WaitForDigitalWriter() const
{
    std::lock_guard lock(digitalMutex_);
}

// ---- Further members ----------------------------------------------------------------------

void ScopeStateStore::SetLevelString(int channel, std::string text)
{
    if (!ValidChannel(channel)) {
        return;
    }
    std::lock_guard lock(levelMutex_);
    levelStrings_[channel] = std::move(text);
}

std::string ScopeStateStore::GetLevelString(int channel) const
{
    if (!ValidChannel(channel)) {
        return {};
    }
    std::lock_guard lock(levelMutex_);
    return levelStrings_[channel];
}

void ScopeStateStore::SetLevelStrings(std::array<std::string, 4> texts)
{
    std::lock_guard lock(levelMutex_);
    levelStrings_ = std::move(texts);
}

std::array<std::string, 4> ScopeStateStore::GetLevelStrings() const
{
    std::lock_guard lock(levelMutex_);
    return levelStrings_;
}

void ScopeStateStore::SetCalibration(int channel, float tableB, float tableA)
{
    if (!ValidChannel(channel)) {
        return;
    }
    calibrationB_[channel].store(tableB, std::memory_order_relaxed);
    calibrationA_[channel].store(tableA, std::memory_order_relaxed);
}

float ScopeStateStore::CalibrationB(int channel) const
{
    return ValidChannel(channel) ? calibrationB_[channel].load(std::memory_order_relaxed) : 0.0f;
}

float ScopeStateStore::CalibrationA(int channel) const
{
    return ValidChannel(channel) ? calibrationA_[channel].load(std::memory_order_relaxed) : 0.0f;
}

void ScopeStateStore::ClearReferences()
{
    for (auto& entry : referenceWaves_) {
        entry.second.FreeSamples();
    }
    referenceWaves_.clear();
    selectedReference_ = kNoReference;
}

const UserProbeEntry* ScopeStateStore::FindUserProbe(int32_t probeIndex) const
{
    const auto it = probes_.find(probeIndex);
    return it == probes_.end() ? nullptr : &it->second;
}

// ---- The process-wide store ---------------------------------------------------------------

namespace {

std::mutex& GlobalStoreMutex()
{
    static std::mutex m;
    return m;
}

std::atomic<ScopeStateStore*> g_store{nullptr};
ScopeStateStore::ReferenceLoader& GlobalLoader()
{
    static ScopeStateStore::ReferenceLoader loader;
    return loader;
}

} // namespace

ScopeStateStore& GetScopeStateStore()
{
    if (ScopeStateStore* store = g_store.load(std::memory_order_acquire)) {
        return *store;
    }
    std::lock_guard lock(GlobalStoreMutex());
    ScopeStateStore* store = g_store.load(std::memory_order_relaxed);
    if (store == nullptr) {
        store = new ScopeStateStore(GlobalLoader());
        g_store.store(store, std::memory_order_release);
    }
    return *store;
}

void DestroyScopeStateStore()
{
    std::lock_guard lock(GlobalStoreMutex());
    delete g_store.exchange(nullptr, std::memory_order_acq_rel);
}

void SetScopeStateStoreReferenceLoader(ScopeStateStore::ReferenceLoader loader)
{
    std::lock_guard lock(GlobalStoreMutex());
    GlobalLoader() = std::move(loader);
}

} // namespace Tessaryn
