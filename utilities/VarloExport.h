#pragma once

// Marks the classes and functions that libVarloUtilities.so exports; everything else in the
// library is built with hidden visibility.
#if defined(VARLO_BUILDING_LIBRARY)
#define VARLO_API __attribute__((visibility("default")))
#else
#define VARLO_API
#endif
