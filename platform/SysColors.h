#pragma once

#include <QColor>

namespace plat {

// The desktop's system colours that the own controls paint with, taken from the
// application palette so that they follow the desktop's colour scheme.
enum class TSysColor {
    BtnFace,      // button face
    BtnShadow,    // button shadow (dark edge)
    BtnHighlight, // button highlight (light edge)
    GrayText,     // text of disabled controls
    HotLight,     // text of a control under the pointer
    BtnText,      // text on buttons
};

QColor SysColor(TSysColor color);

} // namespace plat
