/*
 * Fills a state store, dialogs and a result panel with fixed sample data, so the decoding windows
 * can be shown without a signal. The settings side writes the store first and then builds a dialog
 * over it. The result side makes up packets as rows of text fields, wraps them in a shared
 * read-only snapshot, and a panel is opened over that snapshot later. The packets are literal
 * text, not decoder output, so times and bit strings must be kept consistent by hand.
 */
#include "tour/DecodeTourStates.h"

#include <cstdio>
#include <string>

namespace Tessaryn {

using namespace Kit;

namespace {

// Takes the low `count` bits, highest first, and drops anything above them: Bits(0x48, 7) gives
// "1001000", Bits(0x48, 8) gives "01001000".
std::string Bits(unsigned value, int count)
{
    std::string bits;
    for (int i = count - 1; i >= 0; --i)
        bits.push_back((value >> i) & 1 ? '1' : '0');
    return bits;
}

// The mask keeps the value to one byte, so the text is two digits, padded with a zero: 1 gives
// "01".
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Time(double ms)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.2fms", ms);
    return text;
}

std::string Ns(long long ns) { return std::to_string(ns) + "ns"; }

}  // namespace

void SetUpTourDecodeStore(ScopeStateStore& store, int protocolId)
{
    // This is a local copy; the new ranges reach the store only through SetSection.
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    for (auto& c : channels)
        c.rangeCode = 16;
    store.SetSection<STORE_CHANNELS>(channels);
    // Starts from an empty set and replaces the whole section, so decode settings already in the
    // store do not survive.
    DecodeConfigs configs{};
    configs[0].enabled = 1;
    configs[0].protocolId = protocolId;
    configs[0].settings.uart.bitRate = 115200;
    configs[0].settings.uart.threshold1 = 1.65f;
    configs[0].settings.dmx512.threshold1 = 1.2f;
    store.SetSection<STORE_DECODE_CONFIGS>(configs);
}

std::unique_ptr<CSerialDecodeDlg> OpenTourDecodeDialog(ScopeStateStore& store, int protocolId,
                                                       const CResourceConfig* texts)
{
    SetUpTourDecodeStore(store, protocolId);
    auto dialog = std::make_unique<CSerialDecodeDlg>(&store, texts);
    dialog->Create(nullptr, L"DUISerialDecode", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
    dialog->SelectChannelRow(0, L"#FFB0C4DE");
    return dialog;
}

std::unique_ptr<CAdvancedSetDialogBase> OpenTourUartAdvancedDialog(ScopeStateStore& store, DecodeChannelConfig& config,
                                                                  const CResourceConfig* texts)
{
    // The dialog gets the address of the caller's config, not a copy.
    auto dialog = std::make_unique<CAdvancedSetDialogUarts>(0, &config, &store, texts);
    dialog->Create(nullptr, L"IDD_DECODING_AD_OPTIONS", UI_WNDSTYLE_FRAME, WS_EX_WINDOWEDGE);
    return dialog;
}

DecodeResultsSnapshot TourUartResults()
{
    DecodeResults results;
    const std::string text = "Hello, scope! 0123456789";
    // Ten bits per byte (start, eight data, stop) at 115.2 bits per millisecond, about 0.087 ms.
    const double byteMs = 10.0 / 115.2;  // 8N1 at 115200 bit/s
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned byte = static_cast<unsigned char>(text[i]);
        // A 0.02 ms gap follows each byte. Byte 0 runs from 0.25 to about 0.337 ms, shown as
        // "0.25ms" and "0.34ms"; byte 1 starts at about 0.357 ms, shown as "0.36ms".
        const double start = 0.25 + i * (byteMs + 0.02);
        results[0].Add(int(i), {MakeDecodedField("0", "0", "Start Bits", ""),
                              MakeDecodedField(Hex(byte), Bits(byte, 8), "Data bytes", ""),
                              MakeDecodedField("1", "1", "Stop Bits", ""),
                              MakeDecodedField(Time(start), Time(start), "Start Time", ""),
                              MakeDecodedField(Time(start + byteMs), Time(start + byteMs), "End Time", "")});
    }
    return std::make_shared<const DecodeResults>(std::move(results));
}

DecodeResultsSnapshot TourI2cResults()
{
    DecodeResults results;
    // Running clock in nanoseconds, shared by reference with `stop`, the one place that advances
    // it.
    long long t = 12000;
    // The address is the 7-bit one; the direction bit has a field of its own and is not part of
    // the hex value. The acknowledge is fixed at 0, so the device is shown as answering.
    auto start = [&](std::vector<DecodedField>& p, unsigned address, bool read, bool repeated) {
        p.push_back(MakeDecodedField(repeated ? "Sr" : "S", repeated ? "Sr" : "S", "S", ""));
        p.push_back(MakeDecodedField(Hex(address), Bits(address, 7), "addr", ""));
        p.push_back(MakeDecodedField(read ? "R" : "W", read ? "1" : "0", "r/w", ""));
        p.push_back(MakeDecodedField("0", "0", "ack", ""));
    };
    // Byte and acknowledge share one field: 0x01 with an ACK gives "[01][0]" in hex and
    // "[00000001][0]" in binary.
    auto data = [](std::vector<DecodedField>& p, unsigned byte, bool nack) {
        p.push_back(MakeDecodedField("[" + Hex(byte) + "][" + (nack ? "1" : "0") + "]",
                                     "[" + Bits(byte, 8) + "][" + (nack ? "1" : "0") + "]", "[data][ack]", ""));
    };
    // Both times must be written before `t` moves on. The first packet runs from 12000 to 42000
    // ns, and the 40000 ns pause puts the next start at 82000 ns.
    auto stop = [&](std::vector<DecodedField>& p, long long length) {
        p.push_back(MakeDecodedField("P", "P", "P", ""));
        p.push_back(MakeDecodedField(Ns(t), Ns(t), "Start Time", ""));
        p.push_back(MakeDecodedField(Ns(t + length), Ns(t + length), "End Time", ""));
        t += length + 40000;
    };
    for (int n = 0; n < 6; ++n) {
        std::vector<DecodedField> p;
        if (n % 2 == 0) {  // write a register
            start(p, 0x48, false, false);
            data(p, 0x01, false);
            data(p, 0x60 + n, false);
            stop(p, 30000);
        } else {  // read it back: repeated START
            // The write phase only selects the register; the repeated START then turns the bus
            // round for the read without a STOP between, so all of it stays one packet.
            start(p, 0x48, false, false);
            data(p, 0x00, false);
            start(p, 0x48, true, true);
            data(p, 0x19, false);
            // In I2C the master answers the last byte it reads with a NACK, which ends the
            // transfer.
            data(p, 0x80 + n, true);
            stop(p, 52000);
        }
        results[0].Add(n, p);
    }
    return std::make_shared<const DecodeResults>(std::move(results));
}

CSerialDecodeCtrl* OpenTourDecodeResults(HWND parent, int protocolId, const DecodeResultsSnapshot& results,
                                         const CResourceConfig* texts)
{
    auto* ctrl = new CSerialDecodeCtrl(texts);
    ctrl->SetParentView(parent);
    ctrl->Create(parent, L"DUIDialogDecodeResult", WS_CHILD | WS_VISIBLE, WS_EX_WINDOWEDGE, 0, 0, 1, 1);
    // The same configs go to the tabs and to the rows, so both agree on which channel decodes
    // which protocol.
    std::array<DecodeChannelConfig, 4> configs{};
    configs[0].enabled = 1;
    configs[0].protocolId = protocolId;
    ctrl->RefreshTabs(configs);
    ctrl->ShowDecodeResults(results, configs);
    return ctrl;
}

}  // namespace Tessaryn
