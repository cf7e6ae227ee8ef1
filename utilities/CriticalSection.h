#pragma once

#include "utilities/VarloExport.h"

#include <mutex>

namespace VARLO {

// A lock that its owning thread may take again (recursive), as the library's callers expect.
// Not copyable: a live lock has one owner.
class VARLO_API CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock();
    void UnLock();

private:
    std::recursive_mutex m_mutex;
};

// Holds a CriticalSection from construction to destruction.
class VARLO_API CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section);
    ~CriticalSectionLock();
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* m_section;
};

}  // namespace VARLO
