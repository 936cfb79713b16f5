#include "FuzzSupport.h"
#include "PdfOut.h"

#include <cstdint>
#include <span>
#include <string>

// JPEG data becomes an image object only when its header reads as a grey or RGB image,
// and then the object's stream holds exactly those bytes, never Flate-compressed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    TPdfDocument Doc([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    TPdfImage* Image = nullptr;
    try {
        Image = &TPdfImage::CreateFromJPEG(Doc, 0, std::span<const uint8_t>(Data, Size));
    } catch (const EPdfInvalidValue&) {
        return 0;
    }
    plat::TMemoryStream Definition;
    TPdfWrite W(Definition);
    Image->WriteValueToStream(W);
    W.Flush();
    const std::string Text(Definition.Data().begin(), Definition.Data().end());
    const std::string Bytes(fuzz::AsText(Data, Size));
    fuzz::Check(Text.find("\nstream\n" + Bytes + "\nendstream") != std::string::npos, "JPEG bytes stored as given");
    fuzz::Check(Text.find("/Filter [/DCTDecode ]") != std::string::npos, "DCT filter only");
    return 0;
}
