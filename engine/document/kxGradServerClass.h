#pragma once

#include "ParamClass.h"
#include "kxGradRangeClass.h"

#include <string>

// A gradient in a document's library.
class TStoredGradient : public TStorageItem {
public:
    // Takes over the creator's reference of the range; ID 0.
    explicit TStoredGradient(TGradRange* Range);

    TGradRange* Range() const { return FRange.get(); }

    // Another stored gradient whose range is the same.
    bool IsSame(const TStorageItem* Item) const override;
    // A clone of the range, ID, owner and second value copied.
    TStorageItem* Clone() const override;
    // The range's name, or "Gradient #" and the ID.
    std::string GetName() const override;

    // ID, owner value, second value, then the gradient record.
    void SaveToStream(TDataStream& Stream) const;
    // Null on a short read or a gradient record that does not load.
    static TStoredGradient* LoadFromStream(TDataStream& Stream);

protected:
    ~TStoredGradient() override = default;

private:
    TRef<TGradRange> FRange;
};
