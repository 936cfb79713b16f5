#include "kxGradRangeClass.h"

#include "StreamLoader.h"

#include <algorithm>

uint32_t ColorWithTransparency(uint32_t Color, int Transparency)
{
    if (Transparency <= 0)
        return Color;
    Transparency = std::min(Transparency, 255);
    // round((255 - T) x 65536 / 255), with halves rounded up as the factor is never negative.
    const int64_t factor = (int64_t(255 - Transparency) * 65536 * 2 + 255) / (2 * 255);
    const uint32_t alpha = uint32_t((int64_t(Color >> 24) * factor) >> 16);
    return (alpha & 0xFF) << 24 | (Color & 0x00FFFFFF);
}

TGradRange* TGradRange::Clone() const
{
    auto* clone = new TGradRange;
    clone->Stops = Stops;
    clone->Gamma = Gamma;
    clone->FullTurn = FullTurn;
    clone->Angle = Angle;
    clone->SecondValue = SecondValue;
    clone->Type = Type;
    return clone;
}

bool TGradRange::SameAs(const TGradRange& Other) const
{
    return Gamma == Other.Gamma && FullTurn == Other.FullTurn && Angle == Other.Angle
        && SecondValue == Other.SecondValue && Type == Other.Type && Stops == Other.Stops;
}

uint32_t TGradRange::FirstColor() const { return Stops.empty() ? 0 : Stops.front().Color; }

uint32_t TGradRange::LastColor() const { return Stops.empty() ? 0 : Stops.back().Color; }

void TGradRange::SaveToStream(TDataStream& Stream) const
{
    Stream.WriteByte(Gamma ? 1 : 0);
    Stream.WriteByte(FullTurn ? 1 : 0);
    Stream.WriteSingle(Angle);
    Stream.WriteSingle(SecondValue);
    Stream.WriteInt(Type);
    Stream.WriteString(Name);
    Stream.WriteInt(int32_t(Stops.size()));
    for (const TGradColor& stop : Stops) {
        Stream.WriteDWord(stop.Color);
        Stream.WriteSingle(stop.Position);
    }
    Stream.WriteInt(1);
}

bool TGradRange::LoadFromStream(TDataStream& Stream)
{
    Stops.clear();
    uint8_t gamma = 0, fullTurn = 0;
    int32_t count = 0, closing = 0;
    if (!Stream.TryReadByte(gamma) || !Stream.TryReadByte(fullTurn) || !Stream.TryReadSingle(Angle)
        || !Stream.TryReadSingle(SecondValue) || !Stream.TryReadInt(Type) || !Stream.TryReadString(Name)
        || !Stream.TryReadInt(count))
        return false;
    Gamma = gamma != 0;
    FullTurn = fullTurn != 0;
    if (count < 1 || count > MaxStops)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TGradColor stop;
        if (!Stream.TryReadDWord(stop.Color) || !Stream.TryReadSingle(stop.Position))
            return false;
        Stops.push_back(stop);
    }
    return Stream.TryReadInt(closing) && closing == 1;
}
