#pragma once

// How "Build Print" writes and uses a slab's print file.
struct TPrintChoice {
    // A TIFF image instead of a PDF file.
    bool SaveTif = false;
    // Print the PDF file once it is saved.
    bool PrintPDF = true;
    // Bottom first, for direct roll loading: the print is turned by 180 degrees.
    bool BottomFirst = true;
};
