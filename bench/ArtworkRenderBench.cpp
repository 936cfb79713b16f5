// Importing artwork is waiting time for the user: a page of many paths is opened,
// its colours listed and the page rendered at the import resolution (300 dpi).
// The library's own draw device renders the same page to a pixmap of the same
// size in the same run, from its display list and straight from the page.

#include "MatrixClass.h"
#include "RenderLibClasses.h"
#include "libmupdf.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Paths take the four colours in turn, so each colour fills 1,250 of the 5,000 paths.
constexpr int PathCount = 5000;
constexpr float PageMM = 100;
constexpr float Dpi = 300;
// Pixels per millimetre at 300 dpi: 300 / 25.4 ≈ 11.81.
constexpr float PixPerMM = Dpi / 25.4f;

// A page of PathCount small closed paths (rectangles and curved shapes) in four
// colours: CMYK, grey, RGB and a spot colour.
std::string ManyPathPdf()
{
    // Page side in PDF points: 100 mm × 72 / 25.4 ≈ 283.46 pt, used for both the media box and the
    // shape positions.
    const double side = PageMM * 72 / 25.4;
    std::string content;
    uint32_t seed = 1;
    // Linear congruential generator from a fixed seed, so every run writes the same page; the
    // state's top 24 bits over 2^24 give a fraction in [0, 1), which is then scaled by Range.
    const auto next = [&seed](double Range) {
        seed = seed * 134775813u + 1u;
        return (seed >> 8) / double(1u << 24) * Range;
    };
    const char* colours[] = { "0 0.5 1 0 k", "0.25 g", "0 0 1 rg", "/CS0 cs 1 scn" };
    char item[256];
    for (int i = 0; i < PathCount; ++i) {
        // Corners lie in [0, side − 20) and sizes in [2, 18), so every shape ends before side − 2
        // and stays on the page.
        const double x = next(side - 20), y = next(side - 20), w = 2 + next(16), h = 2 + next(16);
        content += colours[i % 4];
        // Even paths are rectangles and odd ones closed curves; since colours are taken by i % 4,
        // the rectangles get the CMYK and RGB colours and the curves the grey and spot ones.
        if (i % 2 == 0)
            std::snprintf(item, sizeof item, " %.2f %.2f %.2f %.2f re f\n", x, y, w, h);
        else
            std::snprintf(item, sizeof item, " %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f l h f\n", x, y,
                x + w, y, x + w, y + h, x, y + h, x, y + h / 2);
        content += item;
    }
    // Objects are numbered 1 to 4 by their place in this list, which matches the 2 0 R, 3 0 R and
    // 4 0 R references inside them.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " + std::to_string(side)
            + "] /Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
              "/C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>] >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // One free entry for object 0, then one per object, each exactly 20 bytes with its line end,
    // as the PDF format requires.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        std::snprintf(item, sizeof item, "%010zu 00000 n \n", offset);
        pdf += item;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

const std::string& PdfFile()
{
    // Runs once, on the first call: mkstemps keeps the four-character .pdf suffix after the random
    // part, and a failed create or a short write aborts the run.
    static const std::string name = [] {
        char pattern[] = "/tmp/artwork-bench-XXXXXX.pdf";
        const int fd = mkstemps(pattern, 4);
        const std::string pdf = ManyPathPdf();
        if (fd < 0 || write(fd, pdf.data(), pdf.size()) != static_cast<ssize_t>(pdf.size()))
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return name;
}

int BitmapSide()
{
    // Rounds the width in pixels up: 1181.1 + 0.999 truncates to 1182.
    return static_cast<int>(PageMM * PixPerMM + 0.999f);
}

TRef<TRenderGraphicPDFObj> SelectedPage()
{
    TRef<TRenderGraphicPDFObj> pdf = MakeRef<TRenderGraphicPDFObj>();
    if (!pdf->LoadFromFile(PdfFile()) || !pdf->SelectPage(0))
        std::abort();
    return pdf;
}

void BM_OpenAndSelectPage(benchmark::State& state)
{
    // Each iteration reopens the file, and the returned reference is a temporary that is also
    // released within the iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize(SelectedPage());
}
BENCHMARK(BM_OpenAndSelectPage)->Unit(benchmark::kMillisecond);

void BM_ListColors(benchmark::State& state)
{
    const auto pdf = SelectedPage();
    for (auto _ : state)
        for (int32_t filter = afFills; filter <= afClips; ++filter)
            benchmark::DoNotOptimize(pdf->GetPathColors(filter));
}
BENCHMARK(BM_ListColors)->Unit(benchmark::kMillisecond);

void BM_RenderOurs(benchmark::State& state)
{
    const auto pdf = SelectedPage();
    // With Arg 1, the first fill colour listed is hidden before timing, so every render in that
    // run leaves it out.
    if (state.range(0) != 0)
        pdf->SetColorVisible(afFills, pdf->GetPathColors(afFills).front(), false);
    TBitmap32 bitmap(BitmapSide(), BitmapSide());
    const TRef<IMatrix> matrix = TMatrixObj::CreateScaleOffset(PixPerMM, PixPerMM, 0, 0);
    for (auto _ : state) {
        bitmap.Clear(0xFFFFFFFFu);
        pdf->RenderTo(bitmap, *matrix, true);
    }
}
BENCHMARK(BM_RenderOurs)->Arg(0)->Arg(1)->ArgName("hidden")->Unit(benchmark::kMillisecond);

// The library alone: its draw device onto a pixmap of the same size, replaying
// its display list (Arg 1) or running the page (Arg 0).
void BM_RenderLibraryDrawDevice(benchmark::State& state)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_disable_icc(ctx);
    fz_document* doc = fz_open_document(ctx, PdfFile().c_str());
    fz_page* page = fz_load_page(ctx, doc, 0);
    fz_display_list* list = fz_new_display_list_from_page(ctx, page);
    QImage bitmap(BitmapSide(), BitmapSide(), QImage::Format_ARGB32_Premultiplied);
    // Pixels per PDF point: 11.811 × 25.4 / 72 ≈ 4.17, so the 283.46 pt page spans 1181.1 pixels,
    // the same as in our render.
    const float k = PixPerMM * 25.4f / 72.0f;
    const fz_matrix ctm = fz_scale(k, k);
    const fz_rect area = fz_make_rect(0, 0, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height()));
    for (auto _ : state) {
        bitmap.fill(0xFFFFFFFFu);
        // The pixmap wraps the image's rows and stride; BGR with alpha matches the byte order of
        // premultiplied ARGB32 on a little-endian machine. The pixmap and the device are made anew
        // in each iteration, so their setup is timed.
        fz_pixmap* pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), bitmap.width(), bitmap.height(), nullptr, 1,
            static_cast<int>(bitmap.bytesPerLine()), bitmap.bits());
        fz_device* draw = fz_new_draw_device(ctx, fz_identity, pix);
        // The display list was built before the loop, so Arg 1 times only its replay, culled to
        // the bitmap's area.
        if (state.range(0) != 0)
            fz_run_display_list(ctx, list, draw, ctm, area, nullptr);
        else
            fz_run_page(ctx, page, draw, ctm, nullptr);
        fz_close_device(ctx, draw);
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, pix);
    }
    fz_drop_display_list(ctx, list);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
}
BENCHMARK(BM_RenderLibraryDrawDevice)->Arg(0)->Arg(1)->ArgName("fromlist")->Unit(benchmark::kMillisecond);

} // namespace
