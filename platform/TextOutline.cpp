/*
 * Builds text outlines through Qt. The text is laid out unhinted at a 1000-pixel font as a
 * QPainterPath and turned into a TGPPath. That path is then scaled to the em size asked and moved
 * so that its baseline lies one scaled ascent below the origin.
 */
#include "TextOutline.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QString>

#include <cmath>

namespace {

// The size the outlines are taken at before they are scaled to the em size asked.
constexpr int OutlinePixelSize = 1000;

QString FontFamily(std::string_view Family)
{
    // Only this exact family name is replaced; any other is handed to Qt as given.
    if (Family == "Arial")
        return QStringLiteral("Liberation Sans");
    return QString::fromUtf8(Family.data(), static_cast<qsizetype>(Family.size()));
}

} // namespace

TGPPath TextOutlinePath(std::string_view Text, std::string_view Family, float EmSize, const TGPPointF& Origin)
{
    // !(EmSize > 0) is also true for NaN, so NaN, zero, negative and infinite sizes all give the
    // empty path.
    if (Text.empty() || !(EmSize > 0.0f) || !std::isfinite(EmSize))
        return TGPPath(TGPFillMode::Winding);
    QFont Font(FontFamily(Family));
    Font.setPixelSize(OutlinePixelSize);
    Font.setHintingPreference(QFont::PreferNoHinting);
    Font.setKerning(true);
    const qreal Ascent = QFontMetricsF(Font).ascent();
    QPainterPath Outline;
    Outline.addText(0, 0, Font, QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
    TGPPath Path = TGPPath::FromPainterPath(Outline, TGPFillMode::Winding);
    const double Scale = static_cast<double>(EmSize) / OutlinePixelSize;
    // addText puts the baseline at y 0, so adding the scaled ascent puts the layout box's top at
    // Origin. For example, EmSize 12 gives Scale 0.012, and an ascent of 905 pixels puts the
    // baseline 10.86 below Origin.Y.
    const TGPMatrix ToLayout { static_cast<float>(Scale), 0, 0, static_cast<float>(Scale), Origin.X,
        static_cast<float>(Origin.Y + Ascent * Scale) };
    Path.Transform(ToLayout);
    return Path;
}
