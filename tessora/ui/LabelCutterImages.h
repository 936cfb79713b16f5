#pragma once

#include <QImage>

namespace plat {
class TImageList;
}

// The main window's pictures, drawn here rather than stored: the trees' row images
// (by the indices of TTreeImage, blank where a row shows no picture) and the command
// buttons' pictures. Their edges are soft, so the lists should hold 32 bits.
void AddTreeImages(plat::TImageList& List);

enum TToolPicture { tpZoomIn, tpZoomOut, tpZoomAll };
void AddToolImages(plat::TImageList& List);
// One command button's picture, 16 pixels square with its alpha.
QImage ToolPicture(TToolPicture Which);
