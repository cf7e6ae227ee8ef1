#pragma once
// What a time-domain view needs of its decode result window: one tab per channel A-D, the
// current tab's channel, and the result rows of a protocol filled from a packet list.
#include "decode/DecodedPacket.h"
#include "platform/kit/KitTypes.h"

namespace Tessaryn {

class IDecodePanel {
public:
    virtual ~IDecodePanel() = default;
    // The view whose child the panel's window is and which hears its messages; given once the
    // view's own window exists.
    virtual void SetOwnerWindow(Kit::HWND owner) {}
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    virtual void Move(Kit::RECT rc) = 0;
    // Channel 0-3 of the current tab.
    virtual int CurrentChannel() const = 0;
    virtual void SetChannelTabProtocol(int protocolId, int channel) = 0;
    virtual void SelectChannelTab(int channel) = 0;
    virtual void DisableChannelTab(int channel, int protocolId) = 0;
    // The protocol's result list from the packets, as hex (format 0) or bit texts (1).
    virtual void FillRows(int protocolId, const DecodedPackets& packets, int displayFormat) = 0;
    // The same from channel `channel` of a shared results snapshot, which a panel may keep
    // instead of copying the packets.
    virtual void FillSnapshotRows(int protocolId, const DecodeResultsSnapshot& results, int channel, int displayFormat)
    {
        if (results && channel >= 0 && channel < int(results->size()))
            FillRows(protocolId, (*results)[std::size_t(channel)], displayFormat);
    }
};

} // namespace Tessaryn
