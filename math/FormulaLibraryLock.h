#pragma once
// The lock of the store's formula library: the math dialogs hold it while they change the
// library, and a recompilation holds it while it copies the library.
#include <mutex>

namespace Tessaryn {

inline std::mutex& FormulaLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace Tessaryn
