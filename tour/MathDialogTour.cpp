/*
 * Builds the math dialogs on fixed sample formulas and brings them into a given state through
 * control clicks and notifications. Both functions create the window first, act on its controls
 * next, and return it still open. The selection dialog works on one shared library, the editor on
 * a record of its own.
 */
#include "tour/MathDialogTour.h"

namespace Tessaryn {
namespace {

constexpr Kit::UINT kStyle = Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW;

std::vector<FormulaRecord>& TourLibrary()
{
    static std::vector<FormulaRecord> library;
    // Refilled on each call, so changes made through one dialog don't reach the next; a reference
    // from an earlier call sees the refill too.
    library = {
        {20, L"Power", 100, -100, 0x0000FFu, L"", L"Watt", L"W", L"A*B"},
        {21, L"Peak hold", 10, -10, 0x008000u, L"", L"Volt", L"V", L"max(A)"},
        {22, L"Rectified", 10, 0, 0xFF0000u, L"", L"Volt", L"V", L"abs(A-C)"},
    };
    return library;
}

} // namespace

std::unique_ptr<CDigitalDialog> TourMathSelectionDialog(Kit::HWND parent, const CResourceConfig* texts)
{
    auto dlg = std::make_unique<CDigitalDialog>(TourLibrary(), texts);
    std::vector<MathChannelSelection> selection(2);
    selection[0] = MathChannelSelection{10, 1, 1, {0, 0}};
    selection[1] = MathChannelSelection{20, 1, 1, {0, 0}};
    dlg->SetSelection(selection);
    dlg->Create(parent, L"DUIDiaalogConnect", kStyle, Kit::WS_EX_WINDOWEDGE);
    dlg->UpdateTreeStates();
    // Picks "Rectified" (id 22) by notification; without such a node nothing is picked.
    if (Kit::CTreeNodeUI* node = dlg->NodeOf(22)) {
        dlg->GetPaintManager().SendNotify(node, L"itemclick");
    }
    return dlg;
}

std::unique_ptr<CDialogCreateFormula> TourFormulaEditor(Kit::HWND parent, FormulaEditorTourState state,
                                                        const CResourceConfig* texts)
{
    FormulaRecord record{20, L"Power", 100, -100, 0x0000FFu, L"", L"Watt", L"W", L"A*B"};
    if (state == FormulaEditorTourState::Error) {
        // Ends after an operator with the parenthesis still open.
        record.formula = L"A*(B+";
    }
    auto dlg = std::make_unique<CDialogCreateFormula>(record, texts);
    dlg->Create(parent, L"DialogCreateMathFormula", kStyle, Kit::WS_EX_WINDOWEDGE);
    if (state == FormulaEditorTourState::PanelMain || state == FormulaEditorTourState::PanelInverse) {
        dlg->ClickControl(L"ButAdvance");
    }
    // Needs the panel opened by the click above.
    if (state == FormulaEditorTourState::PanelInverse) {
        dlg->ClickControl(L"OptionTrigonometric");
        dlg->ClickControl(L"ButADb1");
    }
    return dlg;
}

} // namespace Tessaryn
