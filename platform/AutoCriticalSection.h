#pragma once
// A re-entrant critical section and its scope lock. The thread that holds it may enter it
// again; every entry is left by the lock's destructor.
#include <mutex>

namespace Tessaryn {

class AutoCriticalSection {
public:
    AutoCriticalSection() = default;
    AutoCriticalSection(const AutoCriticalSection&) = delete;
    AutoCriticalSection& operator=(const AutoCriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

    // BasicLockable, so that std::scoped_lock and std::unique_lock accept it.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

class AutoCriticalSectionLock {
public:
    explicit AutoCriticalSectionLock(AutoCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~AutoCriticalSectionLock() { m_section.Leave(); }
    AutoCriticalSectionLock(const AutoCriticalSectionLock&) = delete;
    AutoCriticalSectionLock& operator=(const AutoCriticalSectionLock&) = delete;

private:
    AutoCriticalSection& m_section;
};

} // namespace Tessaryn
