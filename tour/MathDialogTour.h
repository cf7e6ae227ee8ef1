#pragma once
// The math-channel dialogs in the states the screenshot tour shows. Each function creates the
// dialog (not modal) with the given parent and sets its state up; the caller renders and
// destroys it. Texts come from `texts`, by default the process-wide table.
#include "math/DialogCreateFormula.h"
#include "math/DigitalDialog.h"

#include <memory>

namespace Tessaryn {

// The selection dialog over three library formulas (one calling max, so marked) with two
// channels checked and a formula picked.
std::unique_ptr<CDigitalDialog> TourMathSelectionDialog(Kit::HWND parent, const CResourceConfig* texts = nullptr);

enum class FormulaEditorTourState { Collapsed, PanelMain, PanelInverse, Error };
// The formula editor: collapsed; with the panel on page 1; on page 2 in the inverse set;
// with a formula that does not compile (ButErr shown).
std::unique_ptr<CDialogCreateFormula> TourFormulaEditor(Kit::HWND parent, FormulaEditorTourState state,
                                                        const CResourceConfig* texts = nullptr);

} // namespace Tessaryn
