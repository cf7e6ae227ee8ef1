/*
 * Turns one device index, counted across the backends of the registry, into an open connection and
 * wraps its endpoints for control and bulk use. The endpoints hold raw pointers to the connection,
 * so a pointer from EndpointAt is dead after Close or another Open. A bulk transfer runs through
 * BeginTransfer, WaitForTransfer and FinishTransfer, in that order.
 */
#include "platform/usb/UsbDevice.h"

#include <algorithm>

namespace Tessaryn::Usb {

namespace {
// Cancelled transfers end promptly in every backend; this only guards against one that
// would not, so that a buffer is never left in use when FinishTransfer returns.
constexpr int kCancelGraceMs = 5000;
} // namespace

std::shared_ptr<UsbTransferOp> UsbEndpoint::BeginTransfer(uint8_t* buffer, int length)
{
    if (!m_connection || !IsBulk() || length < 0 || (!buffer && length > 0)) {
        return nullptr;
    }
    return m_connection->BeginBulk(m_info.address, buffer, length);
}

bool UsbEndpoint::WaitForTransfer(UsbTransferOp& transfer, int timeoutMs)
{
    // Wait takes a negative time-out as no limit; clamped to 0, it becomes a mere look at the
    // state.
    return transfer.Wait(timeoutMs < 0 ? 0 : timeoutMs);
}

bool UsbEndpoint::FinishTransfer(UsbTransferOp& transfer, int& length)
{
    if (!transfer.IsDone()) {
        transfer.Cancel();
        if (!transfer.Wait(kCancelGraceMs)) {
            transfer.Wait(-1);
        }
    }
    // Complete keeps the first outcome, so a transfer that finished just before the cancel still
    // reports its own result.
    return transfer.Result(length);
}

void UsbEndpoint::Abort()
{
    if (m_connection && IsBulk()) {
        m_connection->AbortEndpoint(m_info.address);
    }
}

bool UsbEndpoint::VendorRequest(const Usb::VendorRequest& request, uint8_t* data, int& length,
                                int timeoutMs)
{
    // Null data is accepted with length 0, for requests that carry no data.
    if (!m_connection || m_info.address != 0 || length < 0 || (!data && length > 0)) {
        length = 0;
        return false;
    }
    return m_connection->ControlTransfer(request, data, length, timeoutMs);
}

UsbDevice::UsbDevice(UsbBackendRegistry& registry) : m_registry(registry) {}

UsbDevice::~UsbDevice() { Close(); }

int UsbDevice::DeviceCount() const
{
    int count = 0;
    for (const auto& backend : m_registry.Backends()) {
        // A negative count is taken as 0 here and in Open alike, so both number the devices the
        // same way.
        count += std::max(0, backend->DeviceCount());
    }
    return count;
}

bool UsbDevice::Open(int index)
{
    Close();
    if (index < 0) {
        return false;
    }
    for (const auto& backend : m_registry.Backends()) {
        const int n = std::max(0, backend->DeviceCount());
        if (index >= n) {
            // With backends of 2 and 3 devices, index 3 skips the first and becomes index 1 of the
            // second.
            index -= n;
            continue;
        }
        auto connection = backend->Open(index);
        if (!connection) {
            // The index belongs to this backend, so a failed open ends the search and the device
            // stays closed.
            return false;
        }
        // Holding the backend keeps it alive while the connection is open, even if it is removed
        // from the registry.
        m_backend = backend;
        m_connection = std::move(connection);
        for (const auto& info : m_connection->Endpoints()) {
            m_endpoints.emplace_back(info, m_connection.get());
        }
        if (m_endpoints.empty() || m_endpoints.front().Address() != 0) {
            // ControlEndpoint returns entry 0, so a list that does not start with address 0 gets a
            // default entry, whose address and attributes are both 0.
            m_endpoints.insert(m_endpoints.begin(), UsbEndpoint(EndpointInfo{}, m_connection.get()));
        }
        return true;
    }
    return false;
}

void UsbDevice::Close()
{
    // The order matters: endpoints point to the connection, and the connection came from the
    // backend, so each goes before what it depends on.
    m_endpoints.clear();
    m_connection.reset();
    m_backend.reset();
}

bool UsbDevice::IsOpen() const { return m_connection && m_connection->IsConnected(); }

UsbEndpoint* UsbDevice::EndpointAt(int i)
{
    if (i < 0 || i >= EndpointCount()) {
        return nullptr;
    }
    return &m_endpoints[static_cast<size_t>(i)];
}

ConfigurationFacts UsbDevice::Configuration() const
{
    return m_connection ? m_connection->Configuration() : ConfigurationFacts{};
}

std::string UsbDevice::DeviceName() const
{
    return m_connection ? m_connection->DeviceName() : std::string();
}

std::string UsbDevice::BackendName() const { return m_backend ? m_backend->Name() : std::string(); }

} // namespace Tessaryn::Usb
