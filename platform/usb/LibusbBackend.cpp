/*
 * Finds USB devices by vendor and product id through libusb and runs their control and bulk
 * transfers. The backend creates the libusb context on first use, together with a thread that
 * handles its events; an opened connection starts bulk transfers, whose callbacks complete the
 * operation objects that issuers wait on. Connections use the backend's context and its open
 * counter, so they must be destroyed before the backend. The settings and the context's creation
 * are guarded by the backend's mutex, the list of pending transfers by each connection's own.
 */
#include "platform/usb/LibusbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Tessaryn::Usb {

// Blanks around the id and a carriage return at its end are dropped, so " 0x04b4\r" gives 0x04B4.
// The output is written only on success.
bool ParseUsbId(std::string_view text, uint16_t& id)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be used up: "12G4" stops at the G and is refused, as is a bare "0x",
    // which stops at the x. "10000" parses but exceeds 16 bits.
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
        return false;
    }
    id = static_cast<uint16_t>(value);
    return true;
}

bool LibusbBackendSettings::ParseVendorId(std::string_view text)
{
    uint16_t id = 0;
    if (!ParseUsbId(text, id)) {
        return false;
    }
    vendorId = id;
    return true;
}

// Collects into a local list first, so one bad item refuses the whole text and the current ids
// stay. A text with no id at all is refused too.
bool LibusbBackendSettings::ParseProductIds(std::string_view text)
{
    std::vector<uint16_t> ids;
    size_t start = 0;
    // "8613, 1004" splits into "8613", an empty item between comma and blank, and "1004"; empty
    // items are skipped. The last item sets end to the text's size, so start passes it and the
    // loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of(", ;", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view item = text.substr(start, end - start);
        if (!item.empty()) {
            uint16_t id = 0;
            if (!ParseUsbId(item, id)) {
                return false;
            }
            ids.push_back(id);
        }
        start = end + 1;
    }
    if (ids.empty()) {
        return false;
    }
    productIds = std::move(ids);
    return true;
}

namespace {

// Owns one libusb transfer and, while it is submitted, holds a reference to itself, so an issuer
// may drop its pointer before the callback has run.
class LibusbTransfer : public UsbTransferOp {
public:
    LibusbTransfer() : m_transfer(libusb_alloc_transfer(0)) {}
    ~LibusbTransfer() override
    {
        if (m_transfer) {
            libusb_free_transfer(m_transfer);
        }
    }

    libusb_transfer* Raw() { return m_transfer; }

    void Cancel() override
    {
        // Cancelling is only a request: completion still arrives through OnDone, with a status
        // other than completed unless the transfer finished first.
        if (m_transfer && !IsDone()) {
            libusb_cancel_transfer(m_transfer);
        }
    }

    // Runs on the thread that is handling libusb events. Dropping m_self must stay the last step,
    // because it may delete this object.
    static void LIBUSB_CALL OnDone(libusb_transfer* transfer)
    {
        auto* self = static_cast<LibusbTransfer*>(transfer->user_data);
        const bool ok = transfer->status == LIBUSB_TRANSFER_COMPLETED;
        self->Complete(ok, transfer->actual_length);
        // The op was kept alive for the callback by the extra reference.
        self->m_self.reset();
    }

    std::shared_ptr<LibusbTransfer> m_self; // alive until the callback has run

private:
    libusb_transfer* m_transfer;
};

class LibusbConnection : public IUsbConnection {
public:
    LibusbConnection(libusb_device_handle* handle, std::atomic<int>& openCount)
        : m_handle(handle), m_openCount(openCount)
    {
        ++m_openCount;
        // Set before the claim, since libusb detaches a kernel driver during the claim and gives
        // the interface back to it on release.
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
        m_claimed = libusb_claim_interface(m_handle, 0) == 0;
        ReadDescriptors();
    }

    // Pending transfers have to end before the handle they use is closed. The list is copied so
    // that the mutex is not held during the waits, each of which is limited to 5 seconds.
    ~LibusbConnection() override
    {
        std::vector<std::pair<std::shared_ptr<UsbTransferOp>, uint8_t>> pending;
        {
            std::lock_guard lock(m_mutex);
            pending = m_pending;
        }
        for (auto& [op, address] : pending) {
            op->Cancel();
            op->Wait(5000);
        }
        if (m_claimed) {
            libusb_release_interface(m_handle, 0);
        }
        libusb_close(m_handle);
        --m_openCount;
    }

    std::string DeviceName() override { return m_name; }
    std::vector<EndpointInfo> Endpoints() override { return m_endpoints; }
    ConfigurationFacts Configuration() override { return m_facts; }

    // Asks the device for its current configuration number and ignores the answer. Only the "no
    // device" error counts as gone; a time-out or another error still reports connected.
    bool IsConnected() override
    {
        uint8_t configuration = 0;
        int r = libusb_control_transfer(m_handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_CONFIGURATION,
                                        0, 0, &configuration, 1, 500);
        return r != LIBUSB_ERROR_NO_DEVICE;
    }

    bool ControlTransfer(const VendorRequest& request, uint8_t* data, int& length,
                         int timeoutMs) override
    {
        const uint8_t type = static_cast<uint8_t>(
            static_cast<unsigned>(LIBUSB_REQUEST_TYPE_VENDOR) |
            static_cast<unsigned>(LIBUSB_RECIPIENT_DEVICE) |
            static_cast<unsigned>(request.direction == Direction::DeviceToHost ? LIBUSB_ENDPOINT_IN
                                                                               : LIBUSB_ENDPOINT_OUT));
        // The length field of a control request has 16 bits, so 70000 becomes 65535. A negative
        // time-out becomes 0, which libusb takes as no limit.
        const int wanted = std::clamp(length, 0, 0xFFFF);
        int r = libusb_control_transfer(m_handle, type, request.request, request.value,
                                        request.index, data, static_cast<uint16_t>(wanted),
                                        static_cast<unsigned>(std::max(timeoutMs, 0)));
        length = r < 0 ? 0 : r;
        return r >= 0;
    }

    std::shared_ptr<UsbTransferOp> BeginBulk(uint8_t address, uint8_t* buffer, int length) override
    {
        // The search starts at the second entry, as the first is the control endpoint.
        // ReadDescriptors adds that one before anything else, so begin() + 1 is valid even when no
        // other endpoint was found.
        const bool known = std::any_of(m_endpoints.begin() + 1, m_endpoints.end(),
                                       [&](const EndpointInfo& e) { return e.address == address; });
        if (!known) {
            return nullptr;
        }
        auto op = std::make_shared<LibusbTransfer>();
        if (!op->Raw()) {
            return nullptr;
        }
        // The final 0 means no libusb time-out; an issuer limits the time with Wait and Cancel.
        libusb_fill_bulk_transfer(op->Raw(), m_handle, address, buffer, length,
                                  &LibusbTransfer::OnDone, op.get(), 0);
        // Set before the submission, because the callback may run before libusb_submit_transfer
        // returns.
        op->m_self = op;
        if (libusb_submit_transfer(op->Raw()) != 0) {
            // No callback follows a failed submission, so the self-reference has to be broken here
            // or the object would never be freed.
            op->m_self.reset();
            return nullptr;
        }
        std::lock_guard lock(m_mutex);
        // Finished transfers are dropped whenever a new one starts, which keeps the list from
        // growing with every transfer.
        std::erase_if(m_pending, [](const auto& p) { return p.first->IsDone(); });
        m_pending.emplace_back(op, address);
        return op;
    }

    // Only requests cancellation; the entries stay listed until the next BeginBulk finds them
    // done.
    void AbortEndpoint(uint8_t address) override
    {
        std::lock_guard lock(m_mutex);
        for (auto& [op, pendingAddress] : m_pending) {
            if (pendingAddress == address) {
                op->Cancel();
            }
        }
    }

private:
    void ReadDescriptors()
    {
        m_endpoints.push_back(EndpointInfo{0, kAttributesControl, 64});
        libusb_device* device = libusb_get_device(m_handle);
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(device, &dd) == 0 && dd.iProduct != 0) {
            unsigned char text[256] = {};
            int n = libusb_get_string_descriptor_ascii(m_handle, dd.iProduct, text, sizeof text - 1);
            if (n > 0) {
                m_name.assign(reinterpret_cast<char*>(text), static_cast<size_t>(n));
            }
        }
        if (m_name.empty()) {
            m_name = "EZ-USB";
        }
        libusb_config_descriptor* config = nullptr;
        // A device without an active configuration keeps just the control endpoint and the default
        // facts.
        if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) {
            return;
        }
        m_facts.interfaceCount = config->bNumInterfaces;
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
            m_facts.alternateSetting = alt.bAlternateSetting;
            m_facts.endpointCount = alt.bNumEndpoints;
            for (int i = 0; i < alt.bNumEndpoints; ++i) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[i];
                // The low two bits of the attributes hold the transfer type; the mask removes the
                // others.
                m_endpoints.push_back(EndpointInfo{ep.bEndpointAddress,
                                                   static_cast<uint8_t>(ep.bmAttributes & 0x03),
                                                   ep.wMaxPacketSize});
            }
        }
        libusb_free_config_descriptor(config);
    }

    libusb_device_handle* m_handle;
    std::atomic<int>& m_openCount;
    bool m_claimed = false;
    std::string m_name;
    ConfigurationFacts m_facts;
    std::vector<EndpointInfo> m_endpoints;
    std::mutex m_mutex;
    std::vector<std::pair<std::shared_ptr<UsbTransferOp>, uint8_t>> m_pending; // with their endpoint
};

} // namespace

LibusbBackend::LibusbBackend(LibusbBackendSettings settings) : m_settings(std::move(settings)) {}

// The order matters: the flag ends the loop, the interrupt wakes a waiting event handler, and the
// context may be freed only after the thread using it has been joined.
LibusbBackend::~LibusbBackend()
{
    m_stopEvents = true;
    if (m_context) {
        libusb_interrupt_event_handler(m_context);
    }
    if (m_eventThread.joinable()) {
        m_eventThread.join();
    }
    if (m_context) {
        libusb_exit(m_context);
    }
}

void LibusbBackend::SetSettings(const LibusbBackendSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

LibusbBackendSettings LibusbBackend::Settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

bool LibusbBackend::Available()
{
    std::lock_guard lock(m_mutex);
    return EnsureContext();
}

// The caller holds m_mutex. Initialisation is tried once: after a failure, later calls return
// false without calling libusb again.
bool LibusbBackend::EnsureContext()
{
    if (m_context || m_initTried) {
        return m_context != nullptr;
    }
    m_initTried = true;
    if (libusb_init(&m_context) != 0) {
        m_context = nullptr;
        return false;
    }
    m_eventThread = std::thread([this] {
        while (!m_stopEvents) {
            // Waits at most 100 ms per round, so the stop flag is noticed even when no event
            // arrives.
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        }
    });
    return true;
}

// Reads the settings without locking; its callers already hold m_mutex.
bool LibusbBackend::Matches(uint16_t vendor, uint16_t product) const
{
    return vendor == m_settings.vendorId &&
           std::find(m_settings.productIds.begin(), m_settings.productIds.end(), product) !=
               m_settings.productIds.end();
}

int LibusbBackend::DeviceCount()
{
    std::lock_guard lock(m_mutex);
    if (!EnsureContext()) {
        return 0;
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_context, &list);
    int count = 0;
    // A negative n, libusb's error result, skips the loop and gives a count of 0.
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(list[i], &dd) == 0 && Matches(dd.idVendor, dd.idProduct)) {
            ++count;
        }
    }
    if (list) {
        libusb_free_device_list(list, 1);
    }
    return count;
}

// The index counts matching devices only, in libusb's list order. With matches at list positions 1
// and 3, index 1 opens position 3. The list is read anew on each call, so an index can mean
// another device after plugging or unplugging.
std::unique_ptr<IUsbConnection> LibusbBackend::Open(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || !EnsureContext()) {
        return nullptr;
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(m_context, &list);
    libusb_device_handle* handle = nullptr;
    int seen = 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(list[i], &dd) != 0 || !Matches(dd.idVendor, dd.idProduct)) {
            continue;
        }
        if (seen++ == index) {
            if (libusb_open(list[i], &handle) != 0) {
                handle = nullptr;
            }
            break;
        }
    }
    if (list) {
        // Dropping the list's device references is fine after opening, as the handle holds its own
        // reference.
        libusb_free_device_list(list, 1);
    }
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<LibusbConnection>(handle, m_openConnections);
}

} // namespace Tessaryn::Usb
