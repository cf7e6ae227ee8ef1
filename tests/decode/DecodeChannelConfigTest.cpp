// The decode settings record is stored raw in files: its bytes are pinned here
// independently of the struct declarations, from the documented layout table.
#include "decode/DecodeChannelConfig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace Tessaryn {
namespace {

// The expected record as plain bytes, built by offset without using the real structs, so a moved
// member cannot shift both sides alike. Values go in with the machine's own byte order, as they do
// in the struct.
class ByteImage {
public:
    // Bytes that no call writes, padding included, are thus expected to be zero.
    ByteImage() { bytes_.fill(0); }
    void I32(std::size_t off, int32_t v) { std::memcpy(&bytes_[off], &v, 4); }
    void F32(std::size_t off, float v) { std::memcpy(&bytes_[off], &v, 4); }
    void U8(std::size_t off, uint8_t v) { bytes_[off] = v; }
    // A line: source, threshold1, useThreshold2 (+3 padding), threshold2.
    void Line(std::size_t off, int32_t src, float t1, uint8_t use2, float t2)
    {
        I32(off, src);
        F32(off + 4, t1);
        U8(off + 8, use2);
        F32(off + 12, t2);
    }
    // Fills the 68 bytes shared in layout by SPI and SD_SPI, which differ by default only in
    // selectActive. The first group runs from 168 to 236, where I2S begins.
    void Spi(std::size_t off, int32_t selectActive)
    {
        Line(off, 0, -10.0f, 0, 2.7f);
        Line(off + 16, 1, -5.0f, 0, 5.0f);
        I32(off + 32, 2);
        U8(off + 36, 1);
        F32(off + 40, -5.0f);
        U8(off + 44, 0);
        F32(off + 48, 5.0f);
        I32(off + 52, 0);
        I32(off + 56, 1);
        I32(off + 60, selectActive);
        I32(off + 64, 8);
    }
    const std::array<uint8_t, 540>& Bytes() const { return bytes_; }

private:
    std::array<uint8_t, 540> bytes_;
};

// The default record, written from the layout table byte by byte (offsets from record start).
ByteImage DefaultImage()
{
    ByteImage b;
    // CAN high and CAN low.
    b.I32(8, 0), b.I32(12, 500000), b.F32(16, 2.7f), b.U8(20, 0), b.F32(24, -10.0f), b.I32(28, 1);
    b.I32(32, 0), b.I32(36, 500000), b.F32(40, 1.8f), b.U8(44, 0), b.F32(48, 2.2f), b.I32(52, 1);
    // LIN.
    b.I32(56, 0), b.I32(60, 19200), b.F32(64, -10.0f), b.U8(68, 0), b.F32(72, 12.57f);
    b.I32(76, 1), b.I32(80, 0), b.I32(84, 1), b.I32(88, 2);
    // FlexRay.
    b.I32(92, 0), b.I32(96, 10000000), b.F32(100, -10.0f), b.U8(104, 0), b.F32(108, 2.4f);
    b.I32(112, 1), b.U8(116, 0);
    // UART.
    b.I32(120, 0), b.I32(124, 9600), b.F32(128, -10.0f), b.U8(132, 0), b.F32(136, 12.57f);
    b.I32(140, 0), b.I32(144, 0), b.I32(148, 1), b.I32(152, 1), b.I32(156, 8), b.I32(160, 0);
    b.I32(164, 1);
    // SPI and SD_SPI.
    b.Spi(168, 2);
    // SD_SPI lies behind 1-Wire in the record, not next to SPI: 352 + 68 = 420, where ARINC 429
    // starts.
    b.Spi(352, 1);
    // I2S.
    b.Line(236, 0, 2.7f, 0, -10.0f);
    b.Line(252, 1, -5.0f, 0, 5.0f);
    b.Line(268, 2, -5.0f, 0, 5.0f);
    b.I32(284, 0), b.I32(288, 1);
    // I2C.
    b.Line(292, 0, -10.0f, 0, 2.7f);
    b.Line(308, 1, -5.0f, 0, 5.0f);
    b.I32(324, 1), b.I32(328, 1);
    // 1-Wire.
    b.Line(332, 0, -10.0f, 0, 2.7f);
    b.I32(348, 0);
    // ARINC 429: the two-threshold flag is set by default.
    b.Line(420, 0, -10.0f, 1, 2.7f);
    b.I32(436, 0), b.I32(440, 0);
    // USB.
    b.I32(444, 12000000);
    b.Line(448, 0, -10.0f, 0, 2.7f);
    b.Line(464, 1, -10.0f, 0, 2.7f);
    b.I32(480, 0);
    // DMX512: bit rate before the source.
    b.I32(484, 250000), b.I32(488, 0), b.F32(492, -10.0f), b.U8(496, 0), b.F32(500, 2.7f);
    b.I32(504, 0), b.I32(508, 2);
    // DCC.
    b.Line(512, 0, -10.0f, 0, 2.7f);
    b.I32(528, 0);
    // Record header and trailer.
    b.U8(0, 0), b.I32(4, 0), b.U8(532, 1), b.I32(536, 0);
    return b;
}

void ExpectSameBytes(const DecodeChannelConfig& cfg, const std::array<uint8_t, 540>& want)
{
    std::array<uint8_t, 540> got{};
    // Copies as many bytes as the struct has, so the struct must be exactly 540 bytes long for the
    // comparison to hold.
    std::memcpy(got.data(), &cfg, sizeof cfg);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Continues after a mismatch, so one run lists all the offsets that differ.
        EXPECT_EQ(got[i], want[i]) << "byte " << i;
    }
}

TEST(DecodeChannelConfig, FreshRecordMatchesLayoutTableByteForByte)
{
    DecodeChannelConfig cfg;
    ExpectSameBytes(cfg, DefaultImage().Bytes());
}

TEST(DecodeChannelConfig, InitRestoresEveryDefaultAfterEdits)
{
    DecodeChannelConfig cfg;
    // The pattern also lands in the padding between members. Init must therefore clear that too,
    // or the byte comparison fails. Header and trailer lie outside settings and keep their
    // constructed values.
    std::memset(static_cast<void*>(&cfg.settings), 0x5A, sizeof cfg.settings);
    InitDecodeProtocolSettings(cfg.settings);
    ExpectSameBytes(cfg, DefaultImage().Bytes());
}

TEST(DecodeChannelConfig, FieldsLandAtTheirFileOffsets)
{
    // Every member written through the struct must appear at the documented offset.
    DecodeChannelConfig cfg;
    // Each value set here differs from its default, since an unchanged one would match the image
    // even if it were stored in the wrong place.
    cfg.enabled = 1;
    cfg.protocolId = SERIAL_PROTOCOL_I2C;
    cfg.settings.uart.stopBits = 2;
    cfg.settings.spi.selectActiveState = 0;
    cfg.settings.sdSpi.clock.threshold2 = 1.25f;
    cfg.settings.i2s.wordSelect.sourceChannel = 3;
    cfg.settings.i2c.sampleEdge = 0;
    cfg.settings.oneWire.line.useThreshold2 = 1;
    cfg.settings.usb.lineB.threshold1 = 0.5f;
    cfg.settings.dmx512.sourceChannel = 2;
    cfg.settings.dcc.bitOrder = 1;
    cfg.settings.flexRay.invert = 1;
    cfg.settings.lin.packetEdge = 0;
    cfg.showTable = 0;
    cfg.displayFormat = 1;

    ByteImage want = DefaultImage();
    want.U8(0, 1);
    // The I2C protocol is stored as 8, so renumbering the enumeration would break files already
    // written.
    want.I32(4, 8);
    want.I32(164, 2);
    // Sums are the group's start plus the offset within the group.
    want.I32(168 + 60, 0);
    // The second SD_SPI line starts 16 bytes into the group and its threshold2 is 12 further on,
    // at byte 380.
    want.F32(352 + 16 + 12, 1.25f);
    want.I32(236 + 32, 3);
    want.I32(292 + 36, 0);
    want.U8(332 + 8, 1);
    want.F32(444 + 20 + 4, 0.5f);
    want.I32(488, 2);
    want.I32(528, 1);
    want.U8(116, 1);
    want.I32(88, 0);
    want.U8(532, 0);
    want.I32(536, 1);
    ExpectSameBytes(cfg, want.Bytes());
}

TEST(DecodeChannelConfig, RawRoundTripKeepsEveryGroup)
{
    DecodeChannelConfig a;
    a.protocolId = SERIAL_PROTOCOL_SPI;
    a.settings.uart.bitRate = 115200;
    a.settings.canLow.threshold1 = 3.5f;
    a.protocolId = SERIAL_PROTOCOL_UART;  // switching protocol keeps other groups
    std::array<uint8_t, 540> raw{};
    std::memcpy(raw.data(), &a, sizeof a);
    DecodeChannelConfig b;
    std::memcpy(&b, raw.data(), sizeof b);
    // Compares padding as well as members, which a raw copy of the whole record carries across.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(b.settings.uart.bitRate, 115200);
    EXPECT_FLOAT_EQ(b.settings.canLow.threshold1, 3.5f);
    EXPECT_EQ(b.protocolId, SERIAL_PROTOCOL_UART);
}

}  // namespace
}  // namespace Tessaryn
