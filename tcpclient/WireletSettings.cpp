/*
 * Reads the two connection limits from the environment, replacing unusable text with defaults and
 * clipping values that are too large.
 */
#include "tcpclient/WireletSettings.h"

#include <climits>
#include <cstdlib>

namespace wirelet {
namespace {

// A positive whole number from the environment, or `fallback` when unset or not one.
long long PositiveSetting(const char* name, long long fallback, long long maximum)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number: "64k" stops at the k and gives the fallback.
    if (*end != '\0' || value <= 0) {
        return fallback;
    }
    return value > maximum ? maximum : value;
}

}  // namespace

WireletSettings WireletSettings::FromEnvironment()
{
    WireletSettings settings;
    // The maximum leaves room for the 36-byte header, so payload plus header still fits in an int.
    settings.maxPayloadBytes =
        static_cast<int>(PositiveSetting("WIRELET_MAX_PAYLOAD_BYTES", kDefaultMaxPayloadBytes, INT_MAX - 36));
    settings.maxQueuedBytes =
        static_cast<size_t>(PositiveSetting("WIRELET_MAX_QUEUED_BYTES", static_cast<long long>(kDefaultMaxQueuedBytes), LLONG_MAX));
    return settings;
}

}  // namespace wirelet
