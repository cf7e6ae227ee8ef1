/*
 * Keeps the ordered, mutex-guarded list of USB backends, keyed by their names, and carries the
 * completion state of a single transfer. One thread sleeps in Wait until another reports the
 * outcome through Complete. Lookups hand out shared pointers, so a backend already taken from the
 * list lives on after Remove or a replacing Add.
 */
#include "platform/usb/UsbBackendRegistry.h"

#include <algorithm>

#include "platform/usb/LibusbBackend.h"

namespace Tessaryn::Usb {

bool UsbTransferOp::Wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0) {
        // With no time limit the wait ends only once m_done is set, so the answer is true. The
        // predicate also covers a completion that came before the wait, and spurious wake-ups.
        m_doneChanged.wait(lock, [this] { return m_done; });
        return true;
    }
    return m_doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_done; });
}

bool UsbTransferOp::IsDone() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

bool UsbTransferOp::Result(int& length) const
{
    std::lock_guard lock(m_mutex);
    // A pending transfer gives length 0 and false. A failed one also gives false but keeps its
    // reported length, so IsDone is needed to tell the two apart.
    length = m_done ? m_length : 0;
    return m_done && m_ok;
}

void UsbTransferOp::Complete(bool ok, int length)
{
    {
        std::lock_guard lock(m_mutex);
        // The first outcome stands: a second completion changes neither the result nor the length.
        if (m_done) {
            return;
        }
        m_done = true;
        m_ok = ok;
        m_length = length;
    }
    m_doneChanged.notify_all();
}

UsbBackendRegistry& UsbBackendRegistry::Instance()
{
    // Destroyed at exit, which joins the libusb event thread.
    static UsbBackendRegistry registry;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the backend is in the list.
    std::call_once(once, [] { registry.Add(std::make_shared<LibusbBackend>()); });
    return registry;
}

void UsbBackendRegistry::Add(std::shared_ptr<IUsbBackend> backend)
{
    if (!backend) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const std::string name = backend->Name();
    auto it = std::find_if(m_backends.begin(), m_backends.end(),
                           [&](const auto& b) { return b->Name() == name; });
    // Assigning into the found slot keeps the backend's place, and with it the device numbering
    // order.
    if (it != m_backends.end()) {
        *it = std::move(backend);
    } else {
        m_backends.push_back(std::move(backend));
    }
}

bool UsbBackendRegistry::Remove(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_backends.begin(), m_backends.end(),
                           [&](const auto& b) { return b->Name() == name; });
    if (it == m_backends.end()) {
        return false;
    }
    m_backends.erase(it);
    return true;
}

std::shared_ptr<IUsbBackend> UsbBackendRegistry::Find(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& b : m_backends) {
        if (b->Name() == name) {
            return b;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<IUsbBackend>> UsbBackendRegistry::Backends() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can walk the list and call slow backend methods without holding
    // the mutex.
    return m_backends;
}

} // namespace Tessaryn::Usb
