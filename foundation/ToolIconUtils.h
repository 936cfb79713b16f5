#pragma once

#include <QImage>

class QWidget;
class TMultiStateIcon;

// The colour depth of the screen in bits per pixel.
int ScreenDepth();

// The disabled picture of an icon: a light grey of the pixel's intensity at a third
// of its alpha. Works on straight (not premultiplied) ARGB.
QImage DeriveDisabledPicture(const QImage& source);
// The washed-out picture a tool shows at rest: three fifths grey of a raised
// intensity over two fifths of the pixel's own colour, alpha kept.
QImage DeriveWashedPicture(const QImage& source);

// Fills in the missing disabled and hot pictures: the disabled one from Pic_On (or Pic),
// the hot one as the untouched Pic, which is then washed out. Pictures already present
// are kept, so a second call changes nothing.
void DeriveIconStates(TMultiStateIcon& icon);

// On a true-colour screen (24 bits or more, as X11 reports 32-bit visuals) derives the
// icon states of every tool button in the control and its children; on fewer bits
// it does nothing.
void RebuildToolIcons(QWidget* control, int screenDepth = ScreenDepth());
