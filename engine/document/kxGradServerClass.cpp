/*
 * Wraps a gradient range as a library item, routing comparison, cloning, naming and stream I/O
 * through the owned range, which may be null. Its stream record is three integers (ID, owner
 * value, second value) followed by the range's own record, and LoadFromStream reads them back in
 * that order.
 */
#include "kxGradServerClass.h"

#include "NumberText.h"
#include "StreamLoader.h"

TStoredGradient::TStoredGradient(TGradRange* Range)
    : FRange(TRef<TGradRange>::Adopt(Range))
{
}

bool TStoredGradient::IsSame(const TStorageItem* Item) const
{
    const auto* other = dynamic_cast<const TStoredGradient*>(Item);
    // When either side's range is null the items never count as the same, even if both ranges are
    // null.
    return other != nullptr && FRange && other->FRange && FRange->SameAs(*other->FRange);
}

TStorageItem* TStoredGradient::Clone() const
{
    // A null range stays null in the clone; otherwise the clone adopts the creator reference of
    // the range copy.
    auto* clone = new TStoredGradient(FRange ? FRange->Clone() : nullptr);
    AssignTo(*clone);
    return clone;
}

std::string TStoredGradient::GetName() const
{
    if (FRange && !FRange->Name.empty())
        return FRange->Name;
    return "Gradient #" + plat::IntToStr(GetID());
}

void TStoredGradient::SaveToStream(TDataStream& Stream) const
{
    Stream.WriteInt(GetID());
    Stream.WriteInt(OwnerValue());
    Stream.WriteInt(SecondValue());
    // A null range writes nothing after the three integers.
    if (FRange)
        FRange->SaveToStream(Stream);
}

TStoredGradient* TStoredGradient::LoadFromStream(TDataStream& Stream)
{
    int32_t id = 0, owner = 0, second = 0;
    if (!Stream.TryReadInt(id) || !Stream.TryReadInt(owner) || !Stream.TryReadInt(second))
        return nullptr;
    TRef<TGradRange> range = MakeRef<TGradRange>();
    // On failure range still holds its reference, so returning here drops it and no item is
    // created.
    if (!range->LoadFromStream(Stream))
        return nullptr;
    // Detach hands the reference to the constructor, which adopts it instead of adding one.
    auto* gradient = new TStoredGradient(range.Detach());
    gradient->SetID(id);
    gradient->SetOwnerID(owner);
    gradient->SetSecondValue(second);
    return gradient;
}
