/*
 * Decides from a clicked node's parent which dialog buttons are enabled, and makes a shown text
 * usable as a file name.
 */
#include "files/LibraryTreeButtons.h"

#include <algorithm>
#include <cwctype>

namespace Tessaryn {

bool SameNodeName(const std::wstring& a, const std::wstring& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

LibraryClick ButtonsForClick(bool topNode, const std::wstring& parentName, bool exportAvailable)
{
    LibraryClick click;
    if (topNode) {
        // The default buttons already mean Import only.
        click.known = true;
        return click;
    }
    if (SameNodeName(parentName, L"TreeAvailable")) {
        click.known = true;
        click.buttons = {false, false, true, true, exportAvailable};
    } else if (SameNodeName(parentName, L"TreeLibrary") || SameNodeName(parentName, L"TreeLoaded")) {
        click.known = true;
        click.buttons = {true, true, true, true, true};
    }
    // For an unknown parent the buttons hold only defaults; check known before applying them.
    return click;
}

std::wstring ExportFileProposal(const std::wstring& shownText)
{
    std::wstring out = shownText;
    // For example, "A/B" becomes "A_B".
    std::replace(out.begin(), out.end(), L'/', L'_');
    return out;
}

} // namespace Tessaryn
