#include "PictureFileCache.h"

#include "LabelCutterDrawUtils.h"

const TBitmap32* TPictureFileCache::Picture(const std::string& FileName)
{
    std::error_code Error;
    TStamp Stamp { FileName, std::filesystem::file_size(FileName, Error), {} };
    if (!Error)
        Stamp.Changed = std::filesystem::last_write_time(FileName, Error);
    if (Error) {
        // Missing or no file: nothing to keep.
        FStamp = {};
        FPicture.reset();
        return nullptr;
    }
    if (Stamp != FStamp) {
        FPicture = ReadPictureFile(FileName);
        FStamp = std::move(Stamp);
        ++FDecodes;
    }
    return FPicture.get();
}
