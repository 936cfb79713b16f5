/*
 * Draws small antialiased pictures on transparent 32-bit images and adds them to image lists: the
 * folder, deleted-folder, done-folder and slab pictures for tree rows, and the three zoom
 * magnifiers for tool buttons. Picture() wraps every drawing routine, and ToolDrawings fixes the
 * zoom pictures' order for both AddToolImages and ToolPicture.
 */
#include "LabelCutterImages.h"

#include "ImageList.h"
#include "JobTreeModel.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// A folder's outline in a 16-pixel square at the origin.
QPainterPath FolderPath()
{
    QPainterPath path;
    // The .5 coordinates put the one-pixel outline on pixel centres, so antialiasing draws it
    // crisp instead of smearing it over two pixels.
    path.moveTo(1.5, 3.5);
    path.lineTo(6.5, 3.5);
    path.lineTo(8, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    return path;
}

void DrawFolder(QPainter& Painter, QColor Fill)
{
    // The outline is the fill darkened: darker(160) divides its brightness by 1.6.
    Painter.setPen(Fill.darker(160));
    Painter.setBrush(Fill);
    Painter.drawPath(FolderPath());
}

void DrawDeletedFolder(QPainter& Painter)
{
    DrawFolder(Painter, QColor(176, 176, 176));
    Painter.setPen(QPen(QColor(192, 0, 0), 2));
    Painter.drawLine(QPointF(6, 7), QPointF(11, 12));
    Painter.drawLine(QPointF(11, 7), QPointF(6, 12));
}

void DrawDoneFolder(QPainter& Painter)
{
    DrawFolder(Painter, QColor(240, 200, 96));
    Painter.setPen(QPen(QColor(0, 144, 0), 2));
    Painter.drawPolyline(QPolygonF({ QPointF(5, 9), QPointF(7.5, 11.5), QPointF(12, 7) }));
}

// A sheet of media with copies packed on it.
void DrawSlab(QPainter& Painter)
{
    Painter.setPen(QColor(96, 96, 96));
    Painter.setBrush(Qt::white);
    // The sheet spans x 3.5 to 12.5 and y 0.5 to 15.5, so the four copies below all lie inside it.
    Painter.drawRect(QRectF(3.5, 0.5, 9, 15));
    // No pen, so the copies are plain filled blocks.
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0, 64, 192));
    for (const QRectF copy : { QRectF(5, 2, 3, 4), QRectF(9, 2, 2, 4), QRectF(5, 8, 6, 3), QRectF(5, 12, 4, 2) })
        Painter.drawRect(copy);
}

// A magnifying glass; Sign draws what its lens shows.
void DrawMagnifier(QPainter& Painter, const std::function<void(QPainter&)>& Sign)
{
    Painter.setPen(QPen(QColor(64, 64, 64), 2.5, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn before the lens, so the lens covers its inner end.
    Painter.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    Painter.setPen(QPen(QColor(48, 96, 160), 1.5));
    Painter.setBrush(QColor(224, 240, 255));
    Painter.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    // Left set for Sign, so its strokes are drawn in this blue 1.5-wide pen; the lens brush stays
    // set as well.
    Painter.setPen(QPen(QColor(0, 64, 192), 1.5));
    Sign(Painter);
}

void DrawZoomIn(QPainter& Painter)
{
    DrawMagnifier(Painter, [](QPainter& P) {
        P.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
        P.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    });
}

void DrawZoomOut(QPainter& Painter)
{
    DrawMagnifier(Painter, [](QPainter& P) { P.drawLine(QPointF(4, 6.5), QPointF(9, 6.5)); });
}

void DrawZoomAll(QPainter& Painter)
{
    DrawMagnifier(Painter, [](QPainter& P) {
        // The brush still holds the lens fill, so it is cleared to draw only the frame.
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRectF(4, 4.5, 5, 4));
    });
}

constexpr int PictureSize = 16;
using TDrawPicture = void (*)(QPainter&);
// ToolPicture indexes this array by TToolPicture, so that value must be 0 to 2 in this order.
constexpr TDrawPicture ToolDrawings[] = { DrawZoomIn, DrawZoomOut, DrawZoomAll };

// One picture of the size on a transparent ground, drawn with soft edges.
QImage Picture(void (*Draw)(QPainter&), int Width = PictureSize, int Height = PictureSize)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A null Draw leaves the picture fully transparent.
    if (Draw) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        Draw(painter);
    }
    return image;
}

} // namespace

void AddTreeImages(plat::TImageList& List)
{
    // A job row's picture is blank: its preview takes that place.
    for (int index = 0; index <= tiSlab; ++index) {
        void (*draw)(QPainter&) = nullptr;
        switch (index) {
        case tiFolder:
            // A lambda without captures converts to the plain function pointer draw holds.
            draw = [](QPainter& Painter) { DrawFolder(Painter, QColor(240, 200, 96)); };
            break;
        case tiDeletedFolder:
            draw = DrawDeletedFolder;
            break;
        case tiDoneFolder:
            draw = DrawDoneFolder;
            break;
        case tiSlab:
            draw = DrawSlab;
            break;
        default:
            break;
        }
        // The picture takes the list's own size rather than PictureSize.
        List.Add(Picture(draw, List.Width(), List.Height()));
    }
}

void AddToolImages(plat::TImageList& List)
{
    for (TDrawPicture draw : ToolDrawings)
        List.Add(Picture(draw, List.Width(), List.Height()));
}

QImage ToolPicture(TToolPicture Which)
{
    // Without a list, the picture is the default 16-pixel square.
    return Picture(ToolDrawings[Which]);
}
