// Writes the cutter pictures that Dravik's job window draws beside and over the media:
// "QVBottom.cmf", the cutter's base with its rollers, and "QVTop.cmf", the cutting
// head. Both are plain outlines in the pictures' 200 x 500 mm frame, in greys.

#include "ByteStream.h"
#include "CalibrationUtils.h"
#include "FileText.h"
#include "GeoCurveClass.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A direct colour as the fill value of a shape.
constexpr uint32_t Grey(uint8_t Level)
{
    return 0x10000000u | uint32_t(Level) << 16 | uint32_t(Level) << 8 | Level;
}

struct TPart {
    float MinX, MinY, MaxX, MaxY;
    uint32_t Fill;
};

std::unique_ptr<TGeoCurve> Rectangle(const TPart& Part)
{
    auto Curve = std::make_unique<TGeoCurve>();
    Curve->BeginPath(0.1f);
    Curve->AddRectangle(MakeBounds2D(Part.MinX, Part.MinY, Part.MaxX, Part.MaxY));
    Curve->EndPath();
    return Curve;
}

TRef<TcmfFile> Picture(const std::vector<TPart>& Parts)
{
    auto Document = MakeRef<TcmfFile>();
    auto Root = MakeRef<TcmfGroup>();
    for (const TPart& P : Parts) {
        auto Shape = MakeRef<TcmfGeo>();
        Shape->SetMainCurve(Rectangle(P));
        Shape->GetCommonBlock().FillValue = P.Fill;
        Root->AddChild(Shape);
    }
    Document->SetRoot(Root);
    return Document;
}

bool Write(const TcmfFile& Document, const std::string& Path)
{
    plat::TMemoryStream Stream;
    if (!TcmfWriter().WriteDocument(&Document, Stream))
        return false;
    const auto& Bytes = Stream.Data();
    return plat::WriteFileAtomically(Path, { reinterpret_cast<const char*>(Bytes.data()), Bytes.size() });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cutter_pictures FOLDER\nWrites %s and %s into FOLDER.\n",
            BottomPictureFileName, TopPictureFileName);
        return 2;
    }
    const std::string Folder = std::string(argv[1]) + "/";
    // The base: its frame, the bed the media lies on and the rollers that feed it.
    const TRef<TcmfFile> Bottom = Picture({
        { 20, 10, 190, 490, Grey(120) },
        { 26, 16, 184, 484, Grey(200) },
        { 150, 60, 180, 90, Grey(70) },
        { 150, 410, 180, 440, Grey(70) },
    });
    // The head: the carriage across the media and the knife holder on it.
    const TRef<TcmfFile> Top = Picture({
        { 60, 200, 200, 300, Grey(80) },
        { 66, 206, 194, 294, Grey(160) },
        { 170, 235, 200, 265, Grey(40) },
    });
    if (!Write(*Bottom, Folder + BottomPictureFileName) || !Write(*Top, Folder + TopPictureFileName)) {
        std::fprintf(stderr, "make_cutter_pictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
