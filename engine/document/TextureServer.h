#pragma once

#include "ParamClass.h"
#include "Texture32Class.h"

#include <string>

// A texture in a document's library: its ID is the texture's key.
class TStoredTexture32 : public TStorageItem {
public:
    // Takes a reference to the texture (null allowed).
    explicit TStoredTexture32(TFileTexture32* Texture);

    TFileTexture32* Texture() const { return FTexture.get(); }

    // Another stored texture whose texture has the same key, which is not 0.
    bool IsSame(const TStorageItem* Item) const override;
    // Shares the same texture.
    TStorageItem* Clone() const override;
    // The texture file's name without folder and extension.
    std::string GetName() const override;
    // An owner value of 0 or below lets a texture with a key drop all its bitmaps.
    void SetOwnerID(int32_t Value) override;

protected:
    ~TStoredTexture32() override = default;

private:
    int32_t Key() const { return FTexture ? FTexture->Key() : 0; }

    TRef<TFileTexture32> FTexture;
};
