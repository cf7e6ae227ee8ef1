#pragma once
// The backends whose devices the program lists, in order. Devices are numbered across the
// backends in that order: the first backend's devices first.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/UsbBackend.h"

namespace Tessaryn::Usb {

class UsbBackendRegistry {
public:
    // An empty registry (tests build their own).
    UsbBackendRegistry() = default;

    // The process-wide registry. It starts with the libusb backend (real instruments);
    // start-up adds the simulator when asked to.
    static UsbBackendRegistry& Instance();

    // Appends a backend; a backend of the same name is replaced in place.
    void Add(std::shared_ptr<IUsbBackend> backend);
    bool Remove(const std::string& name);
    std::shared_ptr<IUsbBackend> Find(const std::string& name) const;
    std::vector<std::shared_ptr<IUsbBackend>> Backends() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<IUsbBackend>> m_backends;
};

} // namespace Tessaryn::Usb
