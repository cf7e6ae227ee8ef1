// The store's captured-frame queues, raw sample queue and computed-frame queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <numeric>
#include <vector>

#include "core/ScopeStateStore.h"

namespace Tessaryn {
namespace {

std::vector<float> Ramp(int count, float first)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<float> Filled(const WaveBlock& block)
{
    return std::vector<float>(block.Data(), block.Data() + block.filled);
}

void PushWhole(ScopeStateStore& store, int channel, const std::vector<float>& frame)
{
    store.PushChannelPiece(channel, frame.data(), static_cast<int32_t>(frame.size()),
                           static_cast<int32_t>(frame.size()), true);
}

TEST(StoreFrameQueuesTest, WholeFramesLeaveOneBlockAfterEveryPush)
{
    ScopeStateStore store;
    for (int i = 0; i < 5; ++i) {
        PushWhole(store, 1, Ramp(100, static_cast<float>(i * 1000)));
        ASSERT_EQ(store.ChannelBlockCount(1), 1u) << i;
        WaveBlock newest;
        ASSERT_TRUE(store.GetNewestChannelBlock(1, newest));
        EXPECT_EQ(newest.capacity, 100);
        EXPECT_EQ(newest.filled, 100);
        EXPECT_EQ(newest.lastPushCount, 100);
        EXPECT_TRUE(newest.IsComplete());
        EXPECT_EQ(newest.Data()[0], static_cast<float>(i * 1000));
    }
    EXPECT_EQ(store.ChannelBlockCount(0), 0u);
    WaveBlock none;
    EXPECT_FALSE(store.GetNewestChannelBlock(0, none));
    EXPECT_FALSE(store.GetNewestChannelBlock(4, none));
}

TEST(StoreFrameQueuesTest, PiecesGrowTheNewestBlockUntilItIsComplete)
{
    ScopeStateStore store;
    const std::vector<float> a = Ramp(30, 0), b = Ramp(30, 30), c = Ramp(40, 60);
    store.PushChannelPiece(0, a.data(), 30, 100, true);
    store.PushChannelPiece(0, b.data(), 30, 100, false);
    WaveBlock newest;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    EXPECT_EQ(newest.filled, 60);
    EXPECT_EQ(newest.lastPushCount, 30);
    EXPECT_FALSE(newest.IsComplete());
    store.PushChannelPiece(0, c.data(), 40, 100, false);
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    EXPECT_EQ(Filled(newest), Ramp(100, 0));
    EXPECT_EQ(store.ChannelBlockCount(0), 1u);

    // The next piece starts a new block (the newest is full) and first drops the oldest.
    store.PushChannelPiece(0, a.data(), 30, 100, false);
    EXPECT_EQ(store.ChannelBlockCount(0), 1u);
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    EXPECT_EQ(newest.filled, 30);
}

TEST(StoreFrameQueuesTest, NewFramePieceKeepsAnIncompleteBlock)
{
    ScopeStateStore store;
    const std::vector<float> piece = Ramp(10, 0);
    store.PushChannelPiece(2, piece.data(), 10, 50, true);
    store.PushChannelPiece(2, piece.data(), 10, 50, true);
    EXPECT_EQ(store.ChannelBlockCount(2), 2u);

    // New frames that keep starting before the newest block is complete are bounded.
    for (int i = 0; i < 20; ++i) {
        store.PushChannelPiece(2, piece.data(), 10, 50, true);
    }
    EXPECT_EQ(store.ChannelBlockCount(2), ScopeStateStore::kMaxChannelBlocks);
}

TEST(StoreFrameQueuesTest, PiecesNeverWritePastTheBlock)
{
    ScopeStateStore store;
    const std::vector<float> big = Ramp(80, 0);
    store.PushChannelPiece(3, big.data(), 60, 100, true);
    // 80 samples arrive for the 40 left: the block fills up and the rest is dropped.
    store.PushChannelPiece(3, big.data(), 80, 100, false);
    WaveBlock newest;
    ASSERT_TRUE(store.GetNewestChannelBlock(3, newest));
    EXPECT_EQ(newest.filled, 100);
    EXPECT_EQ(newest.lastPushCount, 40);
    EXPECT_EQ(newest.Data()[99], 39.0f);

    // A new frame larger than its stated capacity is cut to the capacity.
    store.PushChannelPiece(3, big.data(), 80, 50, true);
    ASSERT_TRUE(store.GetNewestChannelBlock(3, newest));
    EXPECT_EQ(newest.capacity, 50);
    EXPECT_EQ(newest.filled, 50);

    // A frame of no capacity counts as full: the next piece starts a block of its own.
    store.PushChannelPiece(3, big.data(), 0, 0, true);
    store.PushChannelPiece(3, big.data(), 10, 10, false);
    ASSERT_TRUE(store.GetNewestChannelBlock(3, newest));
    EXPECT_EQ(newest.filled, 10);
    EXPECT_EQ(store.ChannelBlockCount(3), 1u);

    // Missing samples or a channel outside 0-3 change nothing.
    store.PushChannelPiece(3, nullptr, 10, 10, true);
    store.PushChannelPiece(7, big.data(), 10, 10, true);
    EXPECT_EQ(store.ChannelBlockCount(3), 1u);
}

TEST(StoreFrameQueuesTest, PushChannelFrameReadsTheAcquisitionFrameList)
{
    // A slow-mode ring of three records: the first record's flag (the ring size, not 1)
    // says "continue", the last record carries the newest piece.
    ScopeStateStore store;
    std::vector<float> piece0 = Ramp(10, 0), piece1 = Ramp(10, 10);
    std::vector<FrameListRecord> list = {{piece0.data(), 10, 3, 30}};
    store.PushChannelFrame(0, list); // empty queue: a new block
    list.push_back({piece1.data(), 10, 3, 30});
    store.PushChannelFrame(0, list);
    WaveBlock newest;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    EXPECT_EQ(newest.capacity, 30);
    EXPECT_EQ(Filled(newest), Ramp(20, 0));

    // A normal-mode list of one record with flag 1 always starts a block.
    std::vector<FrameListRecord> normal = {{piece0.data(), 10, 1, 10}};
    store.PushChannelFrame(0, normal);
    EXPECT_EQ(store.ChannelBlockCount(0), 2u); // the incomplete ring block stays
    store.PushChannelFrame(0, std::span<const FrameListRecord>{}); // nothing to push
    EXPECT_EQ(store.ChannelBlockCount(0), 2u);

    store.ClearChannelFrames();
    EXPECT_EQ(store.ChannelBlockCount(0), 0u);
}

TEST(StoreFrameQueuesTest, ReaderKeepsItsBlockAfterTheNextPushDropsIt)
{
    ScopeStateStore store;
    PushWhole(store, 0, Ramp(1000, 0));
    WaveBlock held;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, held));
    const float* data = held.Data();

    // The next frames drop the held block from the queue; its samples must stay intact
    // (with an owning queue this read is a use after free).
    PushWhole(store, 0, Ramp(1000, 5000));
    PushWhole(store, 0, Ramp(1000, 9000));
    EXPECT_EQ(held.Data(), data);
    EXPECT_EQ(Filled(held), Ramp(1000, 0));

    std::vector<float> copy;
    ASSERT_TRUE(store.CopyNewestChannelSamples(0, copy));
    EXPECT_EQ(copy, Ramp(1000, 9000));
    EXPECT_EQ(store.ReadChannelFrames([](const ChannelFrameQueues& q) { return q[0].size(); }), 1u);
}

// ---- Raw sample queue ----------------------------------------------------------------

std::vector<uint8_t> Bytes(int count, uint8_t first)
{
    std::vector<uint8_t> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(StoreFrameQueuesTest, DigitalPiecesFillOneBlockPerFrame)
{
    ScopeStateStore store;
    const std::vector<uint8_t> piece = Bytes(8, 0);
    // Three pieces make a frame: they fill one block; the fourth starts the next block.
    for (int i = 0; i < 3; ++i) {
        store.AppendDigitalBytes(1, piece.data(), 3, 8, 8);
    }
    ASSERT_EQ(store.DigitalFrameCount(), 1u);
    DigitalByteBlock block;
    ASSERT_TRUE(store.CopyDigitalFrame(0, block));
    EXPECT_EQ(block.channels[1].Capacity(), 24);
    EXPECT_EQ(block.channels[1].filled, 24);
    EXPECT_FALSE(block.channels[0].HasArray());

    // Another channel's first piece goes into the same newest block.
    store.AppendDigitalBytes(0, piece.data(), 3, 8, 8);
    ASSERT_EQ(store.DigitalFrameCount(), 1u);
    store.AppendDigitalBytes(1, piece.data(), 3, 8, 8);
    ASSERT_EQ(store.DigitalFrameCount(), 2u);
    ASSERT_TRUE(store.CopyDigitalFrame(1, block));
    EXPECT_EQ(block.channels[1].filled, 8);
    EXPECT_FALSE(block.channels[0].HasArray());
    EXPECT_FALSE(store.CopyDigitalFrame(2, block));
}

TEST(StoreFrameQueuesTest, DigitalQueueKeepsTheNewest32Frames)
{
    ScopeStateStore store;
    for (int i = 0; i < 40; ++i) {
        const std::vector<uint8_t> frame = Bytes(4, static_cast<uint8_t>(i));
        store.AppendDigitalBytes(2, frame.data(), 1, 4, 4);
        ASSERT_LE(store.DigitalFrameCount(), ScopeStateStore::kMaxDigitalFrames);
    }
    EXPECT_EQ(store.DigitalFrameCount(), 32u);
    DigitalByteBlock oldest;
    ASSERT_TRUE(store.CopyDigitalFrame(0, oldest));
    EXPECT_EQ(oldest.channels[2].bytes[0], 8); // frames 0-7 were dropped

    store.ClearDigitalFrames();
    EXPECT_EQ(store.DigitalFrameCount(), 0u);
}

TEST(StoreFrameQueuesTest, DigitalPiecesAreRefusedOrCutButNeverOverrun)
{
    ScopeStateStore store;
    const std::vector<uint8_t> piece = Bytes(16, 1);
    // Longer than what is available, missing, or of no length: refused, nothing changes.
    store.AppendDigitalBytes(0, piece.data(), 2, 16, 15);
    store.AppendDigitalBytes(0, nullptr, 2, 16, 16);
    store.AppendDigitalBytes(0, piece.data(), 2, 0, 16);
    store.AppendDigitalBytes(0, piece.data(), 0, 16, 16);
    store.AppendDigitalBytes(9, piece.data(), 2, 16, 16);
    EXPECT_EQ(store.DigitalFrameCount(), 0u);

    // The frame was sized from 6-byte pieces (12 bytes); a 16-byte piece gets the 6 left.
    store.AppendDigitalBytes(0, piece.data(), 2, 6, 6);
    store.AppendDigitalBytes(0, piece.data(), 2, 16, 16);
    DigitalByteBlock block;
    ASSERT_TRUE(store.CopyDigitalFrame(0, block));
    EXPECT_EQ(block.channels[0].Capacity(), 12);
    EXPECT_EQ(block.channels[0].filled, 12);
    EXPECT_EQ(block.channels[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
}

// ---- Computed-frame queue ----------------------------------------------------------------

SpectrumFrame FrameWith(float value)
{
    SpectrumFrame frame;
    frame.channels[1].samples = new float[4]{value, value, value, value};
    frame.channels[1].count = frame.channels[1].capacity = 4;
    frame.channels[1].filled = 1;
    frame.mathSources[10].samples = new float[2]{value, value};
    frame.mathSources[10].count = 2;
    frame.mathSources[11] = ChannelSource{}; // no samples: not copied
    frame.ranges[1] = SpectrumRange{value, -value};
    return frame;
}

TEST(StoreFrameQueuesTest, StoreMathFramesKeepsADeepCopyOfTheNewest)
{
    ScopeStateStore store;
    SpectrumFrame first = FrameWith(1.0f);
    store.StoreMathFrames(first);
    first.channels[1].samples[0] = 99.0f; // the caller's frame is its own

    std::shared_ptr<const SpectrumFrame> held = store.NewestMathFrame();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->channels[1].samples[0], 1.0f);
    EXPECT_EQ(held->mathSources.size(), 1u);
    EXPECT_EQ(held->ranges.at(1).minimum, -1.0f);

    store.StoreMathFrames(FrameWith(2.0f));
    EXPECT_EQ(store.MathFrameCount(), 1u);
    EXPECT_EQ(store.NewestMathFrame()->channels[1].samples[0], 2.0f);
    // The frame a reader holds outlives its removal from the queue.
    EXPECT_EQ(held->channels[1].samples[3], 1.0f);
    EXPECT_EQ(held->mathSources.at(10).samples[1], 1.0f);

    // A frame without channel data keeps the previous frame.
    SpectrumFrame empty;
    empty.mathSources[12].samples = new float[1]{5.0f};
    empty.mathSources[12].count = 1;
    store.StoreMathFrames(empty);
    EXPECT_EQ(store.NewestMathFrame()->channels[1].samples[0], 2.0f);

    store.AppendMathFrame(FrameWith(3.0f));
    EXPECT_EQ(store.MathFrameCount(), 2u);
    store.ClearMathFrames();
    EXPECT_EQ(store.MathFrameCount(), 0u);
    EXPECT_EQ(store.NewestMathFrame(), nullptr);
}

TEST(StoreFrameQueuesTest, StoreMathFramesTakesAMovedFramesArrays)
{
    ScopeStateStore store;
    store.StoreMathFrames(FrameWith(1.0f));
    SpectrumFrame frame = FrameWith(2.0f);
    const float* samples = frame.channels[1].samples;
    store.StoreMathFrames(std::move(frame));
    EXPECT_EQ(store.MathFrameCount(), 1u);
    EXPECT_EQ(store.NewestMathFrame()->channels[1].samples, samples);  // no copy
    EXPECT_EQ(store.NewestMathFrame()->ranges.at(1).maximum, 2.0f);
    EXPECT_FALSE(frame.HasChannelData());

    // A frame without channel data keeps the previous frame and stays with the caller.
    SpectrumFrame empty;
    empty.mathSources[12].samples = new float[1]{5.0f};
    empty.mathSources[12].count = 1;
    store.StoreMathFrames(std::move(empty));
    EXPECT_EQ(store.NewestMathFrame()->channels[1].samples, samples);
    EXPECT_EQ(empty.mathSources.size(), 1u);
}

// Arrays of earlier frames are used again for new ones: never one that a reader still holds,
// and a reused array shows only the new frame (a short piece leaves zeros behind it).
TEST(StoreFrameQueuesTest, ReusedArraysNeverChangeWhatAReaderHolds)
{
    ScopeStateStore store;
    std::vector<WaveBlock> held;
    for (int i = 0; i < 12; ++i) {
        PushWhole(store, 0, Ramp(64, static_cast<float>(i * 100)));
        WaveBlock newest;
        ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
        if (i % 3 == 0) {
            held.push_back(newest);  // kept past the lock, as a view does
        }
    }
    for (std::size_t k = 0; k < held.size(); ++k) {
        EXPECT_EQ(Filled(held[k]), Ramp(64, static_cast<float>(k * 300))) << k;
    }
    const std::vector<float> piece = Ramp(10, 5000.0f);
    store.PushChannelPiece(0, piece.data(), 10, 64, true);
    WaveBlock newest;
    ASSERT_TRUE(store.GetNewestChannelBlock(0, newest));
    std::vector<float> expected = piece;
    expected.resize(64, 0.0f);
    EXPECT_EQ(std::vector<float>(newest.Data(), newest.Data() + 64), expected);
}

// The raw history keeps its newest frames whole while the oldest one's array takes the next.
TEST(StoreFrameQueuesTest, RawHistoryKeepsEachFrameWhenArraysAreReused)
{
    ScopeStateStore store;
    const int frames = int(ScopeStateStore::kMaxDigitalFrames) + 5;
    auto frameBytes = [](int f) {
        std::vector<uint8_t> b(32);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(f * 7 + int(i));
        return b;
    };
    for (int f = 0; f < frames; ++f) {
        const auto b = frameBytes(f);
        store.AppendDigitalBytes(1, b.data(), 1, 32, 32);
    }
    ASSERT_EQ(store.DigitalFrameCount(), ScopeStateStore::kMaxDigitalFrames);
    for (std::size_t k = 0; k < ScopeStateStore::kMaxDigitalFrames; ++k) {
        DigitalByteBlock block;
        ASSERT_TRUE(store.CopyDigitalFrame(k, block));
        EXPECT_EQ(block.channels[1].bytes, frameBytes(int(k) + 5)) << k;
        EXPECT_EQ(block.channels[1].filled, 32);
    }
    // A frame read in two pieces into a reused array: the part not read yet is zero.
    const auto half = frameBytes(99);
    store.AppendDigitalBytes(1, half.data(), 2, 16, 16);
    DigitalByteBlock last;
    ASSERT_TRUE(store.CopyDigitalFrame(store.DigitalFrameCount() - 1, last));
    ASSERT_EQ(last.channels[1].bytes.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(last.channels[1].bytes.begin(), last.channels[1].bytes.begin() + 16),
              std::vector<uint8_t>(half.begin(), half.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(last.channels[1].bytes.begin() + 16, last.channels[1].bytes.end()),
              std::vector<uint8_t>(16, 0));
}

} // namespace
} // namespace Tessaryn

namespace Tessaryn {

namespace {

long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void AppendFrames(ScopeStateStore& store, const std::vector<uint8_t>& piece, int frames)
{
    const auto length = static_cast<int32_t>(piece.size());
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < 4; ++c) {
            store.AppendDigitalBytes(c, piece.data(), 1, length, length);
        }
    }
}

} // namespace

// The stored frames are held to a byte limit, the oldest dropped first: how many a record
// length keeps, and a long run of large frames whose resident memory stays flat.
TEST(StoredFrameLimit, TheOldestFramesGoFirstBeyondTheByteLimit)
{
    struct Case {
        const char* what;
        int32_t channelBytes;
        std::size_t kept;
    } cases[] = {
        {"1 MS scope record (read twice), four channels", 4000000, 32},
        {"10 MS logic record, four channels", 10 * 2048000, 6},
        {"10 KS scope record", 40000, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopeStateStore store;
        EXPECT_EQ(store.StoredFrameLimit(), ScopeStateStore::kMaxDigitalFrames) << "nothing stored";
        AppendFrames(store, std::vector<uint8_t>(static_cast<std::size_t>(c.channelBytes)), 1);
        EXPECT_EQ(store.StoredFrameLimit(), c.kept);
    }
}

TEST(StoredFrameLimit, ResidentMemoryStaysFlatOverALongRun)
{
    ScopeStateStore store;
    store.SetStoredFrameByteLimit(24 << 20);
    std::vector<uint8_t> piece(1 << 20); // 4 MB frames
    std::iota(piece.begin(), piece.end(), uint8_t{0});
    AppendFrames(store, piece, 40);
    EXPECT_EQ(store.DigitalFrameCount(), 6u);
    EXPECT_LE(store.StoredFrameBytes(), 24 << 20);
    const long before = ResidentKilobytes();
    AppendFrames(store, piece, 400);
    const long grown = ResidentKilobytes() - before;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its quarantine (up to 256 MB): resident memory says
    // nothing about the store there; the frame count and bytes below still do.
    (void)grown;
#else
    EXPECT_LE(grown, 8 * 1024) << "kilobytes resident after 400 more frames of 4 MB";
#endif
    EXPECT_EQ(store.DigitalFrameCount(), 6u);
    EXPECT_LE(store.StoredFrameBytes(), 24 << 20);
    DigitalByteBlock newest;
    ASSERT_TRUE(store.CopyDigitalFrame(5, newest));
    for (const DigitalChannelBytes& channel : newest.channels) {
        EXPECT_TRUE(channel.IsFull());
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), channel.bytes.begin()));
    }
}

// A frame one of whose channels could not be read keeps its other channels to itself: the
// next frame's channels are stored together, never beside the previous frame's.
TEST(StoredFrames, AChannelMissingFromOneFrameLeavesTheNextFramesChannelsTogether)
{
    ScopeStateStore store;
    const auto piece = [](uint8_t value) { return std::vector<uint8_t>(8, value); };
    const auto append = [&](int channel, uint8_t value) {
        const std::vector<uint8_t> bytes = piece(value);
        store.AppendDigitalBytes(channel, bytes.data(), 1, 8, 8);
    };
    store.BeginDigitalFrame();
    append(0, 1);
    append(2, 1);
    store.BeginDigitalFrame(); // channel A's read fails in this frame
    append(2, 2);
    store.BeginDigitalFrame();
    append(0, 3);
    append(2, 3);
    ASSERT_EQ(store.DigitalFrameCount(), 3u);
    const auto channelValue = [&](std::size_t frame, int channel) {
        DigitalByteBlock block;
        EXPECT_TRUE(store.CopyDigitalFrame(frame, block));
        const DigitalChannelBytes& c = block.channels[static_cast<std::size_t>(channel)];
        return c.HasArray() && c.filled > 0 ? int(c.bytes[0]) : 0;
    };
    EXPECT_EQ(channelValue(0, 0), 1);
    EXPECT_EQ(channelValue(0, 2), 1);
    EXPECT_EQ(channelValue(1, 0), 0);
    EXPECT_EQ(channelValue(1, 2), 2);
    EXPECT_EQ(channelValue(2, 0), 3);
    EXPECT_EQ(channelValue(2, 2), 3);
}

} // namespace Tessaryn

namespace Tessaryn {
namespace {

// A new frame takes the arrays of the frame that left for it (held by the count of frames or by
// their bytes): each stored frame holds its own bytes and, after a part read, zeros, never a
// byte of the frame whose array it took.
TEST(StoredFrames, AFrameInTheArraysOfAFrameThatLeftHoldsOnlyItsOwnBytes)
{
    constexpr int32_t kLength = 64;
    struct Case {
        const char* what;
        int64_t byteLimit;
        std::size_t kept;
    } cases[] = {
        {"held by the count", ScopeStateStore::kMaxStoredFrameBytes, ScopeStateStore::kMaxDigitalFrames},
        {"held by the bytes", 3 * 4 * kLength, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopeStateStore store;
        store.SetStoredFrameByteLimit(c.byteLimit);
        const auto frameValue = [](int frame, int channel) { return static_cast<uint8_t>(1 + frame * 4 + channel); };
        const int frames = static_cast<int>(c.kept) + 5;
        const uint8_t* oldestArray = nullptr;
        for (int f = 0; f < frames; ++f) {
            store.ReadDigitalFrames([&](const DigitalFrameQueue& queue) {
                oldestArray = queue.empty() ? nullptr : queue.front().channels[0].bytes.data();
            });
            store.BeginDigitalFrame();
            for (int channel = 0; channel < 4; ++channel) {
                const std::vector<uint8_t> bytes(kLength, frameValue(f, channel));
                // Every other frame is read in part: its second half is zero.
                store.AppendDigitalFrameBytes(channel, bytes.data(), f % 2 == 1 ? kLength / 2 : kLength, kLength);
            }
            if (f >= static_cast<int>(c.kept)) {
                store.ReadDigitalFrames([&](const DigitalFrameQueue& queue) {
                    EXPECT_EQ(queue.back().channels[0].bytes.data(), oldestArray) << "frame " << f;
                });
            }
        }
        ASSERT_EQ(store.DigitalFrameCount(), c.kept);
        EXPECT_LE(store.StoredFrameBytes(), c.byteLimit);
        for (std::size_t i = 0; i < c.kept; ++i) {
            const int f = frames - static_cast<int>(c.kept) + static_cast<int>(i);
            DigitalByteBlock block;
            ASSERT_TRUE(store.CopyDigitalFrame(i, block));
            for (int channel = 0; channel < 4; ++channel) {
                const DigitalChannelBytes& bytes = block.channels[static_cast<std::size_t>(channel)];
                std::vector<uint8_t> expected(kLength, frameValue(f, channel));
                if (f % 2 == 1) {
                    std::fill(expected.begin() + kLength / 2, expected.end(), uint8_t{0});
                }
                EXPECT_EQ(bytes.filled, kLength);
                EXPECT_EQ(bytes.bytes, expected) << "frame " << f << ", channel " << channel;
            }
        }
    }
}

// A block handed over whole shares the caller's array, and the queue keeps its bound.
TEST(StoreFrameQueuesTest, AHandedOverBlockSharesItsArray)
{
    ScopeStateStore store;
    for (int i = 0; i < 3; ++i) {
        std::shared_ptr<float[]> array = store.TakeSampleArray(10);
        ASSERT_TRUE(array);
        std::iota(array.get(), array.get() + 10, float(i));
        const float* data = array.get();
        store.PushChannelBlock(2, std::move(array), 8, i == 1);
        WaveBlock newest;
        ASSERT_TRUE(store.GetNewestChannelBlock(2, newest));
        EXPECT_EQ(newest.Data(), data);
        EXPECT_EQ(newest.capacity, 8);
        EXPECT_EQ(newest.filled, 8);
        EXPECT_TRUE(newest.IsComplete());
        EXPECT_EQ(newest.clipped, i == 1);
        EXPECT_EQ(newest.Data()[0], float(i));
        EXPECT_EQ(store.ChannelBlockCount(2), 1u);
    }
    EXPECT_EQ(store.TakeSampleArray(0), nullptr);
    store.PushChannelBlock(4, store.TakeSampleArray(4), 4);
    store.PushChannelBlock(1, nullptr, 4);
    EXPECT_EQ(store.ChannelBlockCount(1), 0u);
}

} // namespace
} // namespace Tessaryn
