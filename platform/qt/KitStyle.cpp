/*
 * Builds the style sheet text for dialogs and combo lists from the palette's constants, and works
 * out the contrast of two colours from their luminances. The functions share no state, so the
 * order of calls does not matter.
 */
#include "platform/qt/KitStyle.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::QtKit {

namespace {

double Linear(int channel)
{
    // Dark channels take the straight part of the sRGB curve: 10 gives 0.039 and is divided, 11
    // gives 0.043 and takes the power.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QColor c) { return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue()); }

// Drops the alpha byte: 0xFF1F5FBF becomes "#1f5fbf".
QString Hex(QRgb rgb) { return QColor::fromRgb(rgb).name(QColor::HexRgb); }

}  // namespace

double ContrastRatio(QColor a, QColor b)
{
    // Ordering by luminance makes the result symmetric: black and white give 1.05 / 0.05 = 21
    // either way round, equal colours 1.
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString ComboListStyleSheet()
{
    return QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }"
                          "QAbstractItemView::item:selected { background-color: %1; color: %2; }")
        .arg(Hex(KitPalette::accent), Hex(KitPalette::accentText));
}

QString DialogStyleSheet()
{
    using P = KitPalette;
    // An id selector outranks a plain QPushButton:disabled rule, so the default buttons need their
    // own disabled rule or they would keep the accent face.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px;"
               " padding: 2px 8px; }"
               "QPushButton:hover { background-color: %4; }"
               "QPushButton:pressed, QPushButton:checked { background-color: %5; }"
               "QPushButton:disabled { color: %6; background-color: %4; border-color: %5; }"
               "QPushButton#btnOK, QPushButton#bOK { background-color: %7; color: %8; border-color: %7; }"
               "QPushButton#btnOK:hover, QPushButton#bOK:hover { background-color: %9; }"
               "QPushButton#btnOK:disabled, QPushButton#bOK:disabled { background-color: %4; color: %6;"
               " border-color: %5; }"
               "QPushButton[flat=\"true\"] { background-color: transparent; border: none; }"
               "QLineEdit, QPlainTextEdit, QTreeView { selection-background-color: %7; selection-color: %8; }")
        .arg(Hex(P::buttonFace), Hex(P::text), Hex(P::border), Hex(P::buttonHover), Hex(P::buttonPressed),
             Hex(P::disabledText), Hex(P::accent), Hex(P::accentText), Hex(P::accentHover));
}

}  // namespace Tessaryn::QtKit
