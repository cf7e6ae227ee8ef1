// The nine functions wirelet exports. No exception leaves them.
#include "tcpclient/ConnectionRegistry.h"
#include "tcpclient/Wirelet.h"

#include <cstdlib>
#include <exception>

using wirelet::Connection;
using wirelet::ConnectionRegistry;

extern "C" {

int ModuleType(void) { return 1; }

int ModuleVersion(void) { return 25; }

// The connection enters the registry only once its socket is open; on failure the shared pointer
// destroys it here and the host never sees a handle.
int Init(const char* host, int port)
{
    if (host == nullptr) {
        return TCP_ERR_CONNECT;
    }
    try {
        auto connection = std::make_shared<Connection>(wirelet::WireletSettings::FromEnvironment());
        const int result = connection->OpenSocket(host, port);
        if (result != TCP_OK) {
            return result;
        }
        return ConnectionRegistry::Instance().Add(std::move(connection));
    } catch (const std::exception&) {
        return TCP_ERR_SOCKET;
    }
}

int SendEx(int handle, int command, int type, const void* data, int length, int param1, int param2, int param3)
{
    try {
        // Holding the shared pointer keeps the connection alive for the whole send, even if UnInit
        // removes the handle on another thread meanwhile. ReceiveEx relies on the same.
        const auto connection = ConnectionRegistry::Instance().Find(handle);
        if (!connection) {
            return TCP_ERR_BAD_HANDLE;
        }
        return connection->SendFrame(command, type, data, length, param1, param2, param3);
    } catch (const std::exception&) {
        return TCP_ERR_SEND;
    }
}

int Send(int handle, int command, int type, const void* data, int length)
{
    return SendEx(handle, command, type, data, length, 0, 0, 0);
}

int ReceiveEx(int handle, int* command, int* type, int* param1, int* param2, void** data, int* length, int* param3)
{
    // A null data, length or param3 is refused before the handle is looked up; the other output
    // pointers may be null, as Receive shows.
    if (data == nullptr || length == nullptr || param3 == nullptr) {
        return TCP_ERR_BAD_HANDLE;
    }
    try {
        const auto connection = ConnectionRegistry::Instance().Find(handle);
        if (!connection) {
            return TCP_ERR_BAD_HANDLE;
        }
        return connection->ReceiveFrame(command, type, param1, param2, data, length, param3);
    } catch (const std::exception&) {
        return TCP_ERR_NO_FRAME;
    }
}

int Receive(int handle, int* command, int* type, void** data, int* length)
{
    // ReceiveEx refuses a null param3, so the value goes into a local and is dropped.
    int param3 = 0;
    return ReceiveEx(handle, command, type, nullptr, nullptr, data, length, &param3);
}

// Payloads are freed with free, so they must come from malloc. Clearing the host's pointer makes a
// second call with it do nothing.
void ReleaseData(void** data)
{
    if (data != nullptr && *data != nullptr) {
        std::free(*data);
        *data = nullptr;
    }
}

// Takes the connection out of the registry before stopping it. The result is 1 even for an unknown
// handle or when stopping throws.
int UnInit(int handle)
{
    try {
        if (const auto connection = ConnectionRegistry::Instance().Remove(handle)) {
            connection->Stop();
        }
    } catch (const std::exception&) {
    }
    return 1;
}

}  // extern "C"
