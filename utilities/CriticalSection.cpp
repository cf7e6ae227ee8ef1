/*
 * Forwards locking to a recursive mutex; the guard ties each UnLock to the end of its scope.
 */
#include "utilities/CriticalSection.h"

namespace VARLO {

void CriticalSection::Lock() { m_mutex.lock(); }

void CriticalSection::UnLock() { m_mutex.unlock(); }

CriticalSectionLock::CriticalSectionLock(CriticalSection& section) : m_section(&section) { m_section->Lock(); }

CriticalSectionLock::~CriticalSectionLock() { m_section->UnLock(); }

}  // namespace VARLO
