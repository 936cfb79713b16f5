/*
 * Keeps what is measured about one mark and derives its centre and corners. AddSample and
 * RemoveLastEdgePoint keep running means in MeasuredX and MeasuredY, and edge points are kept in a
 * list tagged by side. GetCenter averages each side's edge points through EdgeEstimate, falling
 * back to the opposite side or the nominal size. GetCorners calls FitRectangle, which groups the
 * points by side relative to Position, solves one shared slope and four offsets with LeastSquares,
 * and crosses the fitted lines. FitResidual writes each point's Residual, which ResidualSumSq and
 * ResidualRMS only read, so it must run first.
 */
#include "MarkObjClass.h"

#include "Vector2D_MarkUtils.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

constexpr int SideCount = 4;
// Each fitted side is a line through two points this far apart.
constexpr double FitLineSpan = 1000.0;

bool IsSide(uint8_t Side)
{
    // Side codes 1 to 4 are contiguous, so callers index arrays by Side - 1 or by Side itself;
    // msNone and unknown codes are excluded.
    return Side >= msTop && Side <= msBottom;
}

TPointObj& MeanOfSample(TMarkObj& Mark, uint8_t Side)
{
    // Left and right edge points belong to the X probe's mean, top and bottom to the Y probe's.
    return (Side == msLeft || Side == msRight) ? Mark.MeasuredX : Mark.MeasuredY;
}

void MoveToPosition(TPointObj& Measured, const TPointObj& Position)
{
    Measured.X = Position.X;
    Measured.Y = Position.Y;
    // With Count 0 the next AddSample replaces the point outright: (X + M.X * 0) / 1 = X.
    Measured.Count = 0;
}

void ShiftPoint(TPointObj& P, float DX, float DY)
{
    // The sum is done in double and rounded to float once.
    P.X = static_cast<float>(static_cast<double>(P.X) + DX);
    P.Y = static_cast<float>(static_cast<double>(P.Y) + DY);
}

TGPPointF Midpoint(const TGPPointF& A, const TGPPointF& B)
{
    return { static_cast<float>((static_cast<double>(A.X) + B.X) / 2),
        static_cast<float>((static_cast<double>(A.Y) + B.Y) / 2) };
}

// An edge point relative to the fit origin: along is its place along its side (X for
// top and bottom, Y for left and right), across its place across it.
struct TRelativeEdge {
    double Along;
    double Across;
};

using TEdgesBySide = std::array<std::vector<TRelativeEdge>, SideCount>;

TEdgesBySide GroupBySide(const std::vector<TPointObj>& EdgePoints, const TGPPointF& Origin)
{
    TEdgesBySide Groups;
    for (const TPointObj& P : EdgePoints) {
        if (!IsSide(P.Side))
            continue;
        const double X = static_cast<double>(P.X) - Origin.X;
        const double Y = static_cast<double>(P.Y) - Origin.Y;
        const bool Horizontal = P.Side == msTop || P.Side == msBottom;
        // Groups are indexed Side - 1: top 0, left 1, right 2, bottom 3. A left point at (3, 5)
        // from Origin gives Along 5, Across 3.
        Groups[P.Side - 1].push_back(Horizontal ? TRelativeEdge { X, Y } : TRelativeEdge { Y, X });
    }
    return Groups;
}

// The five parameters are determined exactly when every side has a point and some
// side has two points at distinct places along it, which fixes the common slope.
bool DeterminesRectangle(const TEdgesBySide& Groups)
{
    bool SlopeFixed = false;
    for (const auto& Side : Groups) {
        if (Side.empty())
            return false;
        for (const TRelativeEdge& E : Side)
            SlopeFixed = SlopeFixed || E.Along != Side.front().Along;
    }
    return SlopeFixed;
}

// Parameters (s, c1, c2, c3, c4): top Y = s X + c1, bottom Y = s X + c2,
// left X = -s Y + c3, right X = -s Y + c4. Rows in the order top, bottom, left, right.
void BuildFitSystem(const TEdgesBySide& Groups, TDoubleMatrix& A, std::vector<double>& Y)
{
    // Maps parameter columns 1 to 4 to sides; Y is pushed in the same loop, so Y[Row] always
    // matches row Row of A.
    const std::array<int, SideCount> SideOrder = { msTop, msBottom, msLeft, msRight };
    int Row = 0;
    for (int Param = 1; Param <= SideCount; ++Param) {
        const int Side = SideOrder[Param - 1];
        // Rotating the rectangle slightly tilts top and bottom by +s and left and right by -s. A
        // top point with Along 2, Across -7 gives row [2, 1, 0, 0, 0] and y -7.
        const double SlopeSign = (Side == msTop || Side == msBottom) ? 1.0 : -1.0;
        for (const TRelativeEdge& E : Groups[Side - 1]) {
            // The matrix starts all zero, so the other offset columns of this row stay 0.
            A.At(Row, 0) = SlopeSign * E.Along;
            A.At(Row, Param) = 1.0;
            Y.push_back(E.Across);
            ++Row;
        }
    }
}

struct TFitLine {
    float X1, Y1, X2, Y2;
};

TFitLine HorizontalSide(double Slope, double C)
{
    // The line through (0, C) and (1000, C + 1000 s), still relative to Origin.
    return { 0.0f, static_cast<float>(C), static_cast<float>(FitLineSpan),
        static_cast<float>(C + FitLineSpan * Slope) };
}

TFitLine VerticalSide(double Slope, double C)
{
    // The line through (C, 0) and (C - 1000 s, 1000), still relative to Origin.
    return { static_cast<float>(C), 0.0f, static_cast<float>(C - FitLineSpan * Slope),
        static_cast<float>(FitLineSpan) };
}

bool Cross(const TFitLine& First, const TFitLine& Second, const TGPPointF& Origin, TGPPointF& Corner)
{
    float X = 0;
    float Y = 0;
    if (!LineIntersection2D(First.X1, First.Y1, First.X2, First.Y2, Second.X1, Second.Y1, Second.X2, Second.Y2, X, Y))
        return false;
    // The intersection is turned back into absolute coordinates by adding Origin.
    Corner = { static_cast<float>(static_cast<double>(X) + Origin.X),
        static_cast<float>(static_cast<double>(Y) + Origin.Y) };
    return true;
}

} // namespace

TMarkObj::TMarkObj(float X, float Y, float Z, float W, float H)
    : Width(W)
    , Height(H)
{
    Position.X = X;
    Position.Y = Y;
    Position.Z = Z;
    // Both measured points start at the nominal centre with Count 0, so the first sample replaces
    // them.
    MeasuredX.X = MeasuredY.X = X;
    MeasuredX.Y = MeasuredY.Y = Y;
}

void TMarkObj::AddSample(TSampleKind Kind, float X, float Y)
{
    // Any kind other than skXProbe goes into MeasuredY.
    TPointObj& M = Kind == skXProbe ? MeasuredX : MeasuredY;
    const double N = M.Count;
    // Incremental mean: with Count 2, mean X 4 and a new X of 7, the result is (7 + 8) / 3 = 5 and
    // Count becomes 3.
    M.X = static_cast<float>((X + M.X * N) / (N + 1));
    M.Y = static_cast<float>((Y + M.Y * N) / (N + 1));
    M.Count = static_cast<float>(N + 1);
}

void TMarkObj::AddEdgePoint(uint8_t Side, int32_t SV, float X, float Y)
{
    TPointObj P;
    P.X = X;
    P.Y = Y;
    P.Side = Side;
    P.SV = SV;
    // Only the list changes here; Count and Residual keep their default 0.
    EdgePoints_.push_back(P);
}

void TMarkObj::RemoveLastEdgePoint()
{
    if (EdgePoints_.empty())
        return;
    const TPointObj Last = EdgePoints_.back();
    EdgePoints_.pop_back();
    if (!IsSide(Last.Side))
        return;
    TPointObj& M = MeanOfSample(*this, Last.Side);
    const double N = M.Count;
    // Taking out the last or only sample would divide by zero, so the mean goes back to Position
    // with Count 0.
    if (N <= 1) {
        MoveToPosition(M, Position);
        return;
    }
    // Inverse of AddSample: a mean of 5 over 3 samples, less a sample of 7, gives (15 - 7) / 2 = 4
    // over 2.
    M.X = static_cast<float>((N * M.X - Last.X) / (N - 1));
    M.Y = static_cast<float>((N * M.Y - Last.Y) / (N - 1));
    M.Count = static_cast<float>(N - 1);
}

TPointObj* TMarkObj::EdgePointAt(int Index)
{
    return Index >= 0 && Index < EdgePointCount() ? &EdgePoints_[Index] : nullptr;
}

const TPointObj* TMarkObj::EdgePointAt(int Index) const
{
    return Index >= 0 && Index < EdgePointCount() ? &EdgePoints_[Index] : nullptr;
}

void TMarkObj::ResetMeasured()
{
    MoveToPosition(MeasuredX, Position);
    MoveToPosition(MeasuredY, Position);
}

void TMarkObj::SetSearchPoint(const TGPPointF& P)
{
    MeasuredX.SetPointF(P);
    MeasuredY.SetPointF(P);
    MeasuredX.Count = MeasuredY.Count = 0;
}

void TMarkObj::Shift(float DX, float DY)
{
    ShiftPoint(Position, DX, DY);
    ShiftPoint(MeasuredX, DX, DY);
    ShiftPoint(MeasuredY, DX, DY);
    // Edge points move with the mark, so a later fit stays in step with Position; stored residuals
    // are unaffected by a translation.
    for (TPointObj& P : EdgePoints_)
        ShiftPoint(P, DX, DY);
}

bool TMarkObj::EdgeEstimate(uint8_t Side, TGPPointF& Point) const
{
    // Sized 5 and indexed by the raw side code; slot 0 stays unused.
    std::array<double, SideCount + 1> SumX {}, SumY {};
    std::array<int, SideCount + 1> Count {};
    for (const TPointObj& P : EdgePoints_) {
        if (!IsSide(P.Side))
            continue;
        SumX[P.Side] += P.X;
        SumY[P.Side] += P.Y;
        ++Count[P.Side];
    }
    auto Mean = [&](uint8_t S, double DX, double DY) {
        // Only called for a side whose Count is above zero.
        return TGPPointF { static_cast<float>(SumX[S] / Count[S] + DX), static_cast<float>(SumY[S] / Count[S] + DY) };
    };
    const double W = Width;
    const double H = Height;
    struct TSideRule {
        uint8_t Opposite;
        double HalfX, HalfY; // nominal midpoint relative to Position
        double AcrossX, AcrossY; // from the opposite side's mean to this side
    };
    // Indexed Side - 1, in enum order. A top side without points but a bottom mean of (10, 20) and
    // H 14.4 gives (10, 5.6).
    static constexpr std::array<TSideRule, SideCount> Rules = { {
        { msBottom, 0, -0.5, 0, -1 }, // top
        { msRight, -0.5, 0, -1, 0 }, // left
        { msLeft, 0.5, 0, 1, 0 }, // right
        { msTop, 0, 0.5, 0, 1 }, // bottom
    } };
    // An invalid side falls back to Position and reports false.
    if (!IsSide(Side)) {
        Point = Position.AsPointF();
        return false;
    }
    const TSideRule& Rule = Rules[Side - 1];
    if (Count[Side] > 0) {
        Point = Mean(Side, 0, 0);
        return true;
    }
    if (Count[Rule.Opposite] > 0) {
        Point = Mean(Rule.Opposite, Rule.AcrossX * W, Rule.AcrossY * H);
        return true;
    }
    // Nominal midpoint, e.g. top at Position.Y - H / 2 since Y runs down.
    Point = { static_cast<float>(Position.X + Rule.HalfX * W), static_cast<float>(Position.Y + Rule.HalfY * H) };
    return false;
}

TGPPointF TMarkObj::GetCenter() const
{
    TGPPointF Top, Left, Right, Bottom;
    // Return values are ignored: sides without data use their nominal midpoints. X comes only from
    // left and right, Y only from top and bottom.
    EdgeEstimate(msTop, Top);
    EdgeEstimate(msLeft, Left);
    EdgeEstimate(msRight, Right);
    EdgeEstimate(msBottom, Bottom);
    return { static_cast<float>((static_cast<double>(Left.X) + Right.X) / 2),
        static_cast<float>((static_cast<double>(Top.Y) + Bottom.Y) / 2) };
}

bool TMarkObj::GetCorners(TMarkCorners& Corners) const
{
    const double X = Position.X;
    const double Y = Position.Y;
    const double W2 = Width / 2.0;
    const double H2 = Height / 2.0;
    auto Point = [](double PX, double PY) { return TGPPointF { static_cast<float>(PX), static_cast<float>(PY) }; };
    // The nominal corners are written first so Corners is valid when the fit fails.
    Corners = { Point(X - W2, Y - H2), Point(X + W2, Y - H2), Point(X - W2, Y + H2) };
    TMarkCorners Fitted;
    // The fit writes into a separate value, so a failed fit never leaves partly changed corners.
    if (!FitRectangle(EdgePoints_, Position.AsPointF(), Fitted))
        return false;
    Corners = Fitted;
    return true;
}

float TMarkObj::FitResidual(const TMarkCorners& Corners)
{
    const auto Q = ParallelogramCorners(Corners.TopLeft, Corners.TopRight, Corners.BottomLeft);
    float Largest = 0;
    for (TPointObj& P : EdgePoints_) {
        // Points without a valid side keep residual 0 and cannot raise Largest.
        P.Residual = 0;
        switch (P.Side) {
        case msTop:
            P.Residual = SignedLineDistance2D(Q[0], Q[1], P.AsPointF());
            break;
        case msLeft:
            P.Residual = SignedLineDistance2D(Q[4], Q[3], P.AsPointF());
            break;
        case msRight:
            P.Residual = SignedLineDistance2D(Q[1], Q[2], P.AsPointF());
            break;
        case msBottom:
            P.Residual = SignedLineDistance2D(Q[3], Q[2], P.AsPointF());
            break;
        default:
            break;
        }
        Largest = std::max(Largest, std::fabs(P.Residual));
    }
    return Largest;
}

float TMarkObj::FittedCenter(TGPPointF& Center)
{
    TMarkCorners Corners;
    // The result is ignored; after a failed fit the nominal corners give Position as the centre.
    GetCorners(Corners);
    const float Largest = FitResidual(Corners);
    // The midpoint of the top-right to bottom-left diagonal is the centre of the parallelogram.
    Center = Midpoint(Corners.TopRight, Corners.BottomLeft);
    return Largest;
}

float TMarkObj::ResidualSumSq() const
{
    double Sum = 0;
    for (const TPointObj& P : EdgePoints_)
        Sum += static_cast<double>(P.Residual) * P.Residual;
    return static_cast<float>(Sum);
}

float TMarkObj::ResidualRMS() const
{
    // Uses the n - 1 divisor of a sample deviation, over whatever Residual values are stored.
    const int N = EdgePointCount();
    if (N < 2)
        return 0;
    return static_cast<float>(std::sqrt(static_cast<double>(ResidualSumSq()) / (N - 1)));
}

bool FitRectangle(const std::vector<TPointObj>& EdgePoints, const TGPPointF& Origin, TMarkCorners& Corners)
{
    // An early exit only: DeterminesRectangle needs at least five points, four sides plus a second
    // place along one of them.
    if (EdgePoints.size() < 3)
        return false;
    const TEdgesBySide Groups = GroupBySide(EdgePoints, Origin);
    if (!DeterminesRectangle(Groups))
        return false;
    size_t RowCount = 0;
    for (const auto& Side : Groups)
        RowCount += Side.size();
    // One slope column and four offset columns; with at least five rows M >= N holds.
    TDoubleMatrix A(static_cast<int>(RowCount), 1 + SideCount);
    std::vector<double> Y;
    BuildFitSystem(Groups, A, Y);
    std::vector<double> P;
    if (!LeastSquares(A, Y, P))
        return false;
    const double S = P[0];
    const TFitLine Top = HorizontalSide(S, P[1]);
    const TFitLine Bottom = HorizontalSide(S, P[2]);
    const TFitLine Left = VerticalSide(S, P[3]);
    const TFitLine Right = VerticalSide(S, P[4]);
    TMarkCorners Fitted;
    // Three corners fix the parallelogram; the bottom-right is not computed.
    if (!Cross(Left, Top, Origin, Fitted.TopLeft) || !Cross(Right, Top, Origin, Fitted.TopRight)
        || !Cross(Left, Bottom, Origin, Fitted.BottomLeft))
        return false;
    Corners = Fitted;
    return true;
}

bool LeastSquares(const TDoubleMatrix& A, const std::vector<double>& Y, std::vector<double>& X)
{
    X.clear();
    const int M = A.Rows;
    const int N = A.Cols;
    // An empty problem, an underdetermined system or a Y of the wrong length fails before any
    // arithmetic.
    if (N <= 0 || M < N || static_cast<int>(Y.size()) != M)
        return false;
    // The normal equations as one augmented matrix [A'A | A'y].
    TDoubleMatrix G(N, N + 1);
    for (int I = 0; I < N; ++I) {
        for (int J = 0; J < N; ++J) {
            double Sum = 0;
            for (int K = 0; K < M; ++K)
                Sum += A.At(K, I) * A.At(K, J);
            G.At(I, J) = Sum;
        }
        double Sum = 0;
        for (int K = 0; K < M; ++K)
            Sum += A.At(K, I) * Y[K];
        G.At(I, N) = Sum;
    }
    // Diagonal entries of A'A are column sums of squares, so the largest one sets the scale of the
    // matrix.
    double Scale = 0;
    for (int I = 0; I < N; ++I)
        Scale = std::max(Scale, std::fabs(G.At(I, I)));
    if (!std::isfinite(Scale) || Scale == 0)
        return false;
    // A pivot within the rounding noise of the matrix's own scale counts as zero, so
    // singular systems fail whatever the size of their coordinates.
    const double Tolerance = 16.0 * N * DBL_EPSILON * Scale;
    // Gauss-Jordan elimination with partial pivoting; when it finishes the left block is the
    // identity, so column N holds the solution.
    for (int Col = 0; Col < N; ++Col) {
        int PivotRow = Col;
        for (int R = Col + 1; R < N; ++R)
            if (std::fabs(G.At(R, Col)) > std::fabs(G.At(PivotRow, Col)))
                PivotRow = R;
        const double Pivot = G.At(PivotRow, Col);
        // Written negated so a NaN pivot fails as well.
        if (!(std::fabs(Pivot) > Tolerance))
            return false;
        if (PivotRow != Col)
            for (int J = 0; J <= N; ++J)
                std::swap(G.At(PivotRow, J), G.At(Col, J));
        // Scaling the pivot row to 1 lets every other row, above and below, be cleared in one
        // pass.
        for (int J = 0; J <= N; ++J)
            G.At(Col, J) /= Pivot;
        for (int R = 0; R < N; ++R) {
            if (R == Col)
                continue;
            const double Factor = G.At(R, Col);
            if (Factor == 0)
                continue;
            for (int J = 0; J <= N; ++J)
                G.At(R, J) -= Factor * G.At(Col, J);
        }
    }
    std::vector<double> Solution(N);
    for (int I = 0; I < N; ++I) {
        Solution[I] = G.At(I, N);
        // Catches overflow that the pivot test cannot see.
        if (!std::isfinite(Solution[I]))
            return false;
    }
    X = std::move(Solution);
    return true;
}
