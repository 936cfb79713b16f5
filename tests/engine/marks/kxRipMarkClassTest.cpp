/*
 * Checks how TPrintMarks turns a mark command string into marks inside a layout box, and checks
 * the marks' bounds, colours, errors and drawing. Build runs BuildFromCmdStr on a fresh list and
 * keeps the returned error strings. ShapesOf then reduces each mark to its bounds plus a
 * white-or-not flag, and ExpectShapes compares them with expected bars in order. Most texts use
 * Box, so the cursor starts at its top-left corner (10, 20), and y grows towards the bottom edge
 * at 320. Marks are appended in command order, which is why every expected list is ordered.
 */
#include "kxRipMarkClass.h"

#include "MatrixClass.h"
#include "VeskBarCodeClass.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The layout box of most cases: 100 x 300 mm at (10, 20).
constexpr TBounds2D Box { 10, 20, 110, 320 };

// Only the white flag of a colour is kept, so any two non-white colours compare equal here.
struct TShape {
    TBounds2D Bounds;
    bool White = false;
};

using TShapes = std::vector<TShape>;

// A bar as the mark language writes it: (x, y, w, h), normalised.
TShape Bar(float X, float Y, float W, float H, bool White = false)
{
    // Normalising lets negative sizes run left or up: Bar(10, 19, -10, 2) becomes (0, 19)-(10,
    // 21), which is what the leftward -10 HL case produces.
    return { Bounds2DNormalize({ X, Y, X + W, Y + H }), White };
}

TShapes ShapesOf(TPrintMarks& Marks)
{
    TShapes Shapes;
    for (int I = 0; I < Marks.Count(); ++I) {
        TPrintMark* Mark = Marks.GetMark(I);
        // A mark counts as white only when its colour matches MarkWhite as CMYK.
        Shapes.push_back({ Mark->GetBounds(), SameCmyk(Mark->Color(), MarkWhite) });
    }
    return Shapes;
}

TShapes BlackRects(const TBounds2DArray& Rects)
{
    TShapes Shapes;
    for (const TBounds2D& R : Rects)
        Shapes.push_back({ R, false });
    return Shapes;
}

void ExpectBounds(const TBounds2D& Actual, const TBounds2D& Expected, float Tol, const std::string& Name)
{
    EXPECT_NEAR(Actual.MinX, Expected.MinX, Tol) << Name;
    EXPECT_NEAR(Actual.MinY, Expected.MinY, Tol) << Name;
    EXPECT_NEAR(Actual.MaxX, Expected.MaxX, Tol) << Name;
    EXPECT_NEAR(Actual.MaxY, Expected.MaxY, Tol) << Name;
}

void ExpectShapes(const TShapes& Actual, const TShapes& Expected, const std::string& Name)
{
    // On a count mismatch, ASSERT_EQ returns from this helper only, so the indexed loop below
    // never reads past either list while the calling test goes on.
    ASSERT_EQ(Actual.size(), Expected.size()) << Name;
    for (size_t I = 0; I < Actual.size(); ++I) {
        // The 1e-4 tolerance only absorbs float rounding. Shapes are compared index by index, so
        // the order of the marks matters as much as where they lie.
        ExpectBounds(Actual[I].Bounds, Expected[I].Bounds, 1e-4f, Name + " shape " + std::to_string(I));
        EXPECT_EQ(Actual[I].White, Expected[I].White) << Name << " shape " << I;
    }
}

struct TBuilt {
    TRef<TPrintMarks> Marks;
    std::vector<std::string> Errors;
    TShapes Shapes;
};

TBuilt Build(std::string_view Text, const TBounds2D& Layout = Box)
{
    // Each call starts from an empty list, so marks from one text never mix into the next case.
    TBuilt Result { MakeRef<TPrintMarks>(), {}, {} };
    // Marks that were built stay in the list even when errors come back; the "skip one" check
    // shows a malformed command is skipped while later commands still run.
    Result.Errors = Result.Marks->BuildFromCmdStr(Layout, Text);
    Result.Shapes = ShapesOf(*Result.Marks);
    return Result;
}

TShapes Concat(std::initializer_list<TShapes> Lists)
{
    TShapes All;
    for (const TShapes& List : Lists)
        All.insert(All.end(), List.begin(), List.end());
    return All;
}

} // namespace

TEST(PrintMarks, CommandsAsShapes)
{
    struct TCase {
        const char* Text;
        TShapes Expected;
    };
    // Traced against Box: X and Y set the cursor absolutely and DX, DY move it, so 10 Y 5 DY 7 X 3
    // DX lands at (10, 15), and L T goes back to (10, 20). BW and BH are 100 and 300, R B is the
    // corner (110, 320) and XM YM the centre (60, 170). With 2 LW, HL centres a 2 mm bar on the
    // cursor line, y 169 to 171. 5 CIR bounds radius 5 around (10, 20). In DL, 0.8 and 0.6 are a
    // unit offset across the 3-4-5 direction.
    const std::vector<TCase> Cases = {
        { "", {} },
        { "<>", {} },
        { "< >[ QVM_RHS=2 ]", {} },
        { "<>[ QVM_RHS=2 ] 1 1 RE", { Bar(10, 20, 1, 1) } }, // no angle part: the whole text is the list
        { "10, 20, RE", { Bar(10, 20, 10, 20) } },
        { "-1 -1 re", { Bar(9, 19, 1, 1) } },
        { "BW X 1 1 RE", { Bar(100, 20, 1, 1) } },
        { "BH Y BW BH RE", { Bar(10, 300, 100, 300) } },
        { "R B FW 2 3 RE FB 1 1 RE", { Bar(110, 320, 2, 3, true), Bar(110, 320, 1, 1) } },
        { "XM YM 2 LW 10 HL", { Bar(60, 169, 10, 2) } },
        { "2 LW 10 VL -10 HL", { Bar(9, 20, 2, 10), Bar(10, 19, -10, 2) } },
        { "10 Y 5 DY 7 X 3 DX 1 1 RE L T 1 1 RE", { Bar(10, 15, 1, 1), Bar(10, 20, 1, 1) } },
        { "5 CIR", { Bar(5, 15, 10, 10) } },
        { "FW 5 CIRL", { Bar(5, 15, 10, 10, true) } },
        // A band LW wide on either side of the line from (10, 20) to (13, 24).
        { "3 4 DL", { { { 9.2f, 19.4f, 13.8f, 24.6f }, false } } },
        { "TL 100 SUMMA_Y", { Bar(10, 20, 3, 3), Bar(10, 120, 3, 3), Bar(10, 220, 3, 3), Bar(10, 320, 3, 3) } },
        { "5 SUMMA_Y", {} },
        { "VESK_LABEL", { Bar(4, 20, 5, 5, true), Bar(4, 20.025f, 5, 4), Bar(111, 324, 1, 1) } },
        { "VESK_MINI",
            { Bar(10, -20, 1, 1), Bar(10, -5.5f, 25, 1), Bar(85, -5.5f, 25, 1), Bar(10, 344.5f, 25, 1),
                Bar(85, 344.5f, 25, 1), Bar(9.5f, -5, 1, 24), Bar(109.5f, -5, 1, 24), Bar(9.5f, 321, 1, 24),
                Bar(109.5f, 321, 1, 24) } },
        { "VESK_MARKS", {} },
        { "<VESK_MARKS>[C30=40 EW=30 EH=25 MCX=1 MCY=1 E30=10 M40=5 M25=3]",
            { Bar(15, 19.5f, 35, 1), Bar(70, 19.5f, 35, 1), Bar(15, 319.5f, 35, 1), Bar(70, 319.5f, 35, 1),
                Bar(9.5f, 25, 1, 35), Bar(9.5f, 280, 1, 35), Bar(109.5f, 25, 1, 35), Bar(109.5f, 280, 1, 35),
                Bar(35, 19.5f, 10, 1), Bar(75, 19.5f, 10, 1), Bar(35, 319.5f, 10, 1), Bar(75, 319.5f, 10, 1),
                Bar(9.5f, 40, 1, 10), Bar(9.5f, 290, 1, 10), Bar(109.5f, 40, 1, 10), Bar(109.5f, 290, 1, 10),
                Bar(9.5f, 165, 1, 10), Bar(109.5f, 165, 1, 10), Bar(10, 169.5f, 3, 1), Bar(107, 169.5f, 3, 1),
                Bar(55, 19.5f, 10, 1), Bar(55, 319.5f, 10, 1), Bar(59.5f, 20, 1, 3), Bar(59.5f, 317, 1, 3) } },
        // Edge bars outside their ranges and counts above 254 are dropped.
        { "<VESK_MARKS>[C30=100.5 EW=81 EH=19 MCX=255 MCY=300]", {} },
        { "<VESK_LABEL_EX>[QVM_SEP=10]", {} },
        { "<VESK_LABEL_EX>[QVM_W=101 QVM_MARKVALUES=0]", {} },
        { "<VESK_BARCODE VESK_VBARCODE>[BCD=-1]", {} },
    };
    // Every case must also report no errors, including the VESK texts that add nothing. As one
    // trace, TL 100 SUMMA_Y steps 3 mm squares 100 mm apart from y 20 down to the bottom edge 320
    // inclusive, which gives four squares.
    for (const TCase& Case : Cases) {
        const TBuilt Built = Build(Case.Text);
        ExpectShapes(Built.Shapes, Case.Expected, Case.Text);
        EXPECT_TRUE(Built.Errors.empty()) << Case.Text << ": " << (Built.Errors.empty() ? "" : Built.Errors[0]);
    }
}

TEST(PrintMarks, MalformedCommandsAreNamedAndSkipped)
{
    struct TCase {
        const char* Text;
        std::vector<std::string> Errors;
    };
    // Operands come before their command, and each error names the command and then either a
    // missing operand or the quoted token it tried to read. A command word can end up as the next
    // command's operand: in Y DY, Y finds nothing, and DY then takes "Y". TL needs no operand. In
    // parameters a comma decimal like 7,5 is refused, while QVM_MARKVALUES is split on commas, so
    // only the abc entry is reported.
    const std::vector<TCase> Cases = {
        { "RE", { "RE: operand missing" } },
        { "5 RE", { "RE: operand missing" } },
        { "1X 2 RE", { "RE: operand \"1X\" is not a number" } },
        { "2 1X RE", { "RE: operand \"1X\" is not a number" } },
        { "T X", { "X: operand \"T\" is not a number" } },
        { "Y DY", { "Y: operand missing", "DY: operand \"Y\" is not a number" } },
        { "INF LW NAN HL 1E HL",
            { "LW: operand \"INF\" is not a number", "HL: operand \"NAN\" is not a number",
                "HL: operand \"1E\" is not a number" } },
        { "0X10 CIR CIRL", { "CIR: operand \"0X10\" is not a number", "CIRL: operand \"CIR\" is not a number" } },
        { "FONTSIZE A SUMMA_Y 1 B DL",
            { "FONTSIZE: operand missing", "SUMMA_Y: operand \"A\" is not a number",
                "DL: operand \"B\" is not a number" } },
        { "TL", {} },
        { "<VESK_LABEL_EX>[QVM_W=7,5 QVM_RHS=right QVM_MARKVALUES=0,abc]",
            { "VESK_LABEL_EX: parameter QVM_W \"7,5\" is not a number",
                "VESK_LABEL_EX: parameter QVM_RHS \"right\" is not an integer",
                "VESK_LABEL_EX: position \"abc\" is not a number" } },
        { "<VESK_BARCODE>[BCD=7x]", { "VESK_BARCODE: parameter BCD \"7x\" is not an integer" } },
        { "<VESK_VBARCODE>[BCD=1 NOCD=1.0]", { "VESK_VBARCODE: parameter NOCD \"1.0\" is not an integer" } },
        { "<VESK_MARKS>[MCX=two M25=]",
            { "VESK_MARKS: parameter MCX \"two\" is not an integer",
                "VESK_MARKS: parameter M25 \"\" is not a number" } },
    };
    for (const TCase& Case : Cases) {
        const TBuilt Built = Build(Case.Text);
        // Errors are compared as whole ordered lists, so an extra message or a changed wording
        // fails the case.
        EXPECT_EQ(Built.Errors, Case.Errors) << Case.Text;
    }
    // Only the commands that could not be read are skipped.
    ExpectShapes(Build("1X 2 RE 3 4 RE").Shapes, { Bar(10, 20, 3, 4) }, "skip one");
}

TEST(PrintMarks, InvalidLayoutBoxAddsNothing)
{
    // A zero width, a bottom above the top and the empty bounds each make the whole text add
    // nothing, the RE and VESK_MINI alike.
    for (const TBounds2D& Layout : { TBounds2D { 10, 20, 10, 320 }, TBounds2D { 10, 20, 110, 19 }, EmptyBounds2D }) {
        const TBuilt Built = Build("10 20 RE VESK_MINI", Layout);
        EXPECT_TRUE(Built.Shapes.empty());
        // The refused box is still stored exactly as given (tolerance 0).
        ExpectBounds(Built.Marks->LayoutBounds(), Layout, 0, "layout kept");
    }
}

TEST(PrintMarks, MarkColumnFromPositionList)
{
    // Empty QVM_MARKVALUES entries are skipped, so the positions 0, 100 and 250 give marks centred
    // at 20, 120 and 270, which is the box top plus each value.
    const TBuilt Built = Build("<T R VESK_LABEL_EX>[ QVM_MARKVALUES=0,,100.00,,250.00 QVM_H=14.4 ]");
    // Ref is the mark's centre. Two 7.5 mm bars lie 7.2 mm (half of QVM_H) above and below it,
    // each 1 mm thick and so offset by 0.5. Two 14.4 mm uprights at x 2 and 9.5 join them.
    const auto Mark = [](float Ref) {
        return TShapes { Bar(2.5f, Ref - 7.2f - 0.5f, 7.5f, 1), Bar(2.5f, Ref + 7.2f - 0.5f, 7.5f, 1),
            Bar(2, Ref - 7.2f, 1, 14.4f), Bar(9.5f, Ref - 7.2f, 1, 14.4f) };
    };
    const auto Number = [](int N, float Ref) {
        TBounds2DArray Rects;
        // Each number starts 5 mm below the frame's lower edge, at Ref + 14.4 + 5, with x at 4.75.
        AddNumberGlyphRects(N, Rects, 4.75f, Ref + 14.4f + 5);
        return BlackRects(Rects);
    };
    // Only the first two marks get numbers; the last mark is followed by a white 1 mm square at
    // (2.5, 281.2) instead.
    ExpectShapes(Built.Shapes,
        Concat({ Mark(20), Number(1, 20), Mark(120), Number(2, 120), Mark(270), { Bar(2.5f, 281.2f, 1, 1, true) } }),
        "left column");
    EXPECT_TRUE(Built.Errors.empty());
}

TEST(PrintMarks, MarkColumnByPitchOnTheRightWithCopies)
{
    // Here each mark has a right-hand part, mirrored through negative widths, and a left-hand
    // part. The two marks come out 200 mm apart, with tops at 22 and 222, and QVM_NUMS=0 leaves
    // the numbers out.
    const TBuilt Built = Build("<VESK_LABEL_EX>[ QVM_RHS=2 QVM_GX=1 QVM_GY=2 QVM_NUMS=0 ]");
    // Top is the frame's upper edge here, not its centre: the horizontal bars sit at Top and Top +
    // 14.4.
    const auto Mark = [](float Top) {
        return TShapes { Bar(118.5f, Top - 0.5f, -7.5f, 1), Bar(118.5f, Top + 14.4f - 0.5f, -7.5f, 1),
            Bar(119, Top, -1, 14.4f), Bar(111.5f, Top, -1, 14.4f), Bar(1.5f, Top - 0.5f, 7.5f, 1),
            Bar(1.5f, Top + 14.4f - 0.5f, 7.5f, 1), Bar(1, Top, 1, 14.4f), Bar(8.5f, Top, 1, 14.4f) };
    };
    ExpectShapes(Built.Shapes, Concat({ Mark(22), Mark(222) }), "right column with copies");

    // Flat marks are single bars; numbers follow each mark when the pitch draws them.
    const TBuilt Flat = Build("<VESK_LABEL_EX>[ QVM_RHS=1 QVM_H=1 QVM_SEP=150 ]");
    // QVM_SEP=150 puts the flat 1 mm bars 150 mm apart, centred on 20 and 170. Each number starts
    // 6 mm below its bar, at 26 and 176, with x at 112.25.
    TBounds2DArray One, Two;
    AddNumberGlyphRects(1, One, 112.25f, 26);
    AddNumberGlyphRects(2, Two, 112.25f, 176);
    ExpectShapes(Flat.Shapes,
        Concat(
            { { Bar(117.5f, 19.5f, -7.5f, 1) }, BlackRects(One), { Bar(117.5f, 169.5f, -7.5f, 1) }, BlackRects(Two) }),
        "flat marks");
}

TEST(PrintMarks, LoopsFromFilesAreCapped)
{
    // -1E30 Y puts the cursor so far up that 6 mm steps would need about 1.7e29 squares. The
    // builder stops at MaxRepeats and reports it in one message.
    const TBuilt Summa = Build("-1E30 Y 6 SUMMA_Y");
    EXPECT_EQ(Summa.Marks->Count(), TPrintMarks::MaxRepeats);
    EXPECT_EQ(Summa.Errors, (std::vector<std::string> { "SUMMA_Y: stopped after 10000 squares" }));

    // A layout 1e30 mm tall with a mark every 20 mm hits the same cap.
    const TBuilt Column = Build("<VESK_LABEL_EX>[ QVM_SEP=20 QVM_NUMS=0 QVM_H=1 ]", { 0, 0, 10, 1e30f });
    EXPECT_EQ(Column.Marks->Count(), TPrintMarks::MaxRepeats);
    EXPECT_EQ(Column.Errors, (std::vector<std::string> { "VESK_LABEL_EX: stopped after 10000 marks" }));

    // The loop writes MaxRepeats + 1 positions, so the list crosses the cap by exactly one entry;
    // the trailing comma only adds an empty entry.
    std::string Positions;
    for (int I = 0; I <= TPrintMarks::MaxRepeats; ++I)
        Positions += "1,";
    const TBuilt Listed = Build("<VESK_LABEL_EX>[ QVM_NUMS=0 QVM_H=1 QVM_MARKVALUES=" + Positions + " ]");
    EXPECT_EQ(Listed.Marks->Count(), TPrintMarks::MaxRepeats);
    EXPECT_EQ(Listed.Errors.size(), 1u);
}

TEST(PrintMarks, BarcodesAtTheCursor)
{
    TBounds2DArray Bars, Digits, Strip, Base4;
    // The expected rects come from the same encoders. With the check number, 7 first goes through
    // Mod97CheckNumber, while NOCD=1 draws 7 as it is. R places the code at (110, 20), and XM YM
    // places the strip code at the centre (60, 170).
    AddBarDigitRects(Mod97CheckNumber(7), Bars, 110, 20);
    AddBarDigitRects(7, Digits, 110, 20);
    AddVBarcodeRects(EncodeVBarcode(123), Strip, 60, 170);
    AddVBarcodeRects(IntToBase4(123), Base4, 60, 170);
    ExpectShapes(Build("<R VESK_BARCODE>[BCD=7]").Shapes, BlackRects(Bars), "bar and digit code");
    ExpectShapes(Build("<R VESK_BARCODE>[BCD=7 NOCD=1]").Shapes, BlackRects(Digits), "without check number");
    ExpectShapes(Build("<XM YM VESK_VBARCODE>[BCD=123]").Shapes, BlackRects(Strip), "strip code");
    // Lower-case parameter names are read the same way as upper-case ones.
    ExpectShapes(Build("<XM YM VESK_VBARCODE>[bcd=123 nocd=1]").Shapes, BlackRects(Base4), "plain base 4");
}

TEST(PrintMarks, SlabTemplateInterpretsWhole)
{
    const std::string Template = "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY "
                                 "10 15 RE T R VESK_LABEL_EX T R 0.5 DX 7.7 DY FW 7.5 24 RE FB VESK_VBARCODE T L -0.5 "
                                 "DX 0.5 DY FB 8.5 -8.2 RE FW 1 DX -1 DY 6.5 -6.2 RE FB >[ QVM_RHS=1 QVM_HAS_LB=1 "
                                 "BCD=42 QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 QVM_MARKVALUES=0,,200.00 "
                                 "TEXT=\"Job 42 (x1)\" ]";
    const TBuilt Built = Build(Template);
    // The message is streamed only when the check fails, so front() is reached only when there is
    // an error to show.
    EXPECT_TRUE(Built.Errors.empty()) << Built.Errors.front();
    // The white corner squares widen the box by 1 mm; the text reaches above it and
    // the marks and the barcode beyond its right edge.
    const TBounds2D Bounds = Built.Marks->GetBounds();
    EXPECT_FLOAT_EQ(Bounds.MinX, 9);
    EXPECT_LT(Bounds.MinY, 19);
    EXPECT_GT(Bounds.MaxX, 117);
    EXPECT_GE(Bounds.MaxY, 321);
    // FW TL -1 -1 RE draws the white square from (9, 19) up to the top-left corner. B R 1 1 RE
    // draws the one from the bottom-right corner (110, 320) out to (111, 321).
    ExpectShapes(
        { Built.Shapes[0], Built.Shapes[1] }, { Bar(9, 19, 1, 1, true), Bar(110, 320, 1, 1, true) }, "corners");
}

TEST(PrintMarks, TextFromTheParameters)
{
    // Liberation Sans: ascent 0.905 em; the capital H is 0.688 em high and spans 0.079
    // to 0.641 em across.
    const TBuilt Upright = Build("<10 FONTSIZE DOTEXT>[ TEXT=\"H\" OTHER=1 ]");
    ASSERT_EQ(Upright.Shapes.size(), 1u);
    // With a 10 mm font at cursor x 10, the H runs from 10 + 0.79 to 10 + 6.41. The baseline is at
    // 10 + 9.05 = 19.05 and the cap top 6.88 above it at 12.17, so the ascent begins one font size
    // above the cursor's y of 20.
    ExpectBounds(Upright.Shapes[0].Bounds, { 10.79f, 12.17f, 16.41f, 19.05f }, 0.25f, "upright H");

    const TBuilt Smallest = Build("<0 FONTSIZE DOTEXT>[ TEXT=H ]");
    ASSERT_EQ(Smallest.Shapes.size(), 1u);
    // A size of 0 still yields an H 0.688 mm high, the height it has in a 1 mm font.
    EXPECT_NEAR(Bounds2DHeight(Smallest.Shapes[0].Bounds), 0.688f, 0.02f);

    // Turned half round about a point one text height above its box: the H from 141.7
    // to 210.5 goes to 4.1 to 72.9.
    const TBuilt Turned = Build("<-500 FONTSIZE DOTEXT>[ TEXT=H ]");
    ASSERT_EQ(Turned.Shapes.size(), 1u);
    EXPECT_NEAR(Turned.Shapes[0].Bounds.MinY, 4.1f, 0.3f);
    EXPECT_NEAR(Turned.Shapes[0].Bounds.MaxY, 72.9f, 0.3f);

    // Neither an empty text nor the raw-byte text below adds a mark, while a text containing a
    // space still makes one mark for the whole string.
    EXPECT_EQ(Build("<DOTEXT>[ TEXT=\"\" ]").Shapes.size(), 0u);
    EXPECT_EQ(Build("<DOTEXT>[ TEXT=\xC3\x28 ]").Shapes.size(), 0u);
    EXPECT_EQ(Build("<DOTEXT>[ TEXT=\"A B\" ]").Shapes.size(), 1u);
}

TEST(PrintMarks, CropAndTextMarks)
{
    auto Marks = MakeRef<TPrintMarks>();
    Marks->AddCropMarks(Box);
    const TShapes Shapes = ShapesOf(*Marks);
    // AddCropMarks adds 16 marks. The spot checks show white 1 mm bars with black 0.5 mm lines on
    // the same centre lines, each 15 mm long and starting 5 mm off the box. For example, the
    // top-left horizontal runs from x -10 to 5, with the box edge at 10.
    ASSERT_EQ(Shapes.size(), 16u);
    ExpectShapes({ Shapes[0], Shapes[3], Shapes[4], Shapes[8], Shapes[15] },
        { Bar(-10, 19.5f, 15, 1, true), Bar(115, 319.5f, 15, 1, true), Bar(9.5f, 0, 1, 15, true),
            Bar(-10, 19.75f, 15, 0.5f), Bar(109.75f, 325, 0.5f, 15) },
        "crop marks");

    auto Text = MakeRef<TPrintMarks>();
    Text->AddTextMark(Box, "H", true);
    Text->AddTextMark(Box, "H", false);
    ASSERT_EQ(Text->Count(), 2);
    // The mark below is the one above moved down by 328 mm; both start at x 20.63.
    ExpectBounds(Text->GetMark(0)->GetBounds(), { 20.63f, 3.74f, 25.13f, 9.24f }, 0.25f, "text above");
    ExpectBounds(Text->GetMark(1)->GetBounds(), { 20.63f, 331.74f, 25.13f, 337.24f }, 0.25f, "text below");
}

TEST(PrintMarks, MarkListBasics)
{
    auto Marks = MakeRef<TPrintMarks>();
    // GetMark returns null for any index outside 0 to Count() - 1, and a null path is never added
    // as a mark.
    EXPECT_EQ(Marks->GetMark(0), nullptr);
    ExpectBounds(Marks->GetBounds(), EmptyBounds2D, 0, "no marks");
    Marks->AddPath(nullptr, MarkBlack);
    EXPECT_EQ(Marks->Count(), 0);

    auto Path = std::make_unique<TGPPath>();
    Path->AddRectangle({ 1, 2, 3, 4 });
    Marks->AddPath(std::move(Path), { 1, 0, 0, 0 });
    ASSERT_EQ(Marks->Count(), 1);
    EXPECT_EQ(Marks->GetMark(-1), nullptr);
    EXPECT_EQ(Marks->GetMark(1), nullptr);
    // The CMYK colour given to AddPath is read back converted to ARGB.
    EXPECT_EQ(Marks->GetMark(0)->ARGB(), 0xFF00ADEFu);
    Marks->GetMark(0)->SetPath(nullptr);
    // A mark whose path has been cleared no longer counts towards GetBounds.
    ExpectBounds(Marks->GetBounds(), EmptyBounds2D, 0, "only marks without paths");

    const TBuilt Built = Build("FW 1 1 RE FB 2 2 RE");
    EXPECT_EQ(Built.Marks->GetMark(0)->ARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(Built.Marks->GetMark(1)->ARGB(), 0xFF000000u);
    ExpectBounds(Built.Marks->GetBounds(), { 10, 20, 12, 22 }, 0, "union");
    // A second BuildFromCmdStr appends to the existing marks instead of replacing them, so the
    // union now reaches the 1 mm square at (110, 320).
    Built.Marks->BuildFromCmdStr(Box, "R B 1 1 RE");
    ExpectBounds(Built.Marks->GetBounds(), { 10, 20, 111, 321 }, 0, "marks added later count");
}

TEST(PrintMarks, DrawsThroughTheMatrix)
{
    const TBuilt Built = Build("L T 4 3 RE", { 1, 1, 10, 10 });
    QImage Image(20, 20, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.translate(1, 0);
    const TRef<IMatrix> Scale = TMatrixObj::CreateScaleOffset(2, 2, 0, 0);
    Built.Marks->Draw(Painter, Scale.get());
    // Draw leaves the painter's world transform as the caller set it, here the translate by 1.
    EXPECT_EQ(Painter.worldTransform(), QTransform::fromTranslate(1, 0));
    Painter.end();
    // The bar (1, 1)-(5, 4) lands on (3, 2)-(11, 8).
    EXPECT_EQ(Image.pixel(5, 4), 0xFF000000u);
    // (10, 7) is the last pixel inside the scaled bar. (13, 4) lies to its right and (5, 10) below
    // it, and both stay white.
    EXPECT_EQ(Image.pixel(10, 7), 0xFF000000u);
    EXPECT_EQ(Image.pixel(13, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Image.pixel(5, 10), 0xFFFFFFFFu);
}
