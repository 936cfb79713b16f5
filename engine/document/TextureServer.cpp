/*
 * Presents a shared TFileTexture32 as a document library item whose ID and identity come from the
 * texture's key, and whose clones hold the same texture.
 */
#include "TextureServer.h"

#include "Paths.h"

TStoredTexture32::TStoredTexture32(TFileTexture32* Texture)
    : FTexture(Texture)
{
    SetID(Key());
}

bool TStoredTexture32::IsSame(const TStorageItem* Item) const
{
    const auto* other = dynamic_cast<const TStoredTexture32*>(Item);
    return other != nullptr && Key() != 0 && other->Key() == Key();
}

TStorageItem* TStoredTexture32::Clone() const
{
    auto* clone = new TStoredTexture32(FTexture.get());
    AssignTo(*clone);
    return clone;
}

std::string TStoredTexture32::GetName() const
{
    if (!FTexture)
        return {};
    const std::string name = plat::ExtractFileName(FTexture->FileName());
    return plat::ChangeFileExt(name, "");
}

void TStoredTexture32::SetOwnerID(int32_t Value)
{
    TStorageItem::SetOwnerID(Value);
    // Key() is 0 for a null texture, so this test also guards the call below.
    if (Key() != 0 && OwnerValue() <= 0)
        FTexture->DropBitmaps(false);
}
