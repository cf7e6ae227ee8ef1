// Reassembly of frames by the framing object, fed every possible split of a byte stream.
#include "tcpclient/ProtocolFactory.h"

#include "FrameBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace wirelet;

namespace {

// Equality is member by member over the five header values and the payload, so one comparison of
// vectors checks content, count and order of the frames.
struct Received {
    int type, command, param1, param2, param3;
    std::string payload;
    bool operator==(const Received&) const = default;
};

// Drives the factory the way a connection does, over the given pieces; errors count as events.
class Assembler {
public:
    // The limit bounds the payload length a header may announce; the default is 1 MiB, and the
    // resynchronisation test lowers it to 1000.
    explicit Assembler(int maxPayload = 1 << 20) : m_factory(maxPayload) { m_factory.RegisterDefaults(); }

    // Alternates between two phases, header and payload, with m_inPayload remembering the phase
    // between calls. A piece may end anywhere in either phase, and one piece may hold several
    // frames; offset moves on by whatever the factory reports as consumed.
    void Feed(const std::string& piece)
    {
        size_t offset = 0;
        while (true) {
            // An empty payload must be finished before the check for remaining bytes. When a
            // header with length 0 ends the piece exactly, no later byte may ever come to trigger
            // the delivery.
            if (m_inPayload && m_factory.Header().payloadLength == 0) {
                int consumed = 0;
                m_factory.AppendBody(nullptr, 0, &consumed);
                Deliver();
                continue;
            }
            if (offset >= piece.size()) {
                return;
            }
            const int available = static_cast<int>(piece.size() - offset);
            int consumed = 0;
            if (m_inPayload) {
                const int result = m_factory.AppendBody(piece.data() + offset, available, &consumed);
                offset += static_cast<size_t>(consumed);
                if (result == FRAME_COMPLETE || result == FRAME_COMPLETE_WITH_REST) {
                    Deliver();
                }
                // Going round again covers both outcomes: an unfinished payload used up the piece
                // and returns above, while a finished one leaves the rest to be parsed as the next
                // header.
                continue;
            }
            int errorValue = 0;
            const int result = m_factory.ParseHeader(piece.data() + offset, &available, &consumed, &errorValue);
            // A parse step that consumed nothing would repeat forever on the same bytes; the
            // failed assertion leaves Feed instead.
            ASSERT_GT(consumed, 0);
            offset += static_cast<size_t>(consumed);
            if (result == FRAME_COMPLETE || result == FRAME_COMPLETE_WITH_REST) {
                m_inPayload = true;
            } else if (result == FRAME_ERROR_FRAME) {
                // An error frame has no payload phase, so the next byte already belongs to a new
                // header. Other results fall through and simply continue behind the consumed
                // bytes.
                errors.push_back(errorValue);
            }
        }
    }

    std::vector<Received> frames;
    std::vector<int> errors;
    int rejected = 0;

private:
    void Deliver()
    {
        m_inPayload = false;
        // Copied by value because the fields are still read after ReleaseOutput below.
        const PacketHeader header = m_factory.Header();
        if (m_factory.VerifyResult() != FRAME_COMPLETE) {
            // The negated checksum type marks a frame that failed verification: type 9 is recorded
            // as -9, in the same list as the values of error frames.
            errors.push_back(-header.checksumType);
            m_factory.ReleaseOutput(nullptr);
            return;
        }
        void* data = nullptr;
        int length = 0;
        if (header.payloadLength > 0) {
            m_factory.Protocol(header.version)->Output(&data, &length);
        }
        // Called with nullptr, this leaves the block obtained from Output to the caller: it is
        // copied into the frame next and then freed here. For an empty payload data stays null and
        // length 0, which both the string constructor and free accept.
        m_factory.ReleaseOutput(nullptr);
        frames.push_back({header.type, header.command, header.param1, header.param2, header.param3,
                          std::string(static_cast<char*>(data), static_cast<size_t>(length))});
        std::free(data);
    }

    ProtocolFactory m_factory;
    bool m_inPayload = false;
};

Received Expect(const FrameSpec& frameSpec) { return {frameSpec.type, frameSpec.command, frameSpec.param1, frameSpec.param2, frameSpec.param3, frameSpec.payload}; }

TEST(FramingTest, BuildsTheHeaderInFrontOfThePayload)
{
    ProtocolFactory factory(1 << 20);
    factory.RegisterDefaults();
    // The order is type, then command. The third parameter travels apart from the other two, as
    // the last argument of BuildHeader.
    const int typeAndCommand[2] = {2, 7};
    const int params[2] = {11, 12};
    ASSERT_EQ(factory.BuildHeader(typeAndCommand, params, 0, "hello", 5, 13), FRAME_COMPLETE);
    void* buffer = nullptr;
    int length = 0;
    factory.Protocol(256)->Output(&buffer, &length);
    // A header of 36 bytes plus the 5 bytes of "hello".
    ASSERT_EQ(length, 41);
    EXPECT_EQ(std::string(static_cast<char*>(buffer), 41), FrameBytes(Frame(2, 7, "hello", 11, 12, 13)));
    factory.ReleaseOutput(&buffer);
    EXPECT_EQ(buffer, nullptr);
}

// The stream is 62 + 36 + 136 = 234 bytes long. With b equal to a the middle piece is empty, so
// each division into two pieces occurs; larger b adds divisions into three, with a middle piece
// growing in steps of 7. The empty frame in between checks that a header alone is delivered and
// the next frame still starts in the right place.
TEST(FramingTest, EverySplitOfTwoFramesReassembles)
{
    const FrameSpec first = Frame(1, 2, "payload of the first frame", 3, 4, 5);
    const FrameSpec empty = Frame(6, 7, "");
    const FrameSpec second = Frame(8, 9, std::string(100, 'x'), -1, -2, -3);
    const std::string stream = FrameBytes(first) + FrameBytes(empty) + FrameBytes(second);
    for (size_t a = 0; a <= stream.size(); ++a) {
        for (size_t b = a; b <= stream.size(); b += 7) {
            Assembler assembler;
            assembler.Feed(stream.substr(0, a));
            assembler.Feed(stream.substr(a, b - a));
            assembler.Feed(stream.substr(b));
            ASSERT_EQ(assembler.frames, (std::vector<Received>{Expect(first), Expect(empty), Expect(second)}))
                << "split at " << a << " and " << b;
        }
    }
}

TEST(FramingTest, StrayAndRejectedBytesResynchronise)
{
    FrameSpec otherVersion = Frame(2, 2, "abc");
    otherVersion.version = 0x0200;
    const FrameSpec good = Frame(4, 5, "good");
    // The explicit length 2 keeps the zero byte, which would otherwise end the string. The two
    // lone headers carry a negative length and one far above the limit of 1000; neither may make
    // the parser wait for a payload.
    const std::string stream = std::string("\x07\x00", 2) + LengthOnlyHeader(-5) + LengthOnlyHeader(0x7FFFFFFF) +
                               FrameBytes(otherVersion) + "zz" + FrameBytes(good);
    // Byte by byte, so that every candidate header is assembled from many pieces.
    Assembler assembler(1000);
    for (char c : stream) {
        assembler.Feed(std::string(1, c));
    }
    EXPECT_EQ(assembler.frames, (std::vector<Received>{Expect(good)}));
    Assembler whole(1000);
    whole.Feed(stream);
    EXPECT_EQ(whole.frames, (std::vector<Received>{Expect(good)}));
}

// The first error is the value carried by the error frame, the second the negated checksum type of
// a frame whose payload has to be swallowed too. Were "skip" left in the stream, the good frame
// would not follow directly.
TEST(FramingTest, ErrorFramesAndUnknownChecksumsAreReportedAndConsumed)
{
    FrameSpec unknown = Frame(1, 1, "skip");
    unknown.checksumType = 9;
    const FrameSpec good = Frame(2, 2, "next");
    const std::string stream = ErrorFrameBytes(-77) + FrameBytes(unknown) + FrameBytes(good);
    for (size_t split = 0; split <= stream.size(); ++split) {
        Assembler assembler;
        assembler.Feed(stream.substr(0, split));
        assembler.Feed(stream.substr(split));
        EXPECT_EQ(assembler.errors, (std::vector<int>{-77, -9})) << split;
        EXPECT_EQ(assembler.frames, (std::vector<Received>{Expect(good)})) << split;
    }
}

}  // namespace
