#include "FuzzSupport.h"

#include "StreamLoader.h"
#include "kxGradServerClass.h"

#include <vector>

// The stored-gradient reader on any bytes: what it accepts writes back to bytes that
// read again to the same gradient. Flag bytes other than 0 and 1 read as switches, so
// the first write-back may differ from the input only there; the second equals the first.
namespace {

std::vector<uint8_t> Written(const TStoredGradient& Gradient)
{
    plat::TMemoryStream written;
    TDataStream out(written);
    Gradient.SaveToStream(out);
    return written.Data();
}

TRef<TStoredGradient> Read(const uint8_t* Data, size_t Size, size_t& Consumed)
{
    plat::TMemoryStream input;
    input.WriteBuffer(Data, Size);
    input.SetPosition(0);
    TDataStream in(input);
    TRef<TStoredGradient> gradient = TRef<TStoredGradient>::Adopt(TStoredGradient::LoadFromStream(in));
    Consumed = size_t(in.GetPosition());
    return gradient;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t consumed = 0;
    TRef<TStoredGradient> gradient = Read(data, size, consumed);
    if (!gradient)
        return 0;
    const std::vector<uint8_t> first = Written(*gradient);
    fuzz::Check(first.size() == consumed, "a stored gradient writes back as many bytes as it read");
    size_t again = 0;
    TRef<TStoredGradient> reread = Read(first.data(), first.size(), again);
    fuzz::Check(bool(reread) && again == first.size(), "a written gradient reads back whole");
    fuzz::Check(Written(*reread) == first, "a gradient read back writes the same bytes again");
    return 0;
}
