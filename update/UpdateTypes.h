#pragma once
// What the update service offers and the private window messages of the update paths.
#include "platform/kit/KitTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn::Update {

// Item types of an offer.
constexpr int UPDATE_ITEM_FIRMWARE = 0;
constexpr int UPDATE_ITEM_SOFTWARE = 2;
// Query kinds.
constexpr int UPDATE_QUERY_SOFTWARE = 0;
constexpr int UPDATE_QUERY_FIRMWARE = 4;

// One file of an offer: where it is, and what it must be.
struct UpdateFile {
    std::wstring url;
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t size = 0;
    friend bool operator==(const UpdateFile&, const UpdateFile&) = default;
};

// One offer of the update service.
struct UpdateItem {
    int type = UPDATE_ITEM_FIRMWARE;
    std::wstring name;     // a plain file name without extension
    std::wstring version;  // a short printable text
    std::vector<UpdateFile> files;
    friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// Network-manager events.
constexpr int NET_EVENT_STATUS = 0;
constexpr int NET_EVENT_ITEM = 4;
constexpr int NET_EVENT_ITEM_LIST = 7;

// Results of the download manager's start operations.
constexpr int DL_ERR_NO_NET_MANAGER = 1;
constexpr int DL_ERR_NET_INIT = 2;
constexpr int DL_ERR_NO_HTTP = 3;
constexpr int DL_ERR_THREAD = 4;
constexpr int DL_ERR_NO_SERVICE = 5;  // NetServer.config names no update service

// A transfer ended by Abort (libcurl's "aborted by callback").
constexpr int DL_RESULT_ABORTED = 42;

using Kit::UINT;
using Kit::WM_USER;

// Download manager -> dialog.
constexpr UINT WM_DL_INFO_READY = WM_USER + 700;
constexpr UINT WM_DL_FIRST_EVENT = WM_USER + 701;  // wParam 1: the service did not answer in time
constexpr UINT WM_DL_PROGRESS = WM_USER + 702;
constexpr UINT WM_DL_DONE = WM_USER + 703;
constexpr UINT WM_DL_DONE_CODE42 = WM_USER + 704;
constexpr UINT WM_DL_FAILED = WM_USER + 705;

// Scope firmware upload -> dialog.
constexpr UINT WM_FW_NO_DEVICE = WM_USER + 800;
constexpr UINT WM_FW_FILE_ERROR = WM_USER + 801;
constexpr UINT WM_FW_START_FAILED = WM_USER + 802;
constexpr UINT WM_FW_PROGRESS = WM_USER + 803;
constexpr UINT WM_FW_PREPARE_STARTED = WM_USER + 804;
constexpr UINT WM_FW_PREPARE_FAILED = WM_USER + 805;
constexpr UINT WM_FW_PREPARE_DONE = WM_USER + 806;
constexpr UINT WM_FW_WRITE_STARTED = WM_USER + 807;
constexpr UINT WM_FW_SUCCEEDED = WM_USER + 808;
constexpr UINT WM_FW_WRITE_FAILED = WM_USER + 809;

// USB controller EEPROM writer -> dialog.
constexpr UINT WM_USBFW_FINISHED = WM_USER + 601;
constexpr UINT WM_USBFW_LOAD_STARTED = WM_USER + 604;
constexpr UINT WM_USBFW_LOADER_RUNNING = WM_USER + 605;
constexpr UINT WM_USBFW_WRITE_STARTED = WM_USER + 606;
constexpr UINT WM_USBFW_WRITE_DONE = WM_USER + 607;
constexpr UINT WM_USBFW_NO_DEVICE = WM_USER + 610;
constexpr UINT WM_USBFW_FAILED = WM_USER + 611;

// Where a worker's messages go. Post never blocks and never runs the receiver's handlers.
class IUpdateMessageSink {
public:
    virtual ~IUpdateMessageSink() = default;
    virtual void Post(UINT message, std::uintptr_t wParam) = 0;
};

// One of the firmware steps' pauses (0: none).
void FirmwarePause(int ms);

// True for a name that may become a file name in the update folder: [A-Za-z0-9._-], no
// leading dot, no "..", at most 64 characters.
bool IsPlainFileName(const std::wstring& name);
// True for a version text: 1 to 32 printable ASCII characters.
bool IsVersionText(const std::wstring& version);
// True for 64 hex digits.
bool IsSha256Text(const std::string& text);

}  // namespace Tessaryn::Update
