/*
 * Opens a PDF with MuPDF in a private context and fills a TPdfReadBack with its repair flag, page
 * count, first page's separation names and that page rendered to RGB at the given DPI. Any MuPDF
 * error sends control to fz_catch, which leaves Opened false but keeps the fields already set,
 * then every object and the context are dropped.
 */
#include "PdfReadBack.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

TPdfReadBack ReadBackPdf(const std::string& FileName, float Dpi)
{
    TPdfReadBack Result;
    fz_context* Ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    fz_register_document_handlers(Ctx);
    fz_document* Doc = nullptr;
    fz_page* Page = nullptr;
    fz_separations* Seps = nullptr;
    fz_pixmap* Pix = nullptr;
    // fz_var keeps these pointers current in fz_always after an error jumps out of fz_try, so each
    // one made so far is dropped.
    fz_var(Doc);
    fz_var(Page);
    fz_var(Seps);
    fz_var(Pix);
    fz_try(Ctx)
    {
        Doc = fz_open_document(Ctx, FileName.c_str());
        pdf_document* Pdf = pdf_specifics(Ctx, Doc);
        // A document MuPDF does not open as a PDF also counts as repaired.
        Result.Repaired = !Pdf || pdf_was_repaired(Ctx, Pdf);
        Result.Pages = fz_count_pages(Ctx, Doc);
        Page = fz_load_page(Ctx, Doc, 0);
        Seps = fz_page_separations(Ctx, Page);
        for (int I = 0; Seps && I < fz_count_separations(Ctx, Seps); ++I)
            Result.Separations.emplace_back(fz_separation_name(Ctx, Seps, I));
        // PDF units are 72 per inch, so Dpi 144 scales by 2. Alpha 0 gives three bytes per pixel,
        // the layout of Format_RGB888.
        Pix = fz_new_pixmap_from_page(Ctx, Page, fz_scale(Dpi / 72, Dpi / 72), fz_device_rgb(Ctx), 0);
        const int W = fz_pixmap_width(Ctx, Pix);
        const int H = fz_pixmap_height(Ctx, Pix);
        const unsigned char* Samples = fz_pixmap_samples(Ctx, Pix);
        const int Stride = static_cast<int>(fz_pixmap_stride(Ctx, Pix));
        // The QImage only wraps Samples, and the pixmap is dropped in fz_always, so the pixels
        // must be copied here.
        Result.Page = QImage(Samples, W, H, Stride, QImage::Format_RGB888).copy();
        Result.Opened = true;
    }
    fz_always(Ctx)
    {
        fz_drop_pixmap(Ctx, Pix);
        fz_drop_separations(Ctx, Seps);
        fz_drop_page(Ctx, Page);
        fz_drop_document(Ctx, Doc);
    }
    fz_catch(Ctx)
    {
        Result.Opened = false;
    }
    fz_drop_context(Ctx);
    return Result;
}
