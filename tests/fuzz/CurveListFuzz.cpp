// Contour files from outside: the curves read are written back, and that file
// reads back to the same curves, written to the same bytes.

#include "FuzzSupport.h"

#include "ByteStream.h"
#include "cmf_utils.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Write(const std::vector<std::unique_ptr<TGeoCurve>>& Curves)
{
    std::vector<const TGeoCurve*> list;
    for (const auto& curve : Curves)
        list.push_back(curve.get());
    plat::TMemoryStream stream;
    WriteCurveList(stream, list);
    return stream.Data();
}

std::vector<std::unique_ptr<TGeoCurve>> Read(const uint8_t* Data, size_t Size)
{
    plat::TMemoryStream stream;
    stream.Write(Data, Size);
    stream.SetPosition(0);
    return ReadCurveList(stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const auto curves = Read(Data, Size);
    if (curves.empty())
        return 0;
    for (const auto& curve : curves)
        curve->GetBounds();
    const std::vector<uint8_t> first = Write(curves);
    const auto again = Read(first.data(), first.size());
    fuzz::Check(again.size() == curves.size(), "every curve written reads back");
    fuzz::Check(Write(again) == first, "written again, the same bytes");
    return 0;
}
