/*
 * Loads, copies and saves one label job held as an ini file, and loads on demand the artwork
 * document and cut contours it names. LoadFromFile runs ReadKeys and then ReadExtra, checks that
 * the artwork resolves, derives ScaledClipBounds from ClipBounds and the scales, and only then
 * builds the print marks. SaveToFile runs WriteKeys and then WriteExtra. Stored names resolve
 * through ResolvePath, which needs FileName, so FileName is set before anything is looked up.
 * Dates are kept as fractional days counted from DateOrigin, and they travel through the job file
 * as fixed-format text.
 */
#include "RipJobClass.h"

#include "ByteStream.h"
#include "FileText.h"
#include "General_Utils.h"
#include "NumberText.h"
#include "Paths.h"
#include "cmf_utils.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace {

constexpr const char* JobSection = "Job";
constexpr const char* SizeSection = "Size";
constexpr const char* TilesSection = "Tiles";
constexpr const char* ContourSection = "ContourCut";
constexpr const char* StoredDateFormat = "yyyy-MM-dd HH:mm:ss";
// Milliseconds in one day, which turns the time of day into the fraction of a job date and back.
constexpr double MsPerDay = 86400000.0;
// The years 100 to 9999, as four-digit years can write them.
constexpr double FirstDate = -657434.0;
constexpr double LastDate = 2958466.0;

// Day 0 of every job date; JobTextToPrint and FromJobDate count whole days from here.
const QDate DateOrigin(1899, 12, 30);

// Each of the four keys falls back to the matching member of Default on its own, so a section that
// lacks only MaxY keeps the other three values read.
TBounds2D ReadBounds(const TkxInifile& Ini, const char* Section, const TBounds2D& Default)
{
    return { Ini.ReadSingle(Section, "MinX", Default.MinX), Ini.ReadSingle(Section, "MinY", Default.MinY),
        Ini.ReadSingle(Section, "MaxX", Default.MaxX), Ini.ReadSingle(Section, "MaxY", Default.MaxY) };
}

void WriteBounds(TkxInifile& Ini, const char* Section, const TBounds2D& Bounds)
{
    Ini.WriteFloat(Section, "MinX", Bounds.MinX);
    Ini.WriteFloat(Section, "MinY", Bounds.MinY);
    Ini.WriteFloat(Section, "MaxX", Bounds.MaxX);
    Ini.WriteFloat(Section, "MaxY", Bounds.MaxY);
}

// Needs a strictly positive width and height; a degenerate box or any NaN member makes this false.
bool IsValidBounds(const TBounds2D& B)
{
    return B.MaxX > B.MinX && B.MaxY > B.MinY;
}

// Whole days from DateOrigin plus the elapsed share of the day; noon on the day after the origin
// gives 1.5.
double ToJobDate(const QDateTime& Time)
{
    return static_cast<double>(DateOrigin.daysTo(Time.date())) + Time.time().msecsSinceStartOfDay() / MsPerDay;
}

// Flooring keeps the fraction positive for dates before the origin: -0.25 floors to -1 with
// fraction 0.75, which is 18:00 on the day before; 1.25 gives 21600000 ms, 06:00 on the day after.
QDateTime FromJobDate(double Date)
{
    double Days = std::floor(Date);
    qint64 Ms = std::llround((Date - Days) * MsPerDay);
    return QDateTime(DateOrigin.addDays(static_cast<qint64>(Days)), QTime(0, 0)).addMSecs(Ms);
}

} // namespace

std::string JobDateToText(double Date)
{
    // The negated test also catches NaN, so any date outside the four-digit years, or no number at
    // all, is written as the origin at midnight.
    if (!(Date >= FirstDate && Date < LastDate))
        Date = 0.0;
    return FromJobDate(Date).toString(StoredDateFormat).toStdString();
}

bool JobTextToDate(const std::string& Text, double& Date)
{
    const QString Stored = QString::fromStdString(Text).trimmed();
    // The fixed stored format is tried first; the loop then tries the user's short date with the
    // long time and then with the short time, and stops at the first that parses.
    QDateTime Time = QDateTime::fromString(Stored, StoredDateFormat);
    const QLocale User = QLocale::system();
    for (QLocale::FormatType TimeFormat : { QLocale::LongFormat, QLocale::ShortFormat }) {
        if (Time.isValid())
            break;
        Time = User.toDateTime(Stored, User.dateFormat(QLocale::ShortFormat) + ' ' + User.timeFormat(TimeFormat));
    }
    if (!Time.isValid())
        return false;
    Date = ToJobDate(Time);
    return true;
}

double JobDateNow()
{
    return ToJobDate(QDateTime::currentDateTime());
}

TJobPreview::TJobPreview(const QImage* Image)
{
    if (Image == nullptr || Image->isNull())
        return;
    // A conversion that fails yields a null image, and the preview then stays empty with sizes 0.
    const QImage Pixels32 = Image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (Pixels32.isNull())
        return;
    Width = Pixels32.width();
    Height = Pixels32.height();
    // Rows are copied one at a time, Width pixels each, so any scan-line padding in the image
    // never reaches Pixels and IsValid's size check holds.
    Pixels.reserve(static_cast<size_t>(Width) * static_cast<size_t>(Height));
    for (int32_t Y = 0; Y < Height; ++Y) {
        const auto* Row = reinterpret_cast<const uint32_t*>(Pixels32.constScanLine(Y));
        Pixels.insert(Pixels.end(), Row, Row + Width);
    }
}

bool TJobPreview::IsValid() const
{
    // An empty preview, or one whose pixel count does not match its sizes, is not valid.
    return Width > 0 && Height > 0 && Pixels.size() == static_cast<size_t>(Width) * static_cast<size_t>(Height);
}

TRipfileData::TRipfileData()
{
    InitDefaults();
}

TRipfileData::~TRipfileData()
{
    // The held preview reference is dropped here; SetPreview takes references without adding one,
    // so this balances it.
    Release(JobPreview);
}

bool TRipfileData::SrcFileExists() const
{
    // Depends on FileName, because ResolvePath falls back to the job file's folder.
    return !ResolvePath(SrcFile).empty();
}

void TRipfileData::AssignExtra(const TRipfileData*) { }

bool TRipfileData::ReadExtra(const TkxInifile&)
{
    return true;
}

bool TRipfileData::WriteExtra(TkxInifile&)
{
    return true;
}

void TRipfileData::InitDefaults() { }

// Marks whose bounds are not valid are ignored, so a job without marks measures exactly its scaled
// clip bounds.
TBounds2D TRipfileData::GetBounds() const
{
    if (!PrintMarks)
        return ScaledClipBounds;
    const TBounds2D Marks = PrintMarks->GetBounds();
    return Bounds2DIsValid(Marks) ? Bounds2DUnion(ScaledClipBounds, Marks) : ScaledClipBounds;
}

void TRipfileData::Assign(const TRipfileData* Source)
{
    if (Source == nullptr)
        return;
    // Every field of the job but its file name and its preview; the loaded parts are
    // shared.
    SrcDoc = Source->SrcDoc;
    CutGeometry = Source->CutGeometry;
    PrintMarks = Source->PrintMarks;
    // The copy has no file of its own, so it must be saved with a path before it can be reloaded.
    FileName.clear();
    // A copy counts as unsaved until SaveToFile succeeds.
    Changed = true;
    ScaledClipBounds = Source->ScaledClipBounds;
    RipQueID = Source->RipQueID;
    FZOrder = Source->FZOrder;
    FJobID = Source->FJobID;
    Copies = Source->Copies;
    QtyDone = Source->QtyDone;
    ScaleY = Source->ScaleY;
    ScaleX = Source->ScaleX;
    JobBleed = Source->JobBleed;
    SrcFile = Source->SrcFile;
    JobName = Source->JobName;
    Preview = Source->Preview;
    CutGeo = Source->CutGeo;
    FullPrev = Source->FullPrev;
    UseCropMarks = Source->UseCropMarks;
    UseJobText = Source->UseJobText;
    JobText = Source->JobText;
    Date = Source->Date;
    IsClipped = Source->IsClipped;
    UseTileNums = Source->UseTileNums;
    TileColNo = Source->TileColNo;
    TileRowNo = Source->TileRowNo;
    FullBounds = Source->FullBounds;
    ClipBounds = Source->ClipBounds;
    TileNo = Source->TileNo;
    IsTiled = Source->IsTiled;
    RGBCorrection = Source->RGBCorrection;
    SpotFlags = Source->SpotFlags;
    ContrastCrv = Source->ContrastCrv;
    WeedBorder = Source->WeedBorder;
    IsContourCut = Source->IsContourCut;
    CutJID = Source->CutJID;
    YCount = Source->YCount;
    XCount = Source->XCount;
    GapY = Source->GapY;
    GapX = Source->GapX;
    Padding = Source->Padding;
    WBGap = Source->WBGap;
    RegMrk = Source->RegMrk;
    IsRawCmykData = Source->IsRawCmykData;
    // Runs last, so derived jobs see every base field already copied.
    AssignExtra(Source);
}

bool TRipfileData::LoadFromFile(const std::string& Path)
{
    // Set first so that SrcFileExists can look beside the job file even when the load then fails.
    FileName = Path;
    FLoadError.clear();
    if (!plat::FileExists(Path))
        return FailLoad("The job file \"" + Path + "\" is missing.");
    bool Result = true;
    {
        // The ini object lives only in this block and is gone before the artwork and bounds checks
        // run.
        TNeutralFloatScope Neutral;
        TkxInifile Ini(Path);
        ReadKeys(Ini);
        // FailLoad always returns false, so a failing ReadExtra makes Result false and records the
        // reason.
        Result = ReadExtra(Ini) || FailLoad("The job file \"" + Path + "\" cannot be read.");
    }
    // A missing artwork file fails the load but does not stop it: the bounds are still derived and
    // the marks built, and a later failure overwrites this message.
    if (!SrcFileExists())
        Result = FailLoad(MissingArtworkText());
    ComputeScaledClipBounds();
    if (!IsValidBounds(ScaledClipBounds))
        return FailLoad("The job file \"" + Path + "\" gives the job no size.");
    BuildPrintMarks();
    return Result;
}

void TRipfileData::ReadKeys(const TkxInifile& Ini)
{
    RipQueID = Ini.ReadInteger(JobSection, "RipQueID", 0);
    FZOrder = Ini.ReadInteger(JobSection, "FZOrder", 0);
    FJobID = Ini.ReadInteger(JobSection, "FJobID", 0);
    // A job with no Copies key counts as one copy.
    Copies = Ini.ReadInteger(JobSection, "Copies", 1);
    QtyDone = Ini.ReadInteger(JobSection, "QtyDone", 0);
    if (!JobTextToDate(Ini.ReadString(JobSection, "Date", ""), Date))
        Date = JobDateNow();
    SrcFile = Ini.ReadString(JobSection, "SrcFile", "");
    JobName = Ini.ReadString(JobSection, "JobName", "");
    Preview = Ini.ReadString(JobSection, "Preview", "");
    CutGeo = Ini.ReadString(JobSection, "CutGeo", "");
    FullPrev = Ini.ReadString(JobSection, "FullPrev", "");
    JobText = Ini.ReadString(JobSection, "JobText", "");
    // These two defaults are the current field values, so whatever InitDefaults sets holds when
    // the key is absent.
    UseCropMarks = Ini.ReadBool(JobSection, "UseCropMarks", UseCropMarks);
    UseJobText = Ini.ReadBool(JobSection, "UseJobText", UseJobText);
    WeedBorder = Ini.ReadBool(JobSection, "WeedBorder", false);
    FullBounds = ReadBounds(Ini, "FullBounds", TBounds2D {});
    // Without its own keys the clip box equals the full box, and the job then reads as not
    // clipped.
    ClipBounds = ReadBounds(Ini, "ClipBounds", FullBounds);
    // IsClipped is never written; it is derived again on every load.
    IsClipped = ClipBounds != FullBounds;
    ScaleX = Ini.ReadSingle(SizeSection, "ScaleX", 1.0f);
    ScaleY = Ini.ReadSingle(SizeSection, "ScaleY", 1.0f);
    JobBleed = Ini.ReadSingle(SizeSection, "JobBleed", 0.0f);
    IsTiled = Ini.ReadBool(TilesSection, "IsTiled", false);
    TileNo = Ini.ReadInteger(TilesSection, "TileNo", 0);
    TileColNo = Ini.ReadInteger(TilesSection, "TileColNo", 0);
    TileRowNo = Ini.ReadInteger(TilesSection, "TileRowNo", 0);
    UseTileNums = Ini.ReadBool(TilesSection, "UseTileNums", false);
    ReadRGBCorrection(Ini, RGBCorrection);
    ReadSpotFlags(Ini, SpotFlags);
    // The curve lives in the colour section, beside the keys that ReadRGBCorrection handles.
    ContrastCrv = Ini.ReadString("RGBCorrection", "ContrastCrv", "");
    IsContourCut = Ini.ReadBool(ContourSection, "IsContourCut", false);
    XCount = Ini.ReadInteger(ContourSection, "XCount", 1);
    YCount = Ini.ReadInteger(ContourSection, "YCount", 1);
    Padding = Ini.ReadSingle(ContourSection, "Padding", 0.0f);
    GapX = Ini.ReadSingle(ContourSection, "GapX", 0.0f);
    GapY = Ini.ReadSingle(ContourSection, "GapY", 0.0f);
    WBGap = Ini.ReadSingle(ContourSection, "WBGap", 0.0f);
    RegMrk = Ini.ReadString(ContourSection, "RegMrk", "");
    CutJID = Ini.ReadInteger(ContourSection, "CutJID", 0);
    IsRawCmykData = Ini.ReadBool("RawCmyk", "IsRawCmykData", false);
}

void TRipfileData::ComputeScaledClipBounds()
{
    // A scale of zero would collapse the job; the field keeps the 1 it is given.
    if (IsAlmostZero(ScaleX))
        ScaleX = 1.0f;
    if (IsAlmostZero(ScaleY))
        ScaleY = 1.0f;
    // With a clip box of 0,0,100,50, ScaleX 2 and ScaleY 0, ScaleY becomes 1 and the result is
    // 0,0,200,50.
    ScaledClipBounds = { ClipBounds.MinX * ScaleX, ClipBounds.MinY * ScaleY, ClipBounds.MaxX * ScaleX,
        ClipBounds.MaxY * ScaleY };
}

bool TRipfileData::SaveToFile(const std::string& Path)
{
    // Path becomes the job's file even when the write later throws.
    FileName = Path;
    TNeutralFloatScope Neutral;
    TkxInifile Ini(Path);
    WriteKeys(Ini);
    WriteExtra(Ini);
    // A job that could not be written stays changed, so a later save tries again.
    if (!Ini.UpdateFile())
        throw std::runtime_error("Cannot write the job file " + Path);
    // Reached only after UpdateFile succeeds, so the return value is always true and failures
    // arrive as the exception.
    Changed = false;
    return true;
}

void TRipfileData::WriteKeys(TkxInifile& Ini) const
{
    Ini.WriteInteger(JobSection, "RipQueID", RipQueID);
    Ini.WriteInteger(JobSection, "FZOrder", FZOrder);
    Ini.WriteInteger(JobSection, "FJobID", FJobID);
    Ini.WriteInteger(JobSection, "Copies", Copies);
    Ini.WriteInteger(JobSection, "QtyDone", QtyDone);
    // Written as text through JobDateToText, so an out-of-range date is stored as the origin.
    Ini.WriteString(JobSection, "Date", JobDateToText(Date));
    Ini.WriteString(JobSection, "SrcFile", SrcFile);
    Ini.WriteString(JobSection, "JobName", JobName);
    Ini.WriteString(JobSection, "Preview", Preview);
    Ini.WriteString(JobSection, "CutGeo", CutGeo);
    Ini.WriteString(JobSection, "FullPrev", FullPrev);
    Ini.WriteString(JobSection, "JobText", JobText);
    Ini.WriteBool(JobSection, "UseCropMarks", UseCropMarks);
    Ini.WriteBool(JobSection, "UseJobText", UseJobText);
    Ini.WriteBool(JobSection, "WeedBorder", WeedBorder);
    WriteBounds(Ini, "FullBounds", FullBounds);
    WriteBounds(Ini, "ClipBounds", ClipBounds);
    Ini.WriteFloat(SizeSection, "ScaleX", ScaleX);
    Ini.WriteFloat(SizeSection, "ScaleY", ScaleY);
    Ini.WriteFloat(SizeSection, "JobBleed", JobBleed);
    Ini.WriteBool(TilesSection, "IsTiled", IsTiled);
    Ini.WriteInteger(TilesSection, "TileNo", TileNo);
    Ini.WriteInteger(TilesSection, "TileColNo", TileColNo);
    Ini.WriteInteger(TilesSection, "TileRowNo", TileRowNo);
    Ini.WriteBool(TilesSection, "UseTileNums", UseTileNums);
    WriteRGBCorrection(Ini, RGBCorrection);
    WriteSpotFlags(Ini, SpotFlags);
    Ini.WriteString("RGBCorrection", "ContrastCrv", ContrastCrv);
    Ini.WriteBool(ContourSection, "IsContourCut", IsContourCut);
    Ini.WriteInteger(ContourSection, "XCount", XCount);
    Ini.WriteInteger(ContourSection, "YCount", YCount);
    Ini.WriteFloat(ContourSection, "Padding", Padding);
    Ini.WriteFloat(ContourSection, "GapX", GapX);
    Ini.WriteFloat(ContourSection, "GapY", GapY);
    Ini.WriteFloat(ContourSection, "WBGap", WBGap);
    Ini.WriteString(ContourSection, "RegMrk", RegMrk);
    Ini.WriteInteger(ContourSection, "CutJID", CutJID);
    Ini.WriteBool("RawCmyk", "IsRawCmykData", IsRawCmykData);
}

std::string TRipfileData::ResolvePath(const std::string& Name) const
{
    // An empty stored name never resolves, even when a file of that name exists beside the job.
    if (Name.empty())
        return {};
    // A stored name that exists as given wins over any file beside the job.
    if (plat::FileExists(Name))
        return Name;
    // An unsaved copy made by Assign has no folder to search.
    if (FileName.empty())
        return {};
    // A job's files lie beside its job file: whatever folders a stored name holds,
    // only its bare name is looked for there.
    std::string Beside = plat::ExtractFilePath(FileName) + plat::ExtractFileName(Name);
    return plat::FileExists(Beside) ? Beside : std::string();
}

void TRipfileData::SetPreview(TJobPreview* Preview)
{
    // Passing the preview already held keeps its one reference instead of releasing it and then
    // keeping a dangling pointer.
    if (Preview != JobPreview)
        Release(JobPreview);
    JobPreview = Preview;
}

float TRipfileData::GetWidth() const
{
    const TBounds2D B = GetBounds();
    // Measured from GetBounds, so the print marks count towards the width and height.
    return B.MaxX - B.MinX;
}

float TRipfileData::GetHeight() const
{
    const TBounds2D B = GetBounds();
    return B.MaxY - B.MinY;
}

TGPPointF TRipfileData::GetSize() const
{
    return { GetWidth(), GetHeight() };
}

bool TRipfileData::FailLoad(std::string Text)
{
    // Returns false so that callers can end with return FailLoad(...).
    FLoadError = std::move(Text);
    return false;
}

std::string TRipfileData::MissingArtworkText() const
{
    return "The artwork file \"" + SrcFile + "\" of the job cannot be found.";
}

bool TRipfileData::LoadSrcDoc()
{
    // Cleared first, so LoadError is empty after any success, including one where the document was
    // already held.
    FLoadError.clear();
    if (SrcDoc)
        return true;
    const std::string Path = ResolvePath(SrcFile);
    if (Path.empty())
        return FailLoad(MissingArtworkText());
    // Only the extension is checked here; what the file really holds is left to the reader.
    if (!plat::SameText(plat::ExtractFileExt(Path), ".cmf"))
        return FailLoad("The artwork file \"" + Path + "\" is not a cmf document.");
    try {
        plat::TFileStream Stream(Path, plat::TFileMode::OpenRead);
        TcmfWriter Reader;
        TRef<TcmfFile> Document = Reader.ReadDocument(Stream);
        // The reader's own error text is appended to the message.
        if (!Document)
            return FailLoad("The artwork file \"" + Path + "\" cannot be read. " + Reader.ErrorText());
        // The stream's size is recorded on the document before it is shared.
        Document->SourceFileSize = Stream.Size();
        SrcDoc = Document;
    } catch (const plat::EStreamError& Error) {
        // Only stream errors become a load error; any other exception passes to the caller, and
        // SrcDoc stays empty.
        return FailLoad(Error.what());
    }
    return true;
}

void TRipfileData::UnloadSrcDoc()
{
    SrcDoc.Reset();
}

void TRipfileData::SetSrcDoc(TcmfFile* Document)
{
    // The same pointer is ignored, so the reference already adopted is not taken over a second
    // time.
    if (Document != SrcDoc.get())
        SrcDoc = TRef<TcmfFile>::Adopt(Document);
}

bool TRipfileData::LoadCutGeo()
{
    FLoadError.clear();
    if (CutGeometry)
        return true;
    const std::string Path = ResolvePath(CutGeo);
    // The stored name is reported here, because no path was found.
    if (Path.empty())
        return FailLoad("The cut contour file \"" + CutGeo + "\" of the job cannot be found.");
    std::vector<std::unique_ptr<TGeoCurve>> Curves;
    try {
        plat::TFileStream Stream(Path, plat::TFileMode::OpenRead);
        Curves = ReadCurveList(Stream);
    } catch (const plat::EStreamError& Error) {
        return FailLoad(Error.what());
    }
    if (Curves.empty())
        return FailLoad("The cut contour file \"" + Path + "\" holds no contour that can be read.");
    TRef<TCompoundGeo> Geometry = MakeRef<TCompoundGeo>();
    // Each curve moves into the compound; the emptied list is dropped at the end.
    for (auto& Curve : Curves)
        Geometry->Add(std::move(Curve));
    CutGeometry = Geometry;
    return true;
}

void TRipfileData::SetCutGeo(TCompoundGeo* Geometry)
{
    if (Geometry != CutGeometry.get())
        CutGeometry = TRef<TCompoundGeo>::Adopt(Geometry);
}

void TRipfileData::BuildPrintMarks()
{
    // Runs once: even an empty marks object counts, so changed settings take effect only after
    // PrintMarks is reset.
    if (PrintMarks)
        return;
    PrintMarks = MakeRef<TPrintMarks>();
    if (UseCropMarks) {
        // Crop marks sit on the trimmed edge, the clip bounds inflated by minus the bleed, while
        // both text marks use the full clip bounds.
        const TBounds2D Trim = JobBleed != 0.0f ? Bounds2DInflate(ScaledClipBounds, -JobBleed) : ScaledClipBounds;
        PrintMarks->AddCropMarks(Trim);
    }
    if (IsTiled && UseTileNums) {
        PrintMarks->AddTextMark(
            ScaledClipBounds, plat::Format("Tile: %d. [%d x %d]", { TileNo, TileColNo, TileRowNo }), true);
    }
    if (UseJobText)
        PrintMarks->AddTextMark(ScaledClipBounds, JobTextToPrint(), false);
}

std::string TRipfileData::JobTextToPrint() const
{
    // Job text that has been entered is printed as it is; otherwise the job name and its date in
    // the user's short date and long time form are printed.
    if (!JobText.empty())
        return JobText;
    const QLocale User = QLocale::system();
    const QDateTime Time = FromJobDate(Date);
    const QString When =
        User.toString(Time.date(), QLocale::ShortFormat) + ' ' + User.toString(Time.time(), QLocale::LongFormat);
    return JobName + ", " + When.toStdString();
}
