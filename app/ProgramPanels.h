#pragma once
// The concrete panels of the program's time-domain views: the measurement dialog and result
// list (analysis/) and the decode result window (decode/), installed into CScopeView's panel
// factory at start-up. Tests of the views install doubles instead.
namespace Tessaryn {

void InstallProgramPanels();

}  // namespace Tessaryn
