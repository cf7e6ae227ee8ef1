#pragma once
// The decode result window (CSerialDecodeCtrl) as the decode panel of a time-domain view.
//
// The window is made on the GUI thread, as a child of the view, when the view first shows,
// moves or sets up the panel after it has given its own window; calls from other threads before
// that change nothing. Once made the window owns itself: the adapter ends it through its
// window, and forgets it should anything else end it first.
//
// Rows are filled from the view's shared results snapshot, which the list keeps: no packet is
// copied. The single-map form copies the map into a snapshot of its own.
#include "decode/DecodePanel.h"

namespace Tessaryn {

class CResourceConfig;
class CSerialDecodeCtrl;

class CDecodePanelAdapter : public IDecodePanel {
public:
    // Texts from the given configuration, by default the process-wide one.
    explicit CDecodePanelAdapter(const CResourceConfig* texts = nullptr);
    ~CDecodePanelAdapter() override;
    CDecodePanelAdapter(const CDecodePanelAdapter&) = delete;
    CDecodePanelAdapter& operator=(const CDecodePanelAdapter&) = delete;

    void SetOwnerWindow(Kit::HWND owner) override;
    void Show(bool show) override;
    bool IsShown() const override;
    void Move(Kit::RECT rc) override;
    int CurrentChannel() const override;
    void SetChannelTabProtocol(int protocolId, int channel) override;
    void SelectChannelTab(int channel) override;
    void DisableChannelTab(int channel, int protocolId) override;
    void FillRows(int protocolId, const DecodedPackets& packets, int displayFormat) override;
    void FillSnapshotRows(int protocolId, const DecodeResultsSnapshot& results, int channel,
                          int displayFormat) override;

    // The window, null once it has gone.
    CSerialDecodeCtrl* Window() const;

private:
    class OwnedWindow;
    // The window made when it is missing and this is the GUI thread; null otherwise.
    CSerialDecodeCtrl* Ensure();

    OwnedWindow* window_ = nullptr;
    Kit::HWND owner_ = nullptr;
};

}  // namespace Tessaryn
