#include "ProgramLook.h"

#include "XPMenu.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

TProgramLook::TProgramLook()
    : server_(std::make_unique<TGUI_Server>())
    , previousStyle_(QApplication::style()->name())
{
    // The menu style draws over a fresh copy of the desktop's style, which it owns.
    QApplication::setStyle(new TXPMenuStyle(QStyleFactory::create(previousStyle_)));
}

TProgramLook::~TProgramLook()
{
    QApplication::setStyle(previousStyle_);
    server_.reset();
}
