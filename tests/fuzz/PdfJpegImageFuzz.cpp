#include "PdfOut.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

// JPEG data becomes an image object only when its header reads as a grey or RGB image,
// and then the object's stream holds exactly those bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TPdfDocument Doc([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    TPdfImage* Image = nullptr;
    try {
        Image = &TPdfImage::CreateFromJPEG(Doc, 0, std::span<const uint8_t>(Data, Size));
    } catch (const EPdfInvalidValue&) {
        return 0;
    }
    plat::TMemoryStream Definition;
    TPdfWrite D(Definition);
    Image->WriteValueToStream(D);
    D.Flush();
    const std::string Text(Definition.Data().begin(), Definition.Data().end());
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    if (Text.find("\nstream\n" + Bytes + "\nendstream") == std::string::npos)
        std::abort();
    if (Text.find("/Filter [/DCTDecode ]") == std::string::npos)
        std::abort();
    return 0;
}
