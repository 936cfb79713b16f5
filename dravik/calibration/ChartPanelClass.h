#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

// A small line chart of our own: a few series of points drawn as lines over shared
// axes that fit all of them, for the residuals of the marks and the sensitivity sweep.
class TChartPanel : public QWidget {
    Q_OBJECT
public:
    struct TSeries {
        QColor Colour;
        std::vector<QPointF> Points;
    };

    explicit TChartPanel(QWidget* Parent = nullptr);

    // Adds a series and returns its index.
    int AddSeries(const QColor& Colour);
    void ClearAll();
    void AddPoint(int Series, double X, double Y);
    // Replaces a series by the values at X = 0, 1, 2, ...
    void SetValues(int Series, const std::vector<float>& Values);

    // The data range all series span, widened where it has no extent.
    QRectF DataRange() const;

    QSize sizeHint() const override { return { 320, 160 }; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::vector<TSeries> Series_;
};
