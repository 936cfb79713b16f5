#include "VeskBarCodeClass.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Damm check table over a quasigroup of order 4: row = interim digit, column = next
// digit. Its diagonal is 0, so a text followed by its check digit checks to 0.
constexpr std::array<std::array<int, 4>, 4> CheckTable = { {
    { 0, 2, 3, 1 },
    { 2, 0, 1, 3 },
    { 3, 1, 0, 2 },
    { 1, 3, 2, 0 },
} };

constexpr size_t MinVBarcodeDigits = 7;
constexpr size_t StripDigits = 12;
constexpr size_t MinBarDigitDigits = 7;

// Appends the rectangle when it is valid; coordinates are computed in double and
// stored as singles.
void AddRect(TBounds2DArray& Rects, double MinX, double MinY, double MaxX, double MaxY)
{
    TBounds2D R { static_cast<float>(MinX), static_cast<float>(MinY), static_cast<float>(MaxX),
        static_cast<float>(MaxY) };
    if (R.MaxX > R.MinX && R.MaxY > R.MinY)
        Rects.push_back(R);
}

void AddNormalisedRect(TBounds2DArray& Rects, double X0, double Y0, double X1, double Y1)
{
    AddRect(Rects, std::min(X0, X1), std::min(Y0, Y1), std::max(X0, X1), std::max(Y0, Y1));
}

std::string PadLeft(std::string Text, size_t Width)
{
    if (Text.size() < Width)
        Text.insert(0, Width - Text.size(), '0');
    return Text;
}

bool IsBase4Digit(char C)
{
    return C >= '0' && C <= '3';
}
bool IsDecimalDigit(char C)
{
    return C >= '0' && C <= '9';
}

constexpr uint16_t Digits(std::initializer_list<int> List)
{
    uint16_t Mask = 0;
    for (int D : List)
        Mask = static_cast<uint16_t>(Mask | (1u << D));
    return Mask;
}

// A rectangle given by its offsets from a reference point.
struct TOffsetRect {
    double X0, Y0, X1, Y1;
};

// One segment of a seven-segment glyph: its place in the small glyph's frame
// (U across from -1 to 1, V downward from -3 to 0), its place in a cell of the
// bar-and-digit code relative to (bar centre, code top) where the glyph stands
// turned by 180 degrees, and the digits that light it.
struct TSegment {
    TOffsetRect Frame;
    TOffsetRect BarCell;
    uint16_t LitBy;
};

constexpr TOffsetRect CellTopBar { -1, -4, 1, -3.746 };
constexpr TOffsetRect CellMiddleBar { -1, -2.627, 1, -2.373 };
constexpr TOffsetRect CellBottomBar { -1, -1.127, 1, -1 };
constexpr TOffsetRect CellUpperLeft { -1, -4, -0.746, -2.5 };
constexpr TOffsetRect CellLowerLeft { -1, -2.5, -0.746, -1 };
constexpr TOffsetRect CellUpperRight { 0.746, -4, 1, -2.5 };
constexpr TOffsetRect CellLowerRight { 0.746, -2.5, 1, -1 };
constexpr TOffsetRect CellCentreBar { -0.127, -4, 0.127, -1 };

// Segments a, g, d, f, e, b, c in this order. Frame rectangles hold (U0, V0, U1, V1).
const std::array<TSegment, 7> Segments = { {
    { { -1, -3, 1, -2.746 }, CellBottomBar, Digits({ 0, 2, 3, 5, 6, 7, 8, 9 }) },
    { { -1, -1.627, 1, -1.373 }, CellMiddleBar, Digits({ 2, 3, 4, 5, 6, 8, 9 }) },
    { { -1, -0.127, 1, 0 }, CellTopBar, Digits({ 0, 2, 3, 5, 6, 8 }) },
    { { -1, -3, -0.746, -1.5 }, CellLowerRight, Digits({ 0, 4, 5, 6, 8, 9 }) },
    { { -1, -1.5, -0.746, 0 }, CellUpperRight, Digits({ 0, 2, 6, 8 }) },
    { { 0.746, -3, 1, -1.5 }, CellLowerLeft, Digits({ 0, 2, 3, 4, 7, 8, 9 }) },
    { { 0.746, -1.5, 1, 0 }, CellUpperLeft, Digits({ 0, 3, 4, 5, 6, 7, 8, 9 }) },
} };

constexpr TOffsetRect CentreBarFrame { -0.127, -3, 0.127, 0 };
constexpr uint16_t CentreBarDigits = Digits({ 1 });

// A glyph frame rectangle turned by 90 degrees: (U, V) lands at (X - V, Y + U).
void AddTurnedFrameRect(TBounds2DArray& Rects, const TOffsetRect& F, double X, double Y)
{
    AddNormalisedRect(Rects, X - F.Y0, Y + F.X0, X - F.Y1, Y + F.X1);
}

void AddSmallGlyph(TBounds2DArray& Rects, int Digit, double X, double Y)
{
    const uint16_t Bit = static_cast<uint16_t>(1u << Digit);
    for (const TSegment& S : Segments)
        if (S.LitBy & Bit)
            AddTurnedFrameRect(Rects, S.Frame, X, Y);
    if (CentreBarDigits & Bit)
        AddTurnedFrameRect(Rects, CentreBarFrame, X, Y);
}

void AddCellRect(TBounds2DArray& Rects, const TOffsetRect& C, double Xc, double A)
{
    AddRect(Rects, Xc + C.X0, A + C.Y0, Xc + C.X1, A + C.Y1);
}

void AddBarDigitGlyph(TBounds2DArray& Rects, int Digit, double Xc, double A)
{
    const uint16_t Bit = static_cast<uint16_t>(1u << Digit);
    for (const TSegment& S : Segments)
        if (S.LitBy & Bit)
            AddCellRect(Rects, S.BarCell, Xc, A);
    if (CentreBarDigits & Bit)
        AddCellRect(Rects, CellCentreBar, Xc, A);
}

// Every element of the bar-and-digit code ends with its bar, 7.2 mm tall.
void AddElementBar(TBounds2DArray& Rects, double Xc, double A, double Width)
{
    AddRect(Rects, Xc - Width / 2, A, Xc + Width / 2, A + 7.2);
}

} // namespace

std::string IntToBase4(int32_t N)
{
    if (N <= 0)
        return "0";
    std::string Text;
    for (; N > 0; N /= 4)
        Text.insert(Text.begin(), static_cast<char>('0' + N % 4));
    return Text;
}

std::string Base4TableCheck(std::string_view Text)
{
    int Interim = 0;
    for (char C : Text)
        if (IsBase4Digit(C))
            Interim = CheckTable[Interim][C - '0'];
    return std::string(1, static_cast<char>('0' + Interim));
}

std::string EncodeVBarcode(int32_t N)
{
    const std::string S = PadLeft(IntToBase4(N), MinVBarcodeDigits);
    // Digits D1 .. D7 picked by their 1-based places.
    auto Group = [&S](int A, int B, int C, int D) { return std::string { S[A - 1], S[B - 1], S[C - 1], S[D - 1] }; };
    // The three parity groups of a Hamming (7,4) code over the first seven digits.
    const std::string C0 = Base4TableCheck(S);
    const std::string C1 = Base4TableCheck(Group(1, 3, 5, 7));
    const std::string C2 = Base4TableCheck(Group(2, 3, 6, 7));
    const std::string C3 = Base4TableCheck(Group(4, 5, 6, 7));
    const std::string C4 = Base4TableCheck(C0 + C1 + C2 + C3);
    return S + C0 + C1 + C2 + C3 + C4;
}

int32_t Mod97CheckNumber(int32_t N)
{
    // The product wraps around in 32 bits; unsigned arithmetic makes that defined and
    // the conversion back gives the signed value the printed codes carry.
    const int32_t Scaled = static_cast<int32_t>(static_cast<uint32_t>(N) * 100u);
    const int32_t Remainder = Scaled % 97; // truncating: -96 .. 96
    const int32_t Check = (98 - Remainder) % 97;
    return static_cast<int32_t>(static_cast<uint32_t>(Scaled) + static_cast<uint32_t>(Check));
}

void AddVBarcodeRects(std::string_view Text, TBounds2DArray& Rects, float X, float Y)
{
    const std::string Padded = PadLeft(std::string(Text), StripDigits);
    const double x = X;
    const double y = Y;
    AddRect(Rects, x - 1, y, x, y + 31.5); // left bar
    AddRect(Rects, x - 1, y - 1, x + 7.5, y); // top bar
    AddRect(Rects, x, y + 24, x + 7.5, y + 25); // separator
    AddRect(Rects, x + 6.5, y + 24, x + 7.5, y + 31.5); // right bar, lower part
    AddRect(Rects, x + 6.5, y, x + 7.5, y + 31.5); // right bar
    AddRect(Rects, x - 1, y + 31.5, x + 7.5, y + 32.5); // bottom bar
    double RowTop = y;
    for (char C : Padded) {
        if (!IsBase4Digit(C))
            continue;
        const int Digit = C - '0';
        AddRect(Rects, x - 1 + 1.5 * Digit, RowTop, x + 1.5 * Digit, RowTop + 2);
        RowTop += 2;
    }
}

void AddBarDigitRects(int32_t Number, TBounds2DArray& Rects, float X, float Y)
{
    const std::string Raw = std::to_string(Number);
    const size_t PadCount = Raw.size() < MinBarDigitDigits ? MinBarDigitDigits - Raw.size() : 0;
    const std::string Text = PadLeft(Raw, MinBarDigitDigits);
    float PenX = X;
    const double A = static_cast<double>(Y) - 7.2;

    // Start marker: an open box left of its bar.
    double Xc = PenX;
    PenX = static_cast<float>(PenX + 3.6);
    AddRect(Rects, Xc - 8, A - 4.1, Xc, A - 3.1);
    AddRect(Rects, Xc - 8, A + 10.3, Xc, A + 11.3);
    AddRect(Rects, Xc - 8, A - 4.1, Xc - 7, A + 11.3);
    AddRect(Rects, Xc - 0.5, A - 4.1, Xc + 0.5, A + 10.8);
    AddElementBar(Rects, Xc, A, 1);

    // The digits from the last to the first, as the code is drawn turned.
    for (size_t I = Text.size(); I-- > 0;) {
        const char C = Text[I];
        if (!IsDecimalDigit(C))
            continue;
        const int Digit = C - '0';
        Xc = PenX + 3.6 + 0.8 * Digit;
        PenX = static_cast<float>(PenX + 14.4);
        if (I >= PadCount)
            AddBarDigitGlyph(Rects, Digit, Xc, A);
        AddElementBar(Rects, Xc, A, Digit % 2 ? 2 : 1);
    }

    // End marker: its middle and bottom bars moved right of the bar centre.
    Xc = PenX + 3.6;
    AddRect(Rects, Xc, A - 2.627, Xc + 2, A - 2.373);
    AddRect(Rects, Xc, A - 1.127, Xc + 2, A - 1);
    AddElementBar(Rects, Xc, A, 2);
}

void AddNumberGlyphRects(int32_t Number, TBounds2DArray& Rects, float X, float Y)
{
    float GlyphY = Y;
    for (char C : std::to_string(Number)) {
        if (!IsDecimalDigit(C))
            continue;
        AddSmallGlyph(Rects, C - '0', X, GlyphY);
        GlyphY = static_cast<float>(GlyphY + 3.0);
    }
}
