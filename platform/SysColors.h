#pragma once

#include <QColor>

namespace plat {

// The desktop's system colours that the own controls paint with, taken from the
// application palette so that they follow the desktop's colour scheme.
enum class TSysColor {
    BtnFace, // button face
    BtnShadow, // button shadow (dark edge)
    BtnHighlight, // button highlight (light edge)
    GrayText, // text of disabled controls
    HotLight, // text of a control under the pointer
    BtnText, // text on buttons
    DkShadow3D, // the dark outer line of a sunken 3D edge
    Light3D, // the light inner line of a raised 3D edge
};

QColor SysColor(TSysColor color);

} // namespace plat
