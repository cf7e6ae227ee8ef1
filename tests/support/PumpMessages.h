#pragma once
// Runs the kit's message loop until a condition holds. The bound only catches a hang; on a
// loaded machine a simulated run may take several seconds to answer.
#include "platform/kit/MessageDispatcher.h"

#include <chrono>
#include <functional>

namespace Tessaryn::Testing {

inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until)
        if (Kit::MessageDispatcher::Instance().RunUntil(pred, 10ms))
            return true;
    return pred();
}

} // namespace Tessaryn::Testing
