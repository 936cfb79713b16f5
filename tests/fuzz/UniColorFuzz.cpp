// Reads stored library colours one after another. Each colour read is written back
// and must give the bytes it came from (a name that is not UTF-8 reads as empty and
// is the one exception); every conversion of it must give a record of the target
// model or the colour unchanged.

#include "UniColorClass.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Require(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    plat::TMemoryStream Input;
    Input.WriteBuffer(Data, Size);
    Input.SetPosition(0);
    TDataStream Stream(Input);
    const auto Converter = MakeRef<TStandardColorConverter>();
    for (;;) {
        const int64_t Start = Stream.GetPosition();
        auto Color = TRef<TuniColorObj>::Adopt(TuniColorObj::LoadFromStream(&Stream));
        if (!Color)
            return 0;
        plat::TMemoryStream Out;
        TDataStream Writer(Out);
        Color->SaveToStream(Writer);
        const auto Length = static_cast<size_t>(Stream.GetPosition() - Start);
        const bool NameDropped = Color->Name().empty() && Length != Out.Data().size();
        Require(NameDropped || (Out.Data().size() == Length && std::memcmp(Out.Memory(), Data + Start, Length) == 0));

        for (uint8_t Target = 0; Target < 9; ++Target) {
            const TUniColor Converted = Converter->ConvertColor(Color->Color(), Target);
            // Compared by bytes: a NaN component is still the same record.
            Require(Converted.Model == Target || std::memcmp(&Converted, &Color->Color(), sizeof(TUniColor)) == 0);
        }
        Converter->GetRGB(Color->Color());
        ColorDistance(Color->Color(), Color->Color());
        Color->GetName();
    }
}
