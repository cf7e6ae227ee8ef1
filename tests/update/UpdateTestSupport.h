#pragma once
// Helpers of the update tests: a message sink that records what the workers post and lets a
// test wait for a message, and an offer document builder.
#include "update/UpdateTypes.h"

#include "core/Sha256.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tessaryn::Update::Testing {

class RecordingSink : public IUpdateMessageSink {
public:
    void Post(UINT message, std::uintptr_t wParam) override
    {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message, wParam);
        changed_.notify_all();
    }
    // Waits (bounded) until the message has arrived count times.
    bool WaitFor(UINT message, int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return CountLocked(message) >= count; });
    }
    int Count(UINT message) const
    {
        std::lock_guard lock(mutex_);
        return CountLocked(message);
    }
    std::vector<std::pair<UINT, std::uintptr_t>> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    int CountLocked(UINT message) const
    {
        int n = 0;
        for (const auto& m : messages_)
            n += m.first == message;
        return n;
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<UINT, std::uintptr_t>> messages_;
};

// cfg.ini of a program with software V1.9, scope firmware V1.0 on hardware 00001023 (the
// simulator's) and USB controller firmware U1.00.
inline constexpr const char* kInstalledVersions =
    "[SofeWare]\nserialSwNo=SW1\nsoftVersion=V1.9\n"
    "[FireWare]\nserialHwNo=HW1\nFwVersion=V1.0\nNewData=00001023\nBaseVersion=V0.9\n"
    "[USBFireWare]\nUSBserialNo=USB1\nUSBVersion=U1.00\n";

struct OfferSpec {
    int type;
    std::string name, version, url, content;
    std::string sha256 = {};  // default: the content's
    long size = -1;           // default: the content's
};

inline std::string OfferXml(const std::vector<OfferSpec>& offers)
{
    std::string xml = "<updates>";
    for (const auto& o : offers) {
        xml += "<item type=\"" + std::to_string(o.type) + "\" name=\"" + o.name + "\" version=\"" + o.version +
               "\"><file url=\"" + o.url + "\" sha256=\"" + (o.sha256.empty() ? Sha256Hex(o.content) : o.sha256) +
               "\" size=\"" + std::to_string(o.size < 0 ? long(o.content.size()) : o.size) + "\"/></item>";
    }
    return xml + "</updates>";
}

}  // namespace Tessaryn::Update::Testing
