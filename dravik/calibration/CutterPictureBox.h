#pragma once

#include "cmf_class.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <vector>

// The cutter's two pictures, shared with the job window; either may be null.
struct TCutterPictures {
    TRef<TcmfFile> Bottom;
    TRef<TcmfFile> Top;
};

// A filled rectangle in paint-box pixels, drawn between the two pictures.
struct TPictureFill {
    QRect Rect;
    QColor Colour;
};

// The calibration dialogs' paint box "pb": the cutter's base, the dialog's rectangles
// over it and the cutting head on top, the pictures' 200 x 500 mm frame turned so that
// the head runs along the box. Without both pictures the box stays empty.
class TCutterPictureBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int BoxWidth = 300;
    static constexpr int BoxHeight = 240;

    TCutterPictureBox(TCutterPictures Pictures, QWidget* Parent);

    void SetFills(std::vector<TPictureFill> Fills);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TCutterPictures FPictures;
    std::vector<TPictureFill> FFills;
};
