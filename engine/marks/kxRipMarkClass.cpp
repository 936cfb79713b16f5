/*
 * Builds printer's marks (crop bars, text outlines, registration bars, label boxes and number
 * codes) as filled paths, and draws them through a Qt painter. Each shape becomes a TPrintMark
 * that holds its path and a packed ARGB colour, and TPrintMarks keeps a union of their bounds that
 * is recomputed only after a change. BuildFromCmdStr takes the command tokens from the angle part
 * when there is one, or else from the whole text, and the square part as parameters.
 * TMarkCmdInterpreter then runs the tokens in postfix style, keeping a cursor, line width, colour
 * and font size. The VESK commands read FLayoutBounds, which AddCropMarks, AddTextMark and
 * BuildFromCmdStr set.
 */
#include "kxRipMarkClass.h"

#include "FileText.h"
#include "General_Utils.h"
#include "MatrixClass.h"
#include "NeutralFloat.h"
#include "TextOutline.h"
#include "VeskBarCodeClass.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::string_view MarkFont = "Arial";
constexpr float TextMarkSize = 8.0f;

// Registration black and white map straight to opaque black and white. Other colours get a full
// alpha byte ORed over the packed RGB.
uint32_t MarkARGB(const TCmykF& Color)
{
    if (SameCmyk(Color, MarkBlack))
        return 0xFF000000u;
    if (SameCmyk(Color, MarkWhite))
        return 0xFFFFFFFFu;
    return 0xFF000000u | CmykToPackedRGB(Color);
}

// A negative width or height moves the origin to the other edge, so callers may grow a bar left or
// up: X 10, W -4 gives X 6, W 4.
TGPRectF NormalisedRect(float X, float Y, float W, float H)
{
    if (W < 0) {
        X += W;
        W = -W;
    }
    if (H < 0) {
        Y += H;
        H = -H;
    }
    return { X, Y, W, H };
}

float F(double Value)
{
    return static_cast<float>(Value);
}

// Bytes 0 to 20 are counted in decimal, so tab, line feed and carriage return are included. The
// unsigned cast keeps bytes from 128 upward, as in UTF-8 text, from being taken for separators.
bool IsSeparator(char C)
{
    const auto Byte = static_cast<unsigned char>(C);
    return Byte <= 20 || C == ' ' || C == ',';
}

// The command list upper-cased (ASCII letters) and cut at bytes 0 to 20, blanks and
// commas; empty tokens are dropped.
std::vector<std::string> CommandTokens(std::string_view Text)
{
    std::vector<std::string> Tokens;
    std::string Token;
    for (const char C : Text) {
        if (IsSeparator(C)) {
            if (!Token.empty())
                Tokens.push_back(std::move(Token));
            // A moved-from string is only valid but unspecified, so it is cleared before it is
            // reused.
            Token.clear();
            continue;
        }
        // Only ASCII a to z are upper-cased, and every other byte passes unchanged.
        Token += C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
    }
    if (!Token.empty())
        Tokens.push_back(std::move(Token));
    return Tokens;
}

// The parameter text cut at blanks outside double quotes; the quotes are dropped.
std::vector<std::string> QuotedPieces(std::string_view Text)
{
    std::vector<std::string> Pieces;
    std::string Piece;
    bool Quoted = false;
    // The appended blank flushes the last piece when the quotes are balanced. Unlike
    // CommandTokens, two blanks in a row yield an empty piece.
    for (const char C : std::string(Text) + " ") {
        if (C == '"') {
            Quoted = !Quoted;
        } else if (C == ' ' && !Quoted) {
            Pieces.push_back(std::move(Piece));
            Piece.clear();
        } else {
            Piece += C;
        }
    }
    return Pieces;
}

// Reads a parameter into Value (which keeps its default when it cannot), noting a
// value that is there but unreadable.
void ReadFloatParam(const TMarkParams& P, std::string_view Command, std::string_view Name, float& Value,
    std::vector<std::string>& Errors)
{
    // An absent parameter adds no error. Only one that is present but fails to read is reported,
    // with its raw text.
    if (P.Has(Name) && !P.ReadFloat(Name, Value))
        Errors.push_back(std::string(Command) + ": parameter " + std::string(Name) + " \"" + std::string(P.Value(Name))
            + "\" is not a number");
}

void ReadIntParam(const TMarkParams& P, std::string_view Command, std::string_view Name, int32_t& Value,
    std::vector<std::string>& Errors)
{
    if (P.Has(Name) && !P.ReadInt(Name, Value))
        Errors.push_back(std::string(Command) + ": parameter " + std::string(Name) + " \"" + std::string(P.Value(Name))
            + "\" is not an integer");
}

} // namespace

// All four channels must match under SameSingle.
bool SameCmyk(const TCmykF& A, const TCmykF& B)
{
    return SameSingle(A.C, B.C) && SameSingle(A.M, B.M) && SameSingle(A.Y, B.Y) && SameSingle(A.K, B.K);
}

// ---- TPrintMark ----------------------------------------------------------------

TPrintMark::TPrintMark(std::unique_ptr<TGPPath> Path, const TCmykF& Color)
    : FPath(std::move(Path))
    , FColor(Color)
    , FARGB(MarkARGB(Color))
{
}

void TPrintMark::SetPath(std::unique_ptr<TGPPath> Path)
{
    // Moving in the pointer already held would make the assignment delete the path it keeps.
    // Releasing the duplicate keeps one owner, and the bounds stay valid because the path is
    // unchanged.
    if (Path.get() == FPath.get()) {
        (void)Path.release();
        return;
    }
    FPath = std::move(Path);
    // Bounds are recomputed lazily on the next GetBounds call.
    FBoundsValid = false;
}

const TBounds2D& TPrintMark::GetBounds()
{
    if (!FBoundsValid) {
        FBoundsValid = true;
        // A mark without a path reports EmptyBounds2D.
        FBounds = FPath ? RectFToBounds2D(FPath->GetBounds()) : EmptyBounds2D;
    }
    return FBounds;
}

// ---- TPrintMarks ---------------------------------------------------------------

TPrintMark* TPrintMarks::GetMark(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    // The cast relies on FMarks holding TPrintMark objects. AddPath is the only shown place that
    // fills it, and it pushes only those.
    return static_cast<TPrintMark*>(FMarks[static_cast<size_t>(Index)]);
}

const TBounds2D& TPrintMarks::GetBounds()
{
    if (!FBoundsValid) {
        FBoundsValid = true;
        FBounds = EmptyBounds2D;
        // Invalid bounds, such as those of a pathless mark, are skipped so they cannot widen the
        // union. An empty list leaves EmptyBounds2D.
        for (TObject* Item : FMarks) {
            const TBounds2D& Bounds = static_cast<TPrintMark*>(Item)->GetBounds();
            if (Bounds2DIsValid(Bounds))
                FBounds = Bounds2DUnion(FBounds, Bounds);
        }
    }
    return FBounds;
}

void TPrintMarks::AddPath(std::unique_ptr<TGPPath> Path, const TCmykF& Color)
{
    // A null path adds no mark and leaves the cached bounds alone.
    if (!Path)
        return;
    FMarks.push_back(new TPrintMark(std::move(Path), Color));
    FBoundsValid = false;
}

void TPrintMarks::Draw(QPainter& Painter, const IMatrix* Matrix) const
{
    // Restores the painter's transform however the drawing ends.
    struct TTransformGuard {
        QPainter& Painter;
        QTransform Saved;
        ~TTransformGuard() { Painter.setWorldTransform(Saved); }
    } Guard { Painter, Painter.worldTransform() };
    if (Matrix != nullptr)
        Painter.setWorldTransform(GPMatrixToQTransform(Matrix->ToGPMatrix()), true);
    for (TObject* Item : FMarks) {
        const auto* Mark = static_cast<const TPrintMark*>(Item);
        if (Mark->Path() == nullptr)
            continue;
        const QColor Color = QColor::fromRgba(Mark->ARGB());
        QPen Pen(Color);
        // A zero-width pen is Qt's cosmetic one-pixel pen, so the outline stays a hairline at any
        // scale, and the brush does the filling.
        Pen.setWidthF(0);
        Painter.setPen(Pen);
        Painter.setBrush(QBrush(Color));
        Painter.drawPath(Mark->Path()->ToPainterPath());
    }
}

void TPrintMarks::AddBar(float X, float Y, float W, float H, const TCmykF& Color)
{
    auto Path = std::make_unique<TGPPath>();
    Path->AddRectangle(NormalisedRect(X, Y, W, H));
    AddPath(std::move(Path), Color);
}

void TPrintMarks::AddRects(const TBounds2DArray& Rects, const TCmykF& Color)
{
    for (const TBounds2D& R : Rects)
        AddBar(R.MinX, R.MinY, R.MaxX - R.MinX, R.MaxY - R.MinY, Color);
}

void TPrintMarks::AddText(std::string_view Text, float EmSize, const TGPPointF& Origin, bool Turned)
{
    auto Path = std::make_unique<TGPPath>(TextOutlinePath(Text, MarkFont, EmSize, Origin));
    // Text that yields no outline points adds nothing. Text marks are always black.
    if (Path->PointCount() == 0)
        return;
    if (Turned) {
        // Half a turn about the centre of the box one text height above the outline.
        const TGPRectF B = Path->GetBounds();
        const double CX = B.X + B.Width / 2.0;
        // The matrix maps (x, y) to (2CX - x, 2CY - y), a half turn about (CX, CY). With B.Y 10
        // and height 4, CY is 8, so y 10 lands at 6 and y 14 at 2: the outline moves into the box
        // directly above itself.
        const double CY = B.Y - B.Height / 2.0;
        Path->Transform({ -1, 0, 0, -1, F(2 * CX), F(2 * CY) });
    }
    AddPath(std::move(Path), MarkBlack);
}

void TPrintMarks::AddCropMarks(const TBounds2D& Box)
{
    // This also sets the box that the VESK commands and the interpreter work from.
    FLayoutBounds = Box;
    const float Edges[2][2] = { { Box.MinY, Box.MaxY }, { Box.MinX, Box.MaxX } };
    // White bars first, then black ones half as wide on the same centre lines.
    for (const bool White : { true, false }) {
        const TCmykF& Color = White ? MarkWhite : MarkBlack;
        const float Half = White ? 0.5f : 0.25f;
        const float Width = White ? 1.0f : 0.5f;
        for (const float E : Edges[0]) {
            // Each bar starts 5 mm outside the box and runs 15 mm outward. With MinX 0, the left
            // bars span -20 to -5.
            AddBar(Box.MinX - 20, E - Half, 15, Width, Color);
            AddBar(Box.MaxX + 5, E - Half, 15, Width, Color);
        }
        for (const float E : Edges[1]) {
            AddBar(E - Half, Box.MinY - 20, Width, 15, Color);
            AddBar(E - Half, Box.MaxY + 5, Width, 15, Color);
        }
    }
}

void TPrintMarks::AddTextMark(const TBounds2D& Box, std::string_view Text, bool Above)
{
    FLayoutBounds = Box;
    // The text starts 10 mm right of the left edge, with its origin 18 mm above the top or 10 mm
    // below the bottom.
    const TGPPointF Origin =
        Above ? TGPPointF { Box.MinX + 10, Box.MinY - 18 } : TGPPointF { Box.MinX + 10, Box.MaxY + 10 };
    AddText(Text, TextMarkSize, Origin, false);
}

// ---- Composite marks -----------------------------------------------------------

void TPrintMarks::AddVeskMarks(const TMarkParams& P, std::vector<std::string>& Errors)
{
    constexpr std::string_view Cmd = "VESK_MARKS";
    float C30 = 30, EW = 0, EH = 0, E30 = 30, M40 = 40, M25 = 22.5f;
    int32_t MCX = 0, MCY = 0;
    ReadFloatParam(P, Cmd, "C30", C30, Errors);
    ReadFloatParam(P, Cmd, "EW", EW, Errors);
    ReadFloatParam(P, Cmd, "EH", EH, Errors);
    ReadIntParam(P, Cmd, "MCX", MCX, Errors);
    ReadIntParam(P, Cmd, "MCY", MCY, Errors);
    ReadFloatParam(P, Cmd, "E30", E30, Errors);
    ReadFloatParam(P, Cmd, "M40", M40, Errors);
    ReadFloatParam(P, Cmd, "M25", M25, Errors);
    // B aliases FLayoutBounds, which AddCropMarks, AddTextMark or BuildFromCmdStr set beforehand.
    const TBounds2D& B = FLayoutBounds;
    const float BW = Bounds2DWidth(B), BH = Bounds2DHeight(B);
    // All parameters are read first, so their errors are still reported when a box under 20 mm in
    // width or height draws nothing.
    if (BW < 20 || BH < 20)
        return;
    // Corner bars run from 5 mm to C30 mm in from each corner along every edge, 1 mm thick and
    // centred on the edge. C30 40 gives bars from 5 to 40 mm in.
    if (C30 > 30 && C30 < BW) {
        for (const float E : { B.MinY, B.MaxY }) {
            AddBar(B.MinX + 5, E - 0.5f, C30 - 5, 1, MarkBlack);
            AddBar(B.MaxX - C30, E - 0.5f, C30 - 5, 1, MarkBlack);
        }
        for (const float E : { B.MinX, B.MaxX }) {
            AddBar(E - 0.5f, B.MinY + 5, 1, C30 - 5, MarkBlack);
            AddBar(E - 0.5f, B.MaxY - C30, 1, C30 - 5, MarkBlack);
        }
    }
    // The negated test also turns a NaN into 0, which switches the edge bars off.
    if (!(EW >= 20 && EW <= BW - 20))
        EW = 0;
    if (!(EH >= 20 && EH <= BH - 20))
        EH = 0;
    // E30-long bars are centred EW in from each side on the top and bottom edges, and 588 does the
    // same EH down the sides.
    if (EW > 0)
        for (const float Y : { B.MinY - 0.5f, B.MaxY - 0.5f })
            for (const float X : { B.MinX + EW, B.MaxX - EW })
                AddBar(X - E30 / 2, Y, E30, 1, MarkBlack);
    if (EH > 0)
        for (const float X : { B.MinX - 0.5f, B.MaxX - 0.5f })
            for (const float Y : { B.MinY + EH, B.MaxY - EH })
                AddBar(X, Y - E30 / 2, 1, E30, MarkBlack);
    // Counts above 254 fall back to 0, and negative counts leave the loops empty.
    if (MCX > 254)
        MCX = 0;
    if (MCY > 254)
        MCY = 0;
    // MCY marks split the height into MCY + 1 equal parts. BH 300 with MCY 2 puts marks 100 and
    // 200 mm below the top. Each mark gets a 2 * M40 bar centred on the side edge and an M25 tick
    // running inward.
    for (int K = 1; K <= MCY; ++K) {
        const float Y = F(B.MinY + K * static_cast<double>(BH) / (MCY + 1));
        AddBar(B.MinX - 0.5f, Y - M40, 1, 2 * M40, MarkBlack);
        AddBar(B.MaxX - 0.5f, Y - M40, 1, 2 * M40, MarkBlack);
        AddBar(B.MinX, Y - 0.5f, M25, 1, MarkBlack);
        AddBar(B.MaxX - M25, Y - 0.5f, M25, 1, MarkBlack);
    }
    for (int K = 1; K <= MCX; ++K) {
        const float X = F(B.MinX + K * static_cast<double>(BW) / (MCX + 1));
        AddBar(X - M40, B.MinY - 0.5f, 2 * M40, 1, MarkBlack);
        AddBar(X - M40, B.MaxY - 0.5f, 2 * M40, 1, MarkBlack);
        AddBar(X - 0.5f, B.MinY, 1, M25, MarkBlack);
        AddBar(X - 0.5f, B.MaxY - M25, 1, M25, MarkBlack);
    }
}

void TPrintMarks::AddVeskLabel()
{
    const TBounds2D& B = FLayoutBounds;
    // The black square ends 4.025 below the top of the white 5 mm square, leaving a white strip
    // under it. A 1 mm dot lies 1 mm right of and 4 mm below the bottom-right corner.
    if (Bounds2DWidth(B) < 1 || Bounds2DHeight(B) < 10)
        return;
    AddBar(B.MinX - 6, B.MinY, 5, 5, MarkWhite);
    AddBar(B.MinX - 6, B.MinY + 0.025f, 5, 4, MarkBlack);
    AddBar(B.MaxX + 1, B.MaxY + 4, 1, 1, MarkBlack);
}

void TPrintMarks::AddVeskMini()
{
    const TBounds2D& B = FLayoutBounds;
    const float BW = Bounds2DWidth(B);
    if (BW < 20 || Bounds2DHeight(B) < 20)
        return;
    // A is half of what remains of the width after 100 mm, so XL and XR are always 100 apart and
    // centred on the box. BW 300 gives A 100, while a box narrower than 100 gives a negative A
    // that puts the marks outside it.
    const float A = (BW - 100) / 2;
    const float XL = B.MinX + A, XR = B.MaxX - A, YT = B.MinY - 25, YB = B.MaxY + 25;
    // A 1 mm dot sits 40 mm above the top, and the corner angles stand 25 mm beyond the top and
    // bottom edges, with 25 mm arms across and 24 mm arms toward the box.
    AddBar(XL, B.MinY - 40, 1, 1, MarkBlack);
    AddBar(XL, YT - 0.5f, 25, 1, MarkBlack);
    AddBar(XR - 25, YT - 0.5f, 25, 1, MarkBlack);
    AddBar(XL, YB - 0.5f, 25, 1, MarkBlack);
    AddBar(XR - 25, YB - 0.5f, 25, 1, MarkBlack);
    AddBar(XL - 0.5f, YT, 1, 24, MarkBlack);
    AddBar(XR - 0.5f, YT, 1, 24, MarkBlack);
    AddBar(XL - 0.5f, YB - 24, 1, 24, MarkBlack);
    AddBar(XR - 0.5f, YB - 24, 1, 24, MarkBlack);
}

void TPrintMarks::AddVeskBarcode(const TMarkParams& P, float X, float Y, std::vector<std::string>& Errors)
{
    int32_t BCD = -1, NOCD = 0;
    ReadIntParam(P, "VESK_BARCODE", "BCD", BCD, Errors);
    ReadIntParam(P, "VESK_BARCODE", "NOCD", NOCD, Errors);
    // BCD keeps its default -1 when it is absent, so a missing or negative number draws nothing.
    // The code is placed at the interpreter's cursor.
    if (BCD < 0)
        return;
    TBounds2DArray Rects;
    // Unless NOCD is 1, the drawn number is BCD * 100 plus its MOD-97 check number, with
    // wraparound in 32 bits.
    AddBarDigitRects(NOCD == 1 ? BCD : Mod97CheckNumber(BCD), Rects, X, Y);
    AddRects(Rects, MarkBlack);
}

void TPrintMarks::AddVeskVBarcode(const TMarkParams& P, float X, float Y, std::vector<std::string>& Errors)
{
    int32_t BCD = -1, NOCD = 0;
    ReadIntParam(P, "VESK_VBARCODE", "BCD", BCD, Errors);
    ReadIntParam(P, "VESK_VBARCODE", "NOCD", NOCD, Errors);
    if (BCD < 0)
        return;
    TBounds2DArray Rects;
    // NOCD 1 draws the plain base-4 digits without the five check digits. Both texts are padded to
    // 12 digits by AddVBarcodeRects.
    AddVBarcodeRects(NOCD == 1 ? IntToBase4(BCD) : EncodeVBarcode(BCD), Rects, X, Y);
    AddRects(Rects, MarkBlack);
}

void TPrintMarks::AddVeskLabelEx(const TMarkParams& P, std::vector<std::string>& Errors)
{
    constexpr std::string_view Cmd = "VESK_LABEL_EX";
    float W = 7.5f, H = 14.4f, GX = 0, GY = 0, Sep = 200;
    int32_t RHS = 0;
    ReadFloatParam(P, Cmd, "QVM_W", W, Errors);
    ReadFloatParam(P, Cmd, "QVM_H", H, Errors);
    ReadFloatParam(P, Cmd, "QVM_GX", GX, Errors);
    ReadFloatParam(P, Cmd, "QVM_GY", GY, Errors);
    ReadFloatParam(P, Cmd, "QVM_SEP", Sep, Errors);
    ReadIntParam(P, Cmd, "QVM_RHS", RHS, Errors);
    // When RHS is nonzero, S becomes -1 and the widths turn negative, so NormalisedRect grows the
    // marks rightward from MaxX + GX. RHS 2 also draws a copy left of the box at CX.
    const bool RightSide = RHS != 0;
    const bool DoubleMarks = RHS == 2;
    const float S = RightSide ? -1.0f : 1.0f;
    const bool HasList = P.Has("QVM_MARKVALUES");
    const std::vector<std::string> Positions =
        HasList ? SplitMarkPositions(P.Value("QVM_MARKVALUES")) : std::vector<std::string> {};
    // Numbering stays on unless QVM_NUMS reads exactly "0".
    bool Numbers = P.Value("QVM_NUMS") != "0";

    // Sep matters only when marks are stepped, so a small Sep is rejected only when there is no
    // position list.
    if (W > 100 || H > 100 || (Sep < 20 && !HasList))
        return;
    const TBounds2D& B = FLayoutBounds;
    const float PX = RightSide ? B.MaxX + GX : B.MinX - GX;
    const float CX = B.MinX - GX;

    const auto DrawMark = [&](float Ref) {
        // Listed positions centre the mark on Ref, while stepped marks hang down from Ref.
        const float Top = HasList ? Ref - H / 2 : Ref;
        const float Bottom = HasList ? Ref + H / 2 : Ref + H;
        // Taller marks are open boxes of 1 mm lines, W wide and H tall, and the side lines are
        // centred on the box's edges. A height of 1 or less draws a single W-long line at Ref.
        if (H > 1) {
            AddBar(PX - S * W, Top - 0.5f, S * W, 1, MarkBlack);
            AddBar(PX - S * W, Bottom - 0.5f, S * W, 1, MarkBlack);
            AddBar(PX - S * W - S * 0.5f, Top, S, H, MarkBlack);
            AddBar(PX - S * 0.5f, Top, S, H, MarkBlack);
        } else {
            AddBar(PX - S * W, Ref - 0.5f, S * W, 1, MarkBlack);
        }
        if (!DoubleMarks)
            return;
        if (H > 1) {
            AddBar(CX - W, Top - 0.5f, W, 1, MarkBlack);
            AddBar(CX - W, Bottom - 0.5f, W, 1, MarkBlack);
            AddBar(CX - W - 0.5f, Top, 1, H, MarkBlack);
            AddBar(CX - 0.5f, Top, 1, H, MarkBlack);
        } else {
            AddBar(CX - W, Ref - 0.5f, W, 1, MarkBlack);
        }
    };
    // Counter numbers marks 1, 2, 3 in drawing order, across all DrawNumber calls.
    int32_t Counter = 0;
    const auto DrawNumber = [&](float Ref) {
        TBounds2DArray Rects;
        // The glyph is 3 mm wide, so (W - 3) / 2 centres it in the mark. It is stacked downward
        // from 5 mm below Ref + H.
        const float X = RightSide ? PX + (W - 3) / 2 : PX - W + (W - 3) / 2;
        AddNumberGlyphRects(++Counter, Rects, X, Ref + H + 5);
        AddRects(Rects, MarkBlack);
    };
    const auto CapReached = [&](int Drawn) {
        if (Drawn < MaxRepeats)
            return false;
        Errors.push_back(std::string(Cmd) + ": stopped after " + std::to_string(MaxRepeats) + " marks");
        return true;
    };

    int Drawn = 0;
    if (HasList) {
        for (size_t I = 0; I < Positions.size(); ++I) {
            float Value = 0;
            // Empty and unreadable entries are skipped before Drawn++, so they do not count toward
            // the cap.
            if (Positions[I].empty())
                continue;
            if (!NeutralTryStrToFloat(Positions[I], Value)) {
                Errors.push_back(std::string(Cmd) + ": position \"" + Positions[I] + "\" is not a number");
                continue;
            }
            // The cap is checked before drawing, so at most MaxRepeats marks appear.
            if (CapReached(Drawn++))
                return;
            // Listed positions are offsets from the top of the box.
            const float Ref = B.MinY + Value;
            DrawMark(Ref);
            // The last listed mark gets no number. A 1 mm white square is drawn 4 mm below the
            // mark's bottom instead.
            if (I + 1 == Positions.size()) {
                Numbers = false;
                AddBar(PX - S * W, Ref + H / 2 + 4, S, 1, MarkWhite);
                if (DoubleMarks)
                    AddBar(CX - W, Ref + H / 2 + 4, 1, 1, MarkWhite);
            } else if (Numbers) {
                DrawNumber(Ref);
            }
        }
        return;
    }
    // Stepped marks start GY below the top and repeat every Sep while above the bottom. MinY 0,
    // MaxY 500, GY 10 and Sep 200 give marks at 10, 210 and 410.
    for (float Ref = B.MinY + GY; Ref < B.MaxY; Ref += Sep) {
        if (CapReached(Drawn++))
            return;
        DrawMark(Ref);
        if (Numbers)
            DrawNumber(Ref);
    }
}

// ---- The command interpreter ---------------------------------------------------

class TMarkCmdInterpreter {
public:
    // FParamText is declared before FParams, and FBox before FX and FY, so each of these members
    // is built from an already initialised one. The cursor starts at the box's top-left.
    TMarkCmdInterpreter(TPrintMarks& Marks, std::vector<std::string> Tokens, std::string Params)
        : FMarks(Marks)
        , FBox(Marks.FLayoutBounds)
        , FTokens(std::move(Tokens))
        , FParamText(std::move(Params))
        , FParams(FParamText)
        , FX(FBox.MinX)
        , FY(FBox.MinY)
    {
    }

    std::vector<std::string> Run()
    {
        TNeutralFloatScope Neutral;
        const int First = FMarks.Count();
        for (FIndex = 0; FIndex < FTokens.size(); ++FIndex) {
            // Only marks added by this text count, and the cap is checked before each token. A
            // single composite command can therefore pass it, and the error names the token that
            // was not run.
            if (FMarks.Count() - First >= TPrintMarks::MaxMarksPerText) {
                FErrors.push_back(
                    FTokens[FIndex] + ": stopped after " + std::to_string(FMarks.Count() - First) + " marks");
                break;
            }
            Execute(FTokens[FIndex]);
        }
        return std::move(FErrors);
    }

private:
    // The operand Back tokens before the command; false (with the error noted) when it
    // is missing or is no number.
    bool Operand(size_t Back, float& Value)
    {
        const std::string& Command = FTokens[FIndex];
        if (FIndex < Back) {
            FErrors.push_back(Command + ": operand missing");
            return false;
        }
        const std::string& Token = FTokens[FIndex - Back];
        if (!NeutralTryStrToFloat(Token, Value)) {
            FErrors.push_back(Command + ": operand \"" + Token + "\" is not a number");
            return false;
        }
        return true;
    }

    // Because of &&, the second operand is not read, and no second error is noted, when the first
    // fails.
    bool Operands(float& First, float& Second) { return Operand(2, First) && Operand(1, Second); }

    void Bar(float X, float Y, float W, float H) { FMarks.AddBar(X, Y, W, H, FColor); }

    void Ellipse(TGPPath& Path, float X, float Y, float W, float H) { Path.AddEllipse(NormalisedRect(X, Y, W, H)); }

    // Unknown tokens and commands whose operands fail do nothing. Drawing commands never move the
    // cursor, and only the positioning commands and SUMMA_Y do.
    void Execute(const std::string& T)
    {
        float V = 0, W = 0;
        // BW and BH replace their own token with the box size, so a following command can take it
        // as an operand. "BW HL" draws a line across the whole box width.
        if (T == "BW")
            FTokens[FIndex] = NeutralFloatToStr(Bounds2DWidth(FBox));
        else if (T == "BH")
            FTokens[FIndex] = NeutralFloatToStr(Bounds2DHeight(FBox));
        else if (T == "FW")
            FColor = MarkWhite;
        else if (T == "FB")
            FColor = MarkBlack;
        else if (T == "T")
            FY = FBox.MinY;
        else if (T == "B")
            FY = FBox.MaxY;
        else if (T == "L")
            FX = FBox.MinX;
        else if (T == "R")
            FX = FBox.MaxX;
        else if (T == "XM")
            FX = F((static_cast<double>(FBox.MinX) + FBox.MaxX) / 2);
        else if (T == "YM")
            FY = F((static_cast<double>(FBox.MinY) + FBox.MaxY) / 2);
        else if (T == "X" && Operand(1, V))
            FX = V;
        else if (T == "Y" && Operand(1, V))
            FY = V;
        else if (T == "DX" && Operand(1, V))
            FX += V;
        else if (T == "DY" && Operand(1, V))
            FY += V;
        else if (T == "LW" && Operand(1, V))
            FLineWidth = V;
        else if (T == "HL" && Operand(1, V))
            Bar(FX, FY - FLineWidth / 2, V, FLineWidth);
        else if (T == "VL" && Operand(1, V))
            Bar(FX - FLineWidth / 2, FY, FLineWidth, V);
        else if (T == "CIR" && Operand(1, V))
            Circle(V);
        else if (T == "CIRL" && Operand(1, V))
            Ring(V);
        else if (T == "FONTSIZE" && Operand(1, V))
            SetFontSize(V);
        else if (T == "DL" && Operands(V, W))
            Band(V, W);
        else if (T == "RE" && Operands(V, W))
            Bar(FX, FY, V, W);
        else if (T == "SUMMA_Y" && Operand(1, V))
            SummaColumn(V);
        else if (T == "DOTEXT")
            DoText();
        else if (T == "VESK_MARKS")
            FMarks.AddVeskMarks(FParams, FErrors);
        else if (T == "VESK_MINI")
            FMarks.AddVeskMini();
        else if (T == "VESK_LABEL")
            FMarks.AddVeskLabel();
        else if (T == "VESK_BARCODE")
            FMarks.AddVeskBarcode(FParams, FX, FY, FErrors);
        else if (T == "VESK_VBARCODE")
            FMarks.AddVeskVBarcode(FParams, FX, FY, FErrors);
        else if (T == "VESK_LABEL_EX")
            FMarks.AddVeskLabelEx(FParams, FErrors);
    }

    void SetFontSize(float V)
    {
        // The magnitude is clamped to 1 to 100 and the sign kept, so -150 becomes -100 and 0.5
        // becomes 1. A negative size later means turned text.
        const float Size = std::clamp(std::fabs(V), 1.0f, 100.0f);
        FFontSize = V < 0 ? -Size : Size;
    }

    void Circle(float R)
    {
        auto Path = std::make_unique<TGPPath>();
        Ellipse(*Path, FX - R, FY - R, 2 * R, 2 * R);
        FMarks.AddPath(std::move(Path), FColor);
    }

    // Two ellipses in one path: alternate filling leaves the inner disc empty.
    void Ring(float R)
    {
        // Alternate filling leaves the inner ellipse, inset by the line width, empty, so the ring
        // is LW thick.
        auto Path = std::make_unique<TGPPath>(TGPFillMode::Alternate);
        Ellipse(*Path, FX - R, FY - R, 2 * R, 2 * R);
        Ellipse(*Path, FX - R + FLineWidth, FY - R + FLineWidth, 2 * R - 2 * FLineWidth, 2 * R - 2 * FLineWidth);
        FMarks.AddPath(std::move(Path), FColor);
    }

    // A band LW wide on each side of the line from the cursor by (DX, DY).
    void Band(float DX, float DY)
    {
        const double T = std::atan2(static_cast<double>(DY), static_cast<double>(DX));
        // P and Q are LW along the two normals of the direction, so the band is 2 * LW wide in
        // total. DX 10 and DY 0 give T 0, P (0, LW) and Q (0, -LW): a rectangle from FY - LW to FY
        // + LW.
        const double PX = FLineWidth * std::cos(T + std::numbers::pi / 2),
                     PY = FLineWidth * std::sin(T + std::numbers::pi / 2);
        const double QX = FLineWidth * std::cos(T - std::numbers::pi / 2),
                     QY = FLineWidth * std::sin(T - std::numbers::pi / 2);
        const double SX = FX, SY = FY, EX = SX + DX, EY = SY + DY;
        // The first corner is repeated to close the polygon.
        const TGPPointF Points[] = { { F(SX + PX), F(SY + PY) }, { F(EX + PX), F(EY + PY) }, { F(EX + QX), F(EY + QY) },
            { F(SX + QX), F(SY + QY) }, { F(SX + PX), F(SY + PY) } };
        auto Path = std::make_unique<TGPPath>();
        Path->AddPolygon(Points);
        FMarks.AddPath(std::move(Path), FColor);
    }

    void SummaColumn(float Step)
    {
        // Steps of 5 or less, and NaN, draw nothing.
        if (!(Step > 5))
            return;
        // The 0.01 tolerance lets a square land on the bottom edge. From FY 0 to MaxY 100 with
        // step 50, squares are drawn at 0, 50 and 100, and the cursor is left below the box.
        for (int Count = 0; FY < FBox.MaxY + 0.01f; ++Count) {
            if (Count == TPrintMarks::MaxRepeats) {
                FErrors.push_back("SUMMA_Y: stopped after " + std::to_string(Count) + " squares");
                return;
            }
            FMarks.AddBar(FX, FY, 3, 3, MarkBlack);
            FY += Step;
        }
    }

    void DoText()
    {
        // TEXT is read from the raw parameter text split by QuotedPieces, so a quoted value may
        // hold blanks. Text that is not valid UTF-8 is dropped.
        const TMarkParams Pieces(QuotedPieces(FParamText));
        std::string Text(Pieces.Value("TEXT"));
        if (!plat::IsValidUtf8(Text))
            Text.clear();
        if (Text.empty() || std::fabs(FFontSize) < 1)
            return;
        // Upright text has its origin one font size above the cursor, and turned text one size
        // below it. The half turn then places the turned outline above where it was laid out.
        FMarks.AddText(Text, std::fabs(FFontSize), { FX, FY - FFontSize }, FFontSize < 0);
    }

    TPrintMarks& FMarks;
    const TBounds2D FBox;
    // The tokens are not const, because BW and BH rewrite entries in place.
    std::vector<std::string> FTokens;
    const std::string FParamText;
    const TMarkParams FParams;
    std::vector<std::string> FErrors;
    // FIndex is the current token, which Operand counts back from.
    size_t FIndex = 0;
    float FLineWidth = 1;
    TCmykF FColor = MarkBlack;
    float FFontSize = 5;
    float FX;
    float FY;
};

std::vector<std::string> TPrintMarks::BuildFromCmdStr(const TBounds2D& Box, std::string_view Text)
{
    // The layout box is stored even when it is invalid, and an invalid box or an empty token list
    // returns no errors and adds no marks.
    FLayoutBounds = Box;
    if (!Bounds2DIsValid(Box))
        return {};
    const TMarkCmdParts Parts = SplitCmdStr(Text);
    // The angle part holds the commands when present, and otherwise the whole text does. The
    // square part always supplies the parameters.
    const std::string_view Commands = Parts.HasAngle ? std::string_view(Parts.Angle) : Text;
    std::vector<std::string> Tokens = CommandTokens(Commands);
    if (Tokens.empty())
        return {};
    return TMarkCmdInterpreter(*this, std::move(Tokens), Parts.Square).Run();
}
