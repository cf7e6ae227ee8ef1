/*
 * Passes the calls of a decode panel on to a result window that the adapter creates late and whose
 * end it follows. The window object exists from construction, but Ensure makes its system window
 * only when a forwarded call arrives on the GUI thread after SetOwnerWindow has given an owner.
 * Queries read the window as it stands and do not create it. Adapter and window point at each
 * other, so whichever ends first clears the other's pointer.
 */
#include "decode/DecodePanelAdapter.h"

#include "decode/SerialDecodeCtrl.h"
#include "platform/kit/MessageDispatcher.h"

namespace Tessaryn {

// The result window telling its adapter when it ends.
class CDecodePanelAdapter::OwnedWindow : public CSerialDecodeCtrl {
public:
    OwnedWindow(CDecodePanelAdapter& adapter, const CResourceConfig* texts) : CSerialDecodeCtrl(texts), adapter_(&adapter)
    {
    }
    void Release() { adapter_ = nullptr; }

protected:
    void OnFinalMessage(Kit::HWND hwnd) override
    {
        // Must come before the base call, which frees this object and adapter_ with it. With
        // window_ null, later forwarded calls do nothing and no second window is made.
        if (adapter_)
            adapter_->window_ = nullptr;
        CSerialDecodeCtrl::OnFinalMessage(hwnd);  // deletes this
    }

private:
    CDecodePanelAdapter* adapter_;
};

CDecodePanelAdapter::CDecodePanelAdapter(const CResourceConfig* texts) : window_(new OwnedWindow(*this, texts)) {}

CDecodePanelAdapter::~CDecodePanelAdapter()
{
    OwnedWindow* window = window_;
    window_ = nullptr;
    if (!window)
        return;
    // Cuts the back pointer first, because OnFinalMessage would otherwise write into an adapter
    // that is being destroyed.
    window->Release();
    // Without a system window no final message comes to delete the object, so it is deleted
    // directly.
    if (window->GetHWND())
        window->DestroyWindow();  // the window deletes itself
    else
        delete window;
}

CSerialDecodeCtrl* CDecodePanelAdapter::Window() const { return window_; }

void CDecodePanelAdapter::SetOwnerWindow(Kit::HWND owner)
{
    owner_ = owner;
    if (window_)
        window_->SetParentView(owner);
}

CSerialDecodeCtrl* CDecodePanelAdapter::Ensure()
{
    if (!window_)
        return nullptr;
    if (!window_->GetHWND()) {
        // Checked only while there is no system window; once it exists, calls from other threads
        // go through as well.
        if (!owner_ || !Kit::MessageDispatcher::Instance().IsGuiThread())
            return nullptr;
        window_->Create(owner_, L"DUIDialogDecodeResult", Kit::WS_CHILD, Kit::WS_EX_WINDOWEDGE, 0, 0, 1, 1);
    }
    return window_->GetHWND() ? window_ : nullptr;
}

void CDecodePanelAdapter::Show(bool show)
{
    if (CSerialDecodeCtrl* w = Ensure())
        w->ShowWindow(show, false);
}

bool CDecodePanelAdapter::IsShown() const { return window_ && window_->GetHWND() && window_->IsWindowVisible(); }

void CDecodePanelAdapter::Move(Kit::RECT rc)
{
    if (CSerialDecodeCtrl* w = Ensure())
        w->MoveWindow(rc);
}

int CDecodePanelAdapter::CurrentChannel() const { return window_ ? window_->GetCurrentChannel() : -1; }

void CDecodePanelAdapter::SetChannelTabProtocol(int protocolId, int channel)
{
    if (CSerialDecodeCtrl* w = Ensure())
        w->SetChannelTabProtocol(protocolId, channel);
}

void CDecodePanelAdapter::SelectChannelTab(int channel)
{
    if (CSerialDecodeCtrl* w = Ensure())
        w->SelectChannelTab(channel);
}

void CDecodePanelAdapter::DisableChannelTab(int channel, int protocolId)
{
    if (CSerialDecodeCtrl* w = Ensure())
        w->DisableChannelTab(channel, protocolId);
}

void CDecodePanelAdapter::FillRows(int protocolId, const DecodedPackets& packets, int displayFormat)
{
    const int channel = CurrentChannel();
    if (channel < 0 || channel >= int(kDecodeResultChannels))
        return;
    // Only the current tab's slot is filled; the other channels stay empty in this private
    // snapshot.
    auto results = std::make_shared<DecodeResults>();
    (*results)[std::size_t(channel)] = packets;
    FillSnapshotRows(protocolId, results, channel, displayFormat);
}

void CDecodePanelAdapter::FillSnapshotRows(int protocolId, const DecodeResultsSnapshot& results, int channel,
                                           int displayFormat)
{
    if (!results || channel < 0 || channel >= int(results->size()))
        return;
    if (CSerialDecodeCtrl* w = Ensure())
        w->FillDecodeRows(results, channel, protocolId, displayFormat);
}

}  // namespace Tessaryn
