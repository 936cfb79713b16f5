// Opens the input as a PDF file the way the import dialog does: the pages are
// recorded, their colours listed, the paths of each colour handed out and the page
// drawn with a colour hidden. Whatever the bytes, this must end without a crash,
// every node must be found again at its own position, a colour list must hold no
// colour twice, and hiding and showing must give every node its alpha back.

#include "MatrixClass.h"
#include "RenderLibClasses.h"
#include "libmupdf.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Require(bool Condition)
{
    if (!Condition)
        std::abort();
}

// One file per process, rewritten for every input.
const std::string& InputFile()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/artwork-fuzz-XXXXXX.pdf";
        const int fd = mkstemps(pattern, 4);
        Require(fd >= 0);
        close(fd);
        return std::string(pattern);
    }();
    return name;
}

void CheckPage(TRenderGraphicPDFObj& Pdf)
{
    std::vector<float> alphas;
    for (int64_t i = 0; const TArtNode* node = Pdf.GetNode(i); ++i) {
        Require(Pdf.IndexOfNode(node) == i);
        alphas.push_back(node->Alpha);
    }
    for (int32_t filter = afFills; filter <= afClips; ++filter) {
        const std::vector<const TArtNode*> colors = Pdf.GetPathColors(filter);
        for (size_t a = 0; a < colors.size(); ++a) {
            for (size_t b = a + 1; b < colors.size(); ++b)
                Require(Pdf.CompareColors(colors[a], colors[b]) != 0);
            Pdf.NodeColorText(colors[a]);
            Pdf.NodeColor32(colors[a]);
            for (const auto& path : Pdf.GetColorPaths(filter, colors[a]))
                path->GetBounds();
        }
        if (!colors.empty())
            Pdf.SetColorVisible(filter, colors.front(), false);
    }
    TBitmap32 bitmap(24, 24);
    bitmap.Clear(0xFFFFFFFFu);
    Pdf.RenderTo(bitmap, *TMatrixObj::CreateScaleOffset(0.5f, 0.5f, 0, 0), true);
    Pdf.SetColorVisible(afEveryNode, nullptr, true);
    for (size_t i = 0; i < alphas.size(); ++i)
        Require(Pdf.GetNode(static_cast<int64_t>(i))->Alpha == std::abs(alphas[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::FILE* file = std::fopen(InputFile().c_str(), "wb");
    Require(file != nullptr);
    if (Size > 0)
        std::fwrite(Data, 1, Size, file);
    std::fclose(file);

    const TRef<TRenderGraphicPDFObj> pdf = MakeRef<TRenderGraphicPDFObj>();
    if (!pdf->LoadFromFile(InputFile()))
        return 0;
    Require(pdf->PageCount > 0);
    for (int32_t page = 0; page < pdf->PageCount && page < 3; ++page)
        if (pdf->SelectPage(page))
            CheckPage(*pdf);
        else
            Require(pdf->PageIndex == -1 && pdf->GetNode(0) == nullptr);
    return 0;
}
