// Stored curves as the cmf document and the contour file hold them: a sequence of
// headers, each followed by its points. Whatever is read must be written back to
// the same bytes (apart from the reserved ones and the two flag bytes, which read
// as Booleans), and every use of the curve must end in bounded work.

#include "GPPath.h"
#include "GeoCurveClass.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::span<const uint8_t> rest(Data, Size);
    for (int curves = 0; curves < 16; ++curves) {
        size_t used = 0;
        const auto curve = ReadStoredCurve(rest, used);
        if (!curve)
            break;

        std::vector<uint8_t> expected(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(used));
        expected[0] = expected[0] != 0 ? 1 : 0;
        expected[1] = expected[1] != 0 ? 1 : 0;
        std::memset(&expected[2], 0, 2);
        std::memset(&expected[44], 0, 32);
        std::vector<uint8_t> written;
        AppendStoredCurve(*curve, written);
        if (written != expected)
            std::abort();

        curve->GetBounds();
        curve->SignedArea();
        curve->MakeGPPath(nullptr, 0.25f);
        curve->CopyAsQuadratics(nullptr, 0.5f);
        curve->ReversedCopy();
        rest = rest.subspan(used);
    }
    return 0;
}
