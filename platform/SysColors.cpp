/*
 * Maps each TSysColor to a role of the application palette. The palette is read again at every
 * call, so a changed desktop scheme shows at the next paint. The colour is handed out with eight
 * bits per channel.
 */
#include "SysColors.h"

#include <QApplication>
#include <QPalette>

namespace plat {

static QColor PaletteColor(TSysColor color)
{
    const QPalette palette = QApplication::palette();
    // Most roles come from the Active group. Grey text alone takes the Disabled group's Text,
    // which is the colour Qt gives disabled text.
    switch (color) {
    case TSysColor::BtnFace:
        return palette.color(QPalette::Active, QPalette::Button);
    case TSysColor::BtnShadow:
        return palette.color(QPalette::Active, QPalette::Dark);
    case TSysColor::BtnHighlight:
        return palette.color(QPalette::Active, QPalette::Light);
    case TSysColor::GrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case TSysColor::HotLight:
        return palette.color(QPalette::Active, QPalette::Link);
    case TSysColor::BtnText:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    case TSysColor::DkShadow3D:
        return palette.color(QPalette::Active, QPalette::Shadow);
    case TSysColor::Light3D:
        return palette.color(QPalette::Active, QPalette::Midlight);
    }
    // Reached only for a value outside the enumerators, such as one cast from an int, and falls
    // back to the button face.
    return palette.color(QPalette::Active, QPalette::Button);
}

// Palette colours may carry more than 8 bits per channel; what is painted has 8.
QColor SysColor(TSysColor color)
{
    // rgba() packs each channel into 8 bits, so the QColor rebuilt from it holds exactly what is
    // painted.
    return QColor::fromRgba(PaletteColor(color).rgba());
}

} // namespace plat
