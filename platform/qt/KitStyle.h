#pragma once
// The look the Qt binding gives the kit's windows where the layouts leave it to the toolkit:
// one style for every dialog (buttons, the default button, lists, edits), readable highlighted
// items in combo lists, and the contrast rule the colours are chosen by.
#include <QColor>
#include <QString>

namespace Tessaryn::QtKit {

// The colours of the style; text on each background keeps a contrast of at least 4.5:1.
struct KitPalette {
    static constexpr QRgb text = 0xFF1F2933;           // on white and on the light greys
    static constexpr QRgb buttonFace = 0xFFFFFFFF;
    static constexpr QRgb buttonHover = 0xFFE4E7EB;
    static constexpr QRgb buttonPressed = 0xFFCBD2D9;
    static constexpr QRgb border = 0xFF9AA5B1;
    static constexpr QRgb accent = 0xFF1F5FBF;          // the default button and highlighted items
    static constexpr QRgb accentHover = 0xFF174C99;
    static constexpr QRgb accentText = 0xFFFFFFFF;
    static constexpr QRgb disabledText = 0xFF7B8794;
};

// The WCAG contrast ratio of two opaque colours (1 to 21).
double ContrastRatio(QColor a, QColor b);

// The style sheet of a dialog window (its children take it; a control's own layout colours win).
QString DialogStyleSheet();
// The style sheet of a combo box's drop-down list: the highlighted item in the accent colour.
QString ComboListStyleSheet();

}  // namespace Tessaryn::QtKit
