/*
 * Draws a small line chart. Each series holds a colour and its points; any change to the points
 * schedules a repaint. paintEvent() maps every series into the one data rectangle that DataRange()
 * computes, so all lines share the same axes, with Y growing upwards.
 */
#include "ChartPanelClass.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int Margin = 8;

} // namespace

TChartPanel::TChartPanel(QWidget* Parent)
    : QWidget(Parent)
{
}

// A series' index is its position in the list. ClearAll() empties the points but never removes a
// series, so indices stay valid.
int TChartPanel::AddSeries(const QColor& Colour)
{
    Series_.push_back({ Colour, {} });
    return static_cast<int>(Series_.size()) - 1;
}

void TChartPanel::ClearAll()
{
    for (TSeries& S : Series_)
        S.Points.clear();
    update();
}

void TChartPanel::AddPoint(int Series, double X, double Y)
{
    // at() throws std::out_of_range for an index that AddSeries() never returned.
    Series_.at(static_cast<size_t>(Series)).Points.emplace_back(X, Y);
    update();
}

void TChartPanel::SetValues(int Series, const std::vector<float>& Values)
{
    auto& Points = Series_.at(static_cast<size_t>(Series)).Points;
    Points.clear();
    for (size_t I = 0; I < Values.size(); ++I)
        Points.emplace_back(static_cast<double>(I), static_cast<double>(Values[I]));
    update();
}

QRectF TChartPanel::DataRange() const
{
    // Any makes the first point seed all four bounds. With no points at all, the range is (0, 0)
    // to (1, 1).
    bool Any = false;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    for (const TSeries& S : Series_)
        for (const QPointF& P : S.Points) {
            MinX = Any ? std::min(MinX, P.x()) : P.x();
            MaxX = Any ? std::max(MaxX, P.x()) : P.x();
            MinY = Any ? std::min(MinY, P.y()) : P.y();
            MaxY = Any ? std::max(MaxY, P.y()) : P.y();
            Any = true;
        }
    // A flat or single-point series still gets an area to be drawn in.
    if (MaxX - MinX <= 0)
        MaxX = MinX + 1;
    if (MaxY - MinY <= 0)
        MaxY = MinY + 1;
    return QRectF(QPointF(MinX, MinY), QPointF(MaxX, MaxY));
}

void TChartPanel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    const QRectF Plot = QRectF(rect()).adjusted(Margin, Margin, -Margin, -Margin);
    Painter.setPen(QColor(160, 160, 160));
    Painter.drawRect(Plot);
    const QRectF Range = DataRange();
    // Screen Y grows downwards, so the lowest value maps to Plot.bottom() and the highest to
    // Plot.top().
    auto Map = [&](const QPointF& P) {
        return QPointF(Plot.left() + (P.x() - Range.left()) / Range.width() * Plot.width(),
            Plot.bottom() - (P.y() - Range.top()) / Range.height() * Plot.height());
    };
    Painter.setRenderHint(QPainter::Antialiasing);
    for (const TSeries& S : Series_) {
        if (S.Points.empty())
            continue;
        // The path starts at the first point, so the loop's first lineTo() draws a zero-length
        // segment to that same point.
        QPainterPath Line(Map(S.Points.front()));
        for (const QPointF& P : S.Points)
            Line.lineTo(Map(P));
        Painter.setPen(QPen(S.Colour, 1.5));
        Painter.drawPath(Line);
    }
}
