#include "FuzzSupport.h"

#include "StreamLoader.h"
#include "kxGradServerClass.h"

#include <cstring>

// The stored-gradient reader on any bytes: what it accepts writes back to exactly
// the bytes it read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::TMemoryStream input;
    input.WriteBuffer(data, size);
    input.SetPosition(0);
    TDataStream in(input);
    TRef<TStoredGradient> gradient = TRef<TStoredGradient>::Adopt(TStoredGradient::LoadFromStream(in));
    if (!gradient)
        return 0;
    const auto consumed = size_t(in.GetPosition());
    plat::TMemoryStream written;
    TDataStream out(written);
    gradient->SaveToStream(out);
    fuzz::Check(written.Data().size() == consumed && std::memcmp(written.Memory(), data, consumed) == 0,
                "a stored gradient writes back to the bytes it was read from");
    return 0;
}
