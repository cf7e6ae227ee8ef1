#pragma once
// The advanced option dialogs of the decode settings: bit order, packet or sample edge,
// inversion, chip-select state and the UART and SPI word format of one channel's protocol.
// OK writes the options into the store's decode section at once (and into the caller's copy);
// Cancel and Close write nothing. One table gives every class its controls and fields.
#include "core/DuiLibXMLWnd.h"
#include "decode/DecodeChannelConfig.h"

#include <memory>
#include <vector>

namespace Tessaryn {

class CResourceConfig;
class ScopeStateStore;

// What one control of an advanced dialog edits.
enum class AdvancedOptionKind { BitOrder, PacketEdge, SampleEdge, ChipSelect, Invert, DataBits, Parity, StopBits };
struct AdvancedOption {
    const wchar_t* control;
    AdvancedOptionKind kind;
    int offset;      // in DecodeChannelConfig
    bool byteField;  // a one-byte flag (FlexRay's inversion) rather than an int32
};

// The layout files of the eight classes.
enum class AdvancedDialogKind { Generic, Lin, FlexRay, Uart, Spi, I2s, SdSpi, Digital };
const wchar_t* AdvancedDialogLayout(AdvancedDialogKind kind);
// The dialog kind the decode settings dialog opens for a protocol; false for none.
bool AdvancedDialogKindOf(int protocolId, AdvancedDialogKind& kind);
// The controls of a dialog kind for a protocol; empty for a protocol the kind does not know.
std::vector<AdvancedOption> AdvancedOptionsOf(AdvancedDialogKind kind, int protocolId);

class CAdvancedSetDialogBase : public CDuiLib_XMLWnd {
public:
    CAdvancedSetDialogBase(AdvancedDialogKind kind, int channel, int protocolId, DecodeChannelConfig* caller,
                           ScopeStateStore* store = nullptr, const CResourceConfig* texts = nullptr);

    void InitWindow() override;
    void Notify(Kit::TNotifyUI& msg) override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;

    AdvancedDialogKind Kind() const { return kind_; }
    const std::vector<AdvancedOption>& Options() const { return options_; }
    int Pending(std::size_t option) const { return pending_[option]; }

private:
    const std::wstring& Text(int key) const;

    int channel_;
    DecodeChannelConfig* caller_;
    ScopeStateStore& store_;
    const CResourceConfig* texts_;
    AdvancedDialogKind kind_;
    int protocolId_;
    std::vector<AdvancedOption> options_;
    std::vector<int> pending_;

    DUI_DECLARE_MESSAGE_MAP(CAdvancedSetDialogBase)
};

// The eight dialogs by their protocols: CAN high, CAN low, 1-Wire, USB and DCC (and FlexRay's
// bit order); LIN; FlexRay; UART; SPI; I2S and I2C; SD_SPI; ARINC 429 and DMX512.
class CAdvancedSetDialog : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialog(int channel, int protocolId, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                       const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::Generic, channel, protocolId, caller, store, texts) {}
};
class CAdvancedSetDialogLins : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogLins(int channel, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                           const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::Lin, channel, SERIAL_PROTOCOL_LIN, caller, store, texts) {}
};
class CAdvancedSetDialogFlexray : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogFlexray(int channel, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                              const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::FlexRay, channel, SERIAL_PROTOCOL_FLEXRAY, caller, store, texts) {}
};
class CAdvancedSetDialogUarts : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogUarts(int channel, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                            const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::Uart, channel, SERIAL_PROTOCOL_UART, caller, store, texts) {}
};
class CAdvancedSetDialogSpi : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogSpi(int channel, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                          const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::Spi, channel, SERIAL_PROTOCOL_SPI, caller, store, texts) {}
};
class CAdvancedSetDialogI2cs : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogI2cs(int channel, int protocolId, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                           const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::I2s, channel, protocolId, caller, store, texts) {}
};
class CAdvancedSetDialogSpic : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogSpic(int channel, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                           const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::SdSpi, channel, SERIAL_PROTOCOL_SD_SPI, caller, store, texts) {}
};
class CAdvancedSetDialogDigs : public CAdvancedSetDialogBase {
public:
    CAdvancedSetDialogDigs(int channel, int protocolId, DecodeChannelConfig* caller, ScopeStateStore* store = nullptr,
                           const CResourceConfig* texts = nullptr)
        : CAdvancedSetDialogBase(AdvancedDialogKind::Digital, channel, protocolId, caller, store, texts) {}
};

// The dialog the decode settings dialog opens for a protocol; nullptr for a protocol without one.
std::unique_ptr<CAdvancedSetDialogBase> MakeAdvancedSetDialog(int protocolId, int channel, DecodeChannelConfig* caller,
                                                             ScopeStateStore* store = nullptr,
                                                             const CResourceConfig* texts = nullptr);

}  // namespace Tessaryn
