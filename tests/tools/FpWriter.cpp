// Turns a picture (PNG or any format Qt reads) into a native raster image file of
// plain 32-bit rows: the build makes Tessora's splash picture with it.

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int32_t Magic = 1234;
// 32-bit pixels, bytes B, G, R, A with straight alpha.
constexpr uint8_t PixelType32 = 6;

void AppendInt32(QByteArray& Bytes, int32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Bytes.append(char(uint32_t(Value) >> (8 * i) & 0xFF));
}

QByteArray NativeImageBytes(const QImage& Picture)
{
    const QImage image = Picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    AppendInt32(bytes, Magic);
    AppendInt32(bytes, image.width());
    AppendInt32(bytes, image.height());
    // Pixel type, no flags (rows neither packed nor coded), three reserved bytes.
    bytes.append(char(PixelType32));
    bytes.append(4, '\0');
    AppendInt32(bytes, 0); // no palette
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            AppendInt32(bytes, int32_t(row[x]));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: fpwriter PICTURE OUTPUT.fp\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "fpwriter: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(NativeImageBytes(picture)) < 0) {
        std::fprintf(stderr, "fpwriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
