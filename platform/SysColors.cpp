#include "SysColors.h"

#include <QApplication>
#include <QPalette>

namespace plat {

QColor SysColor(TSysColor color)
{
    const QPalette palette = QApplication::palette();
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
    }
    return palette.color(QPalette::Active, QPalette::Button);
}

} // namespace plat
