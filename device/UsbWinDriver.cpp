/*
 * Runs bulk transfers on one USB device while other threads may open, close or list devices.
 * Transfers hold m_lifetime shared; what creates, replaces or frees the device holds it
 * exclusively. Open, Close and GetDeviceName first raise m_closing and abort, so that running
 * transfers give up the lock early. An open looks the three endpoints up again, and they are
 * cleared before the device goes. The functions at the end reach one process-wide driver through a
 * cell.
 */
#include "device/UsbWinDriver.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "device/DeviceProtocol.h"

namespace Tessaryn {

using namespace Tessaryn::Device;

namespace {
constexpr uint8_t VREQ_FW_SETUP = 0xD5;
constexpr uint8_t VREQ_FW_TOGGLE = 0xDA;
constexpr const char* kDefaultDeviceName = "EZ-USB";
} // namespace

CUsbWinDriver::CUsbWinDriver(Usb::UsbBackendRegistry& registry) : m_registry(registry) {}

CUsbWinDriver::~CUsbWinDriver() { Close(); }

void CUsbWinDriver::CreateDeviceLocked()
{
    if (!m_device) {
        m_device = std::make_unique<Usb::UsbDevice>(m_registry);
    }
}

bool CUsbWinDriver::OpenLocked(int deviceIndex)
{
    m_commandEndpoint = m_statusEndpoint = m_dataEndpoint = nullptr;
    CreateDeviceLocked();
    m_device->Close();
    if (!m_device->Open(deviceIndex)) {
        return false;
    }
    // A new connection: a failure of the last one says nothing about it.
    m_lastTransferOk = true;
    m_lastTransferTimedOut = false;
    // Endpoints are matched by address, not by position. One the device lacks stays null: the open
    // still succeeds, but transfers on it fail.
    for (int i = 1; i < m_device->EndpointCount(); ++i) {
        Usb::UsbEndpoint* ep = m_device->EndpointAt(i);
        if (!ep->IsBulk()) {
            continue;
        }
        switch (ep->Address()) {
        case EP_COMMAND_OUT: m_commandEndpoint = ep; break;
        case EP_STATUS_IN: m_statusEndpoint = ep; break;
        case EP_DATA_IN: m_dataEndpoint = ep; break;
        default: break;
        }
    }
    return true;
}

void CUsbWinDriver::CloseLocked()
{
    m_commandEndpoint = m_statusEndpoint = m_dataEndpoint = nullptr;
    m_device.reset();
}

void CUsbWinDriver::AbortTransfers()
{
    // Shared on purpose: the transfers to cancel hold the lock shared too, so an exclusive lock
    // here would wait for them instead of ending them.
    std::shared_lock lock(m_lifetime);
    for (Usb::UsbEndpoint* ep : {m_commandEndpoint, m_statusEndpoint, m_dataEndpoint}) {
        if (ep) {
            ep->Abort();
        }
    }
}

bool CUsbWinDriver::Open(int deviceIndex)
{
    // Raised before the abort, so that an aborted transfer sees it and leaves its retry loop.
    // Lowered only under the exclusive lock, when no transfer is left running, so that later ones
    // may retry again.
    m_closing = true;
    AbortTransfers();
    std::unique_lock lock(m_lifetime);
    m_closing = false;
    return OpenLocked(deviceIndex);
}

bool CUsbWinDriver::Close()
{
    m_closing = true;
    AbortTransfers();
    std::unique_lock lock(m_lifetime);
    m_closing = false;
    CloseLocked();
    return true;
}

// A std::shared_mutex cannot turn a shared lock into an exclusive one, so the first is released
// before the second is taken. Another thread may create the device in between; CreateDeviceLocked
// checks again and keeps it.
template <typename Query>
auto CUsbWinDriver::QueryDevice(Query query)
{
    {
        std::shared_lock lock(m_lifetime);
        if (m_device) {
            return query(*m_device);
        }
    }
    std::unique_lock lock(m_lifetime);
    CreateDeviceLocked();
    return query(*m_device);
}

bool CUsbWinDriver::IsOpen()
{
    return QueryDevice([](Usb::UsbDevice& d) { return d.IsOpen(); });
}

int CUsbWinDriver::GetDeviceCount()
{
    return QueryDevice([](Usb::UsbDevice& d) { return d.DeviceCount(); });
}

// Has to open the device to ask it, so a device that was open before is closed. The default name
// comes back both when the open fails and when the configuration is not the expected one.
std::string CUsbWinDriver::GetDeviceName(int deviceIndex, bool closeAfter)
{
    m_closing = true;
    AbortTransfers();
    std::unique_lock lock(m_lifetime);
    m_closing = false;
    std::string name = kDefaultDeviceName;
    if (OpenLocked(deviceIndex)) {
        const Usb::ConfigurationFacts facts = m_device->Configuration();
        if (facts.interfaceCount == 1 && facts.alternateSetting == 0 && facts.endpointCount >= 3) {
            name = m_device->DeviceName();
        }
    }
    if (closeAfter) {
        CloseLocked();
    }
    return name;
}

// A device that cannot be opened is still listed, under the default name; only an empty name is
// left out.
bool CUsbWinDriver::ListDevices(std::vector<UsbDeviceEntry>& list)
{
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name = GetDeviceName(i, true);
        if (!name.empty()) {
            list.push_back(UsbDeviceEntry{i, std::move(name)});
        }
    }
    Close();
    return true;
}

std::string CUsbWinDriver::OpenBackendName()
{
    std::shared_lock lock(m_lifetime);
    return m_device ? m_device->BackendName() : std::string();
}

bool CUsbWinDriver::Read(uint8_t* buffer, int* length, int retries, bool dataEndpoint)
{
    std::shared_lock lock(m_lifetime);
    return TransferWithRetry(dataEndpoint ? m_dataEndpoint : m_statusEndpoint, buffer, length, retries, false);
}

bool CUsbWinDriver::Write(uint8_t* buffer, int* length, int retries)
{
    std::shared_lock lock(m_lifetime);
    return TransferWithRetry(m_commandEndpoint, buffer, length, retries, true);
}

// The caller holds m_lifetime shared throughout, which keeps the endpoint alive. With retries = 2
// the loop makes at most three attempts, numbered 0 to 2, and *length ends as the byte count of
// the last one, on failure too. A bad argument or a null endpoint fails earlier and leaves *length
// and the last-transfer flags as they were.
bool CUsbWinDriver::TransferWithRetry(Usb::UsbEndpoint* endpoint, uint8_t* buffer, int* length, int retries,
                                      bool outgoing)
{
    if (!length || *length < 0 || (!buffer && *length > 0)) {
        return false;
    }
    const int savedLength = *length;
    // What is sent is kept for a retry; a read's buffer is written again by the retry (and
    // only the bytes received count), so a read, a whole frame's worth, is not copied. The
    // copy's memory stays with the thread.
    thread_local std::vector<uint8_t> saved;
    // For a read this empties what an earlier write on this thread left behind, so a retry does
    // not copy old bytes into the read buffer.
    saved.assign(buffer, buffer + (outgoing ? savedLength : 0));
    if (!endpoint) {
        return false;
    }
    bool timedOut = false;
    for (int attempt = 0;; ++attempt) {
        bool ok = false;
        int moved = 0;
        timedOut = false;
        if (auto transfer = endpoint->BeginTransfer(buffer, *length)) {
            if (!Usb::UsbEndpoint::WaitForTransfer(*transfer, m_transferTimeoutMs)) {
                timedOut = true;
                endpoint->Abort();
            }
            // A timed-out transfer is finished too, and this result decides: if it reports success
            // in spite of the abort, the attempt counts as good.
            ok = Usb::UsbEndpoint::FinishTransfer(*transfer, moved);
        }
        *length = moved;
        if (ok) {
            m_lastTransferOk = true;
            m_lastTransferTimedOut = false;
            return true;
        }
        if (attempt >= retries || m_closing) {
            break;
        }
        *length = savedLength;
        if (!saved.empty()) {
            std::memcpy(buffer, saved.data(), saved.size());
        }
    }
    m_lastTransferOk = false;
    m_lastTransferTimedOut = timedOut;
    return false;
}

bool CUsbWinDriver::VendorReset()
{
    // Locks for one request at a time, so the pauses between them do not hold up Open or Close.
    // The control endpoint is therefore fetched anew each time, as the device may have changed
    // meanwhile.
    auto request = [this](uint8_t code, uint16_t value) {
        std::shared_lock lock(m_lifetime);
        Usb::UsbEndpoint* control = m_device ? m_device->ControlEndpoint() : nullptr;
        int none = 0;
        return control && control->VendorRequest({Usb::Direction::HostToDevice, code, value, 0}, nullptr, none);
    };
    const auto pause = std::chrono::milliseconds(m_vendorResetPauseMs.load());
    if (!request(VREQ_FW_SETUP, 0) || !request(VREQ_FW_TOGGLE, 0)) {
        return false;
    }
    std::this_thread::sleep_for(pause);
    if (!request(VREQ_FW_TOGGLE, 1)) {
        return false;
    }
    std::this_thread::sleep_for(pause);
    return true;
}

namespace {
std::mutex g_driverMutex;
CUsbWinDriver** g_driverCell = nullptr;
} // namespace

// The cell outlives ReleaseUsbDriver, so an address kept by a caller stays valid; it holds null
// until the next call here puts a new driver in.
CUsbWinDriver** GetUsbDriver()
{
    std::lock_guard lock(g_driverMutex);
    if (!g_driverCell) {
        g_driverCell = new CUsbWinDriver*(nullptr);
    }
    if (!*g_driverCell) {
        *g_driverCell = new CUsbWinDriver();
    }
    return g_driverCell;
}

// Call it once no other thread uses the driver any more: the functions below read the cell without
// this mutex.
void ReleaseUsbDriver()
{
    std::lock_guard lock(g_driverMutex);
    if (g_driverCell) {
        delete *g_driverCell;
        *g_driverCell = nullptr;
    }
}

bool SendCommandFrames(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries)
{
    return holder && *holder && (*holder)->Write(buffer, length, retries);
}

bool ReadStatusBlock(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries)
{
    return holder && *holder && (*holder)->Read(buffer, length, retries, false);
}

bool ReadDataBlock(CUsbWinDriver** holder, uint8_t* buffer, int* length, int retries)
{
    return holder && *holder && (*holder)->Read(buffer, length, retries, true);
}

} // namespace Tessaryn
