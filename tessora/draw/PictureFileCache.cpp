/*
 * Caches one decoded picture keyed by file name and file stamp, decoding again only when that pair
 * changes.
 */
#include "PictureFileCache.h"

#include "LabelCutterDrawUtils.h"

const TBitmap32* TPictureFileCache::Picture(const std::string& FileName)
{
    const std::optional<plat::TFileStamp> File = plat::FileStampOf(FileName);
    if (!File) {
        // Missing: nothing to keep.
        FStamp = {};
        // Nothing is kept for a missing file, so the next call with an existing file decodes it.
        FPicture.reset();
        return nullptr;
    }
    TStamp Stamp { FileName, *File };
    // A failed decode is stored as null under the same stamp, so it is not tried again until the
    // stamp changes.
    if (Stamp != FStamp) {
        FPicture = ReadPictureFile(FileName);
        FStamp = std::move(Stamp);
        ++FDecodes;
    }
    return FPicture.get();
}
