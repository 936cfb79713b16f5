#pragma once

#include <QImage>

// A raster file's pixels with the resolution the file records.
struct TRasterPicture {
    QImage Image; // 32-bit
    float HorizontalDpi = 0; // 0 when the file records no resolution
    float VerticalDpi = 0;
};
