/*
 * Writes and reads the Marq job file. FromSlab fills a TMarqJobFile from slab values. SaveToLines
 * lays out the [PARAMS] lines, the mark frame line and the plot lines, and SaveToText and
 * SaveToFile add CR LF after each line and write the result. The plot helpers turn millimetre
 * points into 1/40 mm plot lines. Reading goes the other way: ReadMarqJobFileBytes bounds the
 * size, LoadFromText checks that the text ends with a line end, SplitSections collects the two
 * sections, and ReadParams validates the values through TParamReader into a scratch object that
 * replaces this one only on success.
 */
#include "MarqJobFile.h"

#include "FileText.h"
#include "FormatInvariant.h"
#include "NeutralFloat.h"
#include "NumberText.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

// Headers match only in exact case; SplitSections rejects a header written in any other case
// instead of taking it as a data line.
constexpr std::string_view ParamsHeader = "[PARAMS]";
constexpr std::string_view PlotHeader = "[PLTDATA]";
// Added to the mark box width once for PW, and once more with double marks; it is also the value
// of the written shift.
constexpr float MarkColumnHalf = 3.75f; // half the width of a mark column

// Neutral decimal text of the value widened to double, so 3.75 is written with a '.' in any
// locale.
std::string FloatText(float Value)
{
    return NeutralFloatToStr(static_cast<double>(Value));
}

// Text values go on one line each: a line break inside one would start new keys.
std::string OneLine(std::string Text)
{
    for (char& C : Text)
        if (C == '\r' || C == '\n')
            C = ' ';
    return Text;
}

// Writes four lines in the order Name_MinX, Name_MinY, Name_MaxX, Name_MaxY, such as
// MarkBoundsMM_MinX=0. TParamReader::Bounds reads the same four keys.
void AddBoundsLines(std::vector<std::string>& Lines, std::string_view Name, const TBounds2D& B)
{
    const std::string Prefix(Name);
    Lines.push_back(Prefix + "_MinX=" + FloatText(B.MinX));
    Lines.push_back(Prefix + "_MinY=" + FloatText(B.MinY));
    Lines.push_back(Prefix + "_MaxX=" + FloatText(B.MaxX));
    Lines.push_back(Prefix + "_MaxY=" + FloatText(B.MaxY));
}

// The two sections of a file as read.
struct TSections {
    // The non-empty lines after each header, in file order, without the headers themselves.
    std::vector<std::string> Params;
    std::vector<std::string> Plot;
};

bool SplitSections(std::string_view Text, TSections& Sections, std::string& Error)
{
    // Stays null until the first header, so lines before any header are dropped. A header that
    // appears again resumes its section and appends to the lines already there.
    std::vector<std::string>* Current = nullptr;
    for (std::string& Line : plat::SplitLines(Text)) {
        if (Line.empty())
            continue;
        if (Line == ParamsHeader) {
            Current = &Sections.Params;
            continue;
        }
        if (Line == PlotHeader) {
            Current = &Sections.Plot;
            continue;
        }
        // A header in the wrong case, such as "[params]", fails the whole file rather than being
        // read as a data line of the current section.
        if (plat::SameText(Line, ParamsHeader) || plat::SameText(Line, PlotHeader)) {
            Error = "section names must be upper case: " + Line;
            return false;
        }
        if (Current)
            Current->push_back(std::move(Line));
    }
    // Both sections must hold at least one line. LoadFromText relies on Plot being non-empty when
    // it inspects its first line.
    if (Sections.Params.empty()) {
        Error = "the [PARAMS] section is missing or empty";
        return false;
    }
    if (Sections.Plot.empty()) {
        Error = "the [PLTDATA] section is missing or empty; the file may be truncated";
        return false;
    }
    return true;
}

// The parameter lines with their values looked up as the controller's parameter list
// does: the first line whose name (the text before the first '=') matches regardless
// of case.
class TParamReader {
public:
    // Keeps a reference to the lines, not a copy, so the vector must outlive the reader.
    explicit TParamReader(const std::vector<std::string>& Lines)
        : Lines_(Lines)
    {
    }

    // The value of a key that is present with a non-empty value.
    std::optional<std::string_view> Value(std::string_view Key) const
    {
        // A line without '=' is skipped. Only the first line with a matching name counts: with
        // "pw=" before "PW=5", the empty value makes the key count as missing and the later line
        // is never reached.
        for (const std::string& Line : Lines_) {
            const size_t Equals = Line.find('=');
            if (Equals == std::string::npos || !plat::SameText(std::string_view(Line).substr(0, Equals), Key))
                continue;
            const std::string_view V = std::string_view(Line).substr(Equals + 1);
            if (V.empty())
                return std::nullopt;
            return V;
        }
        return std::nullopt;
    }

    // Gives empty text both for a missing key and for an empty value.
    std::string Text(std::string_view Key) const { return std::string(Value(Key).value_or("")); }

    // A present value must be a finite number within the size limit (and above 0 when
    // Positive); a missing one leaves Target unchanged.
    bool Number(std::string_view Key, float& Target, std::string& Error, bool Positive = false) const
    {
        // A missing key is a success that leaves Target untouched, so the caller's default stays.
        const auto V = Value(Key);
        if (!V)
            return true;
        float Read = 0;
        // A value that parses to NaN or infinity is rejected here as not a number.
        if (!NeutralTryStrToFloat(*V, Read) || !std::isfinite(Read)) {
            Error = std::string(Key) + " is not a number: " + std::string(*V);
            return false;
        }
        // With a limit of 100000, "-100001" is out of range. With Positive set, "0" and "-3" are
        // out of range too.
        if (std::fabs(Read) > MarqMaxSizeMM || (Positive && !(Read > 0))) {
            Error = std::string(Key) + " is out of range: " + std::string(*V);
            return false;
        }
        Target = Read;
        return true;
    }

    // The whole-number counterpart of Number: a missing key keeps Target, and text that
    // TryStrToInt rejects sets Error.
    bool Integer(std::string_view Key, int32_t& Target, std::string& Error) const
    {
        const auto V = Value(Key);
        if (!V || plat::TryStrToInt(*V, Target))
            return true;
        Error = std::string(Key) + " is not a whole number: " + std::string(*V);
        return false;
    }

    bool Bounds(std::string_view Name, TBounds2D& Target, std::string& Error) const
    {
        const std::string Prefix(Name);
        // Stops at the first bad corner, so the corners read before it are already written to
        // Target. A missing corner keeps its previous value.
        return Number(Prefix + "_MinX", Target.MinX, Error) && Number(Prefix + "_MinY", Target.MinY, Error)
            && Number(Prefix + "_MaxX", Target.MaxX, Error) && Number(Prefix + "_MaxY", Target.MaxY, Error);
    }

private:
    const std::vector<std::string>& Lines_;
};

// A key that is present with an empty value counts as missing, because Value returns nothing for
// it. Only presence is checked here; ReadParams parses the values.
bool CheckRequired(const TParamReader& Params, std::span<const std::string_view> Keys, std::string& Error)
{
    for (std::string_view Key : Keys) {
        if (!Params.Value(Key)) {
            Error = "the key " + std::string(Key) + " is missing";
            return false;
        }
    }
    return true;
}

bool ReadParams(
    const TParamReader& Params, std::span<const std::string_view> RequiredKeys, TMarqJobFile& Job, std::string& Error)
{
    // Required keys are checked before any value is parsed, so a missing key is reported even when
    // other values are also bad.
    if (!CheckRequired(Params, RequiredKeys, Error))
        return false;
    // YMC and XMC are read only so that a malformed value fails the file; their values are then
    // dropped.
    float YMC = 0;
    float XMC = 0;
    // Each Number call fills its Job field in order, and the chain stops at the first failure. PW
    // and PH must be above zero when present. Missing keys keep the TMarqJobFile defaults.
    if (!Params.Number("PW", Job.PW, Error, true) || !Params.Number("PH", Job.PH, Error, true)
        || !Params.Number("BC", Job.BC, Error) || !Params.Number("OC", Job.OC, Error)
        || !Params.Number("EW", Job.EW, Error) || !Params.Number("EH", Job.EH, Error)
        || !Params.Number("PLT_SHIFT_X", Job.PlotShiftX, Error) || !Params.Number("PLT_SHIFT_Y", Job.PlotShiftY, Error)
        || !Params.Number("YMC", YMC, Error) || !Params.Number("XMC", XMC, Error)
        || !Params.Integer("JID", Job.JobID, Error))
        return false;
    // A blade offset beyond what the job window allows sends the knife off the media.
    if (Job.BC < 0 || Job.BC > MarqMaxBladeOffsetMM) {
        // The message quotes the value as it is written in the file.
        Error = "BC is out of range: " + Params.Text("BC");
        return false;
    }
    // Bounds that the file leaves out default to the page.
    Job.MarkBoundsMM = Job.FullBoundsMM = { 0, 0, Job.PW, Job.PH };
    // Each corner is read on its own. With PW 200, PH 300 and only MarkBoundsMM_MaxX=150 given,
    // the mark box becomes {0, 0, 150, 300}.
    if (!Params.Bounds("MarkBoundsMM", Job.MarkBoundsMM, Error)
        || !Params.Bounds("FullBoundsMM", Job.FullBoundsMM, Error))
        return false;
    // Text keys are optional; each becomes empty text when missing or empty.
    Job.JobName = Params.Text("JN");
    Job.MarkCmd = Params.Text("MARKCMD");
    Job.PrevFilename = Params.Text("PREVFN");
    Job.PrnFilename = Params.Text("PRNFN");
    // Double marks follow from the presence of a non-empty PLT_SHIFT_X, whatever its value. This
    // matches the writer, which writes the shift lines only with double marks.
    Job.DoubleMarks = Params.Value("PLT_SHIFT_X").has_value();
    return true;
}

// Millimetres in 1/40 mm, not yet rounded. Throws std::out_of_range for a value that
// is not finite or whose plot number does not fit 32 bits.
double PlotUnitsOf(float MM)
{
    // Computed in double from the float's value; 10 mm gives 400 units and 1.25 mm gives 50.
    const double Units = 40.0 * static_cast<double>(MM);
    const double Rounded = std::round(Units); // halves away from zero, as the text has them
    // The range test uses the rounded value. NaN and infinity are caught by the isfinite test,
    // because comparisons with NaN are false.
    if (!std::isfinite(Units) || Rounded < INT32_MIN || Rounded > INT32_MAX)
        throw std::out_of_range("plot coordinate out of range");
    // Returned unrounded: MarqPlotUnits rounds it itself, and the plot formats print it with %.0f.
    return Units;
}

// A plot line of one point, the feed coordinate first.
std::string PlotLine(std::string_view Format, const TGPPointF& P)
{
    // Y goes first: the point {X 10, Y 2.5} with the pen-up format gives "PU;PA100,400;".
    return FormatInvariant(Format, { PlotUnitsOf(P.Y), PlotUnitsOf(P.X) });
}

} // namespace

std::string MarqJobFileName(int32_t SlabNumber)
{
    // %.4d pads to at least four digits: slab 7 gives PackedJob_0007.MarqData, and slab 12345
    // keeps all five digits.
    return plat::Format("PackedJob_%.4d.MarqData", { SlabNumber });
}

int32_t MarqPlotUnits(float MM)
{
    // Applies the same range check as the plot lines; 1.25 mm gives 50.
    return static_cast<int32_t>(std::round(PlotUnitsOf(MM)));
}

std::string MarqPenUpLine(const TGPPointF& P)
{
    return PlotLine("PU;PA%.0f,%.0f;", P);
}

std::string MarqPenDownLine(const TGPPointF& P)
{
    return PlotLine("PD%.0f,%.0f;", P);
}

std::vector<std::string> MarqPlotLinesOf(const std::vector<std::vector<TGPPointF>>& Polylines)
{
    std::vector<std::string> Lines;
    // With no polylines there are no lines at all, not even the start stroke.
    if (Polylines.empty())
        return Lines;
    // The start stroke is a move to the origin followed by a cut 1 mm along the feed, written as
    // "PU;PA0,0;" and "PD40,0;".
    Lines.push_back(MarqPenUpLine({ 0, 0 }));
    Lines.push_back(MarqPenDownLine({ 0, 1 }));
    // Each polyline's first point is a pen-up move and its other points are pen-down cuts. A
    // one-point polyline gives only a move, and an empty one gives nothing.
    for (const auto& Points : Polylines)
        for (size_t I = 0; I < Points.size(); ++I)
            Lines.push_back(I == 0 ? MarqPenUpLine(Points[I]) : MarqPenDownLine(Points[I]));
    return Lines;
}

TMarqJobFile TMarqJobFile::FromSlab(int32_t SlabNumber, const TBounds2D& MarkBoundsMM, const TBounds2D& FullBoundsMM,
    bool DoubleMarks, std::string MarkCmd, std::string PrevFilename, std::string PrnFilename,
    std::vector<std::string> PlotLines)
{
    // Only the fields taken from the slab are set. BC, OC, EW, EH and PlotShiftY stay 0, and
    // JobName and ParamLines stay empty.
    TMarqJobFile Job;
    Job.JobID = SlabNumber;
    // For a mark box 200 mm wide, PW is 203.75, or 207.5 with double marks.
    Job.PW = Bounds2DWidth(MarkBoundsMM) + MarkColumnHalf;
    if (DoubleMarks)
        Job.PW += MarkColumnHalf;
    Job.PH = Bounds2DHeight(MarkBoundsMM);
    Job.DoubleMarks = DoubleMarks;
    if (DoubleMarks)
        Job.PlotShiftX = MarkColumnHalf;
    Job.MarkBoundsMM = MarkBoundsMM;
    Job.FullBoundsMM = FullBoundsMM;
    Job.MarkCmd = std::move(MarkCmd);
    Job.PrevFilename = std::move(PrevFilename);
    Job.PrnFilename = std::move(PrnFilename);
    Job.PlotLines = std::move(PlotLines);
    return Job;
}

std::vector<std::string> TMarqJobFile::SaveToLines(TBoundsLines Bounds) const
{
    // Held for the whole layout so that every FloatText and FormatInvariant call writes '.'
    // decimals.
    TNeutralFloatScope Neutral;
    const std::string Number = plat::IntToStr(JobID);
    // BC, OC, EW and EH are written as fixed values, not taken from the fields. The empty string
    // gives a blank line, which the reader skips. Each text value is flattened to one line.
    std::vector<std::string> Lines = { std::string(ParamsHeader), "JN=JOB " + Number, "PW=" + FloatText(PW),
        "PH=" + FloatText(PH), "JID=" + Number, "BC=0", "OC=2", "EW=0", "EH=0", "", "MARKCMD=" + OneLine(MarkCmd),
        "PREVFN=" + OneLine(PrevFilename), "PRNFN=" + OneLine(PrnFilename) };
    // MarkBoxMinimum writes only the two minimum lines: there are no shift lines and no bounds
    // blocks, so a reader would default both bounds to the page.
    if (Bounds == TBoundsLines::MarkBoxMinimum) {
        Lines.push_back("MARKB_MINX=" + FloatText(MarkBoundsMM.MinX));
        Lines.push_back("MARKB_MINY=" + FloatText(MarkBoundsMM.MinY));
    } else {
        Lines.push_back("");
        if (DoubleMarks) {
            Lines.push_back("PLT_SHIFT_X=3.75");
            Lines.push_back("PLT_SHIFT_Y=0");
        }
        AddBoundsLines(Lines, "MarkBoundsMM", MarkBoundsMM);
        Lines.push_back("");
        AddBoundsLines(Lines, "FullBoundsMM", FullBoundsMM);
        Lines.push_back("");
    }
    Lines.push_back(std::string(PlotHeader));
    // The frame line puts PH before PW, feed first like the points: PH 300 and PW 203.75 give
    // "MK0,0,12000,8150;IN;". PlotUnitsOf throws here for a page size that has no plot number.
    Lines.push_back(FormatInvariant("MK0,0,%.f,%.0f;IN;", { PlotUnitsOf(PH), PlotUnitsOf(PW) }));
    // PlotLines follow unchanged. LoadFromText drops the frame line when reading, so reading a
    // file and writing it again keeps a single frame line.
    Lines.insert(Lines.end(), PlotLines.begin(), PlotLines.end());
    return Lines;
}

std::string TMarqJobFile::SaveToText() const
{
    std::string Text;
    // The last line gets its CR LF too. LoadFromText needs this, because it rejects text whose
    // final character is not a line end.
    for (const std::string& Line : SaveToLines())
        Text += Line + "\r\n";
    return Text;
}

bool TMarqJobFile::SaveToFile(const std::string& FileName) const
{
    std::string Text;
    try {
        // The text is built before anything is written, so a std::out_of_range from PW or PH
        // leaves the file on disk untouched.
        Text = SaveToText();
    } catch (const std::out_of_range&) {
        return false; // a page size without plot numbers: there is no file to write
    }
    return plat::WriteFileAtomically(FileName, Text);
}

bool TMarqJobFile::LoadFromText(
    std::string_view Text, std::string& Error, std::span<const std::string_view> RequiredKeys)
{
    // The cheap whole-text checks come before splitting: empty text first, then size, then a
    // missing final line end as the sign of a cut-off write.
    if (Text.empty()) {
        Error = "the file is empty";
        return false;
    }
    if (Text.size() > MarqMaxFileBytes) {
        Error = "the file is too large";
        return false;
    }
    if (Text.back() != '\n' && Text.back() != '\r') {
        Error = "the file is truncated: its last line has no line end";
        return false;
    }
    TSections Sections;
    if (!SplitSections(Text, Sections, Error))
        return false;
    // Parsing fills a scratch object, so every early return leaves *this as it was.
    TMarqJobFile Read;
    // The scope covers ReadParams, where the numbers are parsed.
    TNeutralFloatScope Neutral;
    if (!ReadParams(TParamReader(Sections.Params), RequiredKeys, Read, Error))
        return false;
    // Every non-empty [PARAMS] line is kept, including lines without '=' and duplicate keys.
    Read.ParamLines = std::move(Sections.Params);
    // The mark frame line is made again from PW and PH when the file is written.
    auto First = Sections.Plot.begin();
    // SplitSections guarantees at least one plot line, so First can be dereferenced. Only a first
    // line that starts with MK is dropped; an MK line further down stays.
    if (First->starts_with("MK"))
        ++First;
    Read.PlotLines.assign(std::make_move_iterator(First), std::make_move_iterator(Sections.Plot.end()));
    *this = std::move(Read);
    return true;
}

bool ReadMarqJobFileBytes(const std::string& FileName, std::string& Bytes, std::string& Error)
{
    std::error_code Failure;
    // The size is checked before reading, so an oversized file is never loaded. A missing path, or
    // one whose size cannot be obtained, is reported as unreadable.
    const auto Size = std::filesystem::file_size(FileName, Failure);
    if (Failure) {
        Error = "the file cannot be read: " + FileName;
        return false;
    }
    if (Size > MarqMaxFileBytes) {
        Error = "the file is too large";
        return false;
    }
    if (!plat::ReadWholeFile(FileName, Bytes)) {
        Error = "the file cannot be read: " + FileName;
        return false;
    }
    return true;
}

bool TMarqJobFile::LoadFromFile(
    const std::string& FileName, std::string& Error, std::span<const std::string_view> RequiredKeys)
{
    std::string Bytes;
    // LoadFromText checks the size again, which also covers text that does not come from a file.
    return ReadMarqJobFileBytes(FileName, Bytes, Error) && LoadFromText(Bytes, Error, RequiredKeys);
}
