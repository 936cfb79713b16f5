#pragma once

#include "Bitmap32.h"
#include "FileStamp.h"

#include <memory>
#include <string>

// One picture file kept decoded between paints, so that a view redrawn while it pans
// does not decode the same file again. The file is read anew only when another file
// is asked for or when its size or time of change differs from the one decoded; a
// file that cannot be read is not tried again until it changes.
class TPictureFileCache {
public:
    // The decoded picture of FileName (ReadPictureFile); null when the file does not
    // exist or cannot be read.
    const TBitmap32* Picture(const std::string& FileName);
    // How many times a file was decoded.
    int Decodes() const { return FDecodes; }

private:
    struct TStamp {
        std::string FileName;
        plat::TFileStamp File;
        bool operator==(const TStamp&) const = default;
    };

    // Empty before the first read.
    TStamp FStamp;
    std::unique_ptr<TBitmap32> FPicture;
    int FDecodes = 0;
};
