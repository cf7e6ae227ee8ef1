#pragma once
// The lock of the store's formula library: the math dialogs hold it while they change the
// library, and a recompilation holds it while it copies the library. One mutex for the
// program, defined beside the library file.
#include "math/FormulaLibraryFile.h"
