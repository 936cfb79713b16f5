/*
 * Tests the PDF output engine by comparing exact bytes. The checks run from single tokens written
 * by TPdfWrite, through dictionaries, arrays, streams and the cross-reference table, to canvas
 * operators, whole files, images made from bitmaps, byte maps and JPEG data, and saving to disk.
 * The helpers in the anonymous namespace capture what a writer, object or document emits into a
 * memory stream as a std::string, inflate zlib data and cut one stream body out of a saved file. A
 * fixed clock keeps the info dictionary's dates the same on every run. Two tests render the saved
 * file through ReadBackPdf and check pixels, and one lowers the process file-size limit so that a
 * save fails.
 */
#include "PdfOut.h"
#include "PdfReadBack.h"

#include "NumberText.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Runs Write against a fresh writer over a memory stream and returns what reached the stream.
// Flush comes before the stream is read so that bytes the writer still holds are not lost.
std::string Written(const std::function<void(TPdfWrite&)>& Write)
{
    plat::TMemoryStream Stream;
    TPdfWrite W(Stream);
    Write(W);
    W.Flush();
    return std::string(Stream.Data().begin(), Stream.Data().end());
}

// Captures one object's own text, such as a dictionary's "<< ... >>", through the lambda overload
// above.
std::string Written(TPdfObject& Object)
{
    return Written([&](TPdfWrite& W) { Object.WriteToStream(W); });
}

// A constant time, so that CreationDate and ModDate in the info dictionary are always the same
// digits and the whole-file comparison can be exact.
const QDateTime FixedTime(QDate(2026, 1, 2), QTime(3, 4, 5));

// The document asks this clock for the time instead of the system clock.
TPdfClock FixedClock()
{
    return [] { return FixedTime; };
}

// The complete file as SaveToStream writes it, including header, cross-reference table and
// trailer.
std::string Saved(TPdfDocument& Document)
{
    plat::TMemoryStream Stream;
    Document.SaveToStream(Stream);
    return std::string(Stream.Data().begin(), Stream.Data().end());
}

// Size is an upper bound on the inflated length. uncompress sets Length to the real count and Out
// is cut to it. The image test passes 200 for 105 and 117 bytes. A result other than Z_OK, for
// example when Size is too small, is recorded as a test failure rather than thrown.
std::string Inflated(std::string_view Packed, size_t Size)
{
    std::string Out(Size, '\0');
    uLongf Length = static_cast<uLongf>(Size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Out.data()), &Length, reinterpret_cast<const Bytef*>(Packed.data()),
                  static_cast<uLong>(Packed.size())),
        Z_OK);
    Out.resize(Length);
    return Out;
}

// The bytes between "stream\n" and "\nendstream" of the object whose definition
// starts with Head.
std::string StreamData(const std::string& File, const std::string& Head)
{
    // Searching from Head means the first stream after that text is taken, even when an earlier
    // object also has a stream.
    const size_t Object = File.find(Head);
    // The 8 skips "\nstream\n", and the newline in front of "endstream" is left out of the result.
    const size_t Start = File.find("\nstream\n", Object) + 8;
    return File.substr(Start, File.find("\nendstream", Start) - Start);
}

// Red, green and blue of an interior pixel.
std::vector<int> RgbAt(const QImage& Image, int X, int Y)
{
    // Alpha is ignored; rendered pages are compared by colour only.
    const QColor C = Image.pixelColor(X, Y);
    return { C.red(), C.green(), C.blue() };
}

} // namespace

TEST(PdfWrite, NumbersAndTokensHaveTheirFixedText)
{
    struct TCase {
        std::function<void(TPdfWrite&)> Write;
        std::string Expected;
    };
    // Reals keep at most two decimals. -7.125 rounds away from zero to -7.13, while -0.004 and
    // -0.0 print as a bare "0" with no sign. WriteRealBlank appends one space, and WriteZeroPadded
    // writes a negative value as all zeros. WriteColor reads red from the low byte, so 0xFFFF00
    // gives "0 1 1" and 0x80/255 gives 0.5. Literal text escapes parentheses, backslash and
    // control characters and drops the carriage return. Names write delimiters and bytes outside
    // the printable range as #XX in upper case.
    const std::vector<TCase> Cases = {
        { [](TPdfWrite& W) { W.WriteReal(1.5); }, "1.5" },
        { [](TPdfWrite& W) { W.WriteReal(2.0); }, "2" },
        { [](TPdfWrite& W) { W.WriteReal(1.25); }, "1.25" },
        { [](TPdfWrite& W) { W.WriteReal(-7.125); }, "-7.13" },
        { [](TPdfWrite& W) { W.WriteReal(-0.004); }, "0" },
        { [](TPdfWrite& W) { W.WriteReal(-0.0); }, "0" },
        { [](TPdfWrite& W) { W.WriteRealBlank(0.004); }, "0 " },
        { [](TPdfWrite& W) { W.WriteRealBlank(-0.009); }, "0 " },
        { [](TPdfWrite& W) { W.WriteRealBlank(12.5); }, "12.5 " },
        { [](TPdfWrite& W) { W.WriteRealBlank(3); }, "3 " },
        { [](TPdfWrite& W) { W.WriteRealBlank(-250.8); }, "-250.8 " },
        { [](TPdfWrite& W) { W.WriteInteger(-42); }, "-42" },
        { [](TPdfWrite& W) { W.WriteZeroPadded(17, 10); }, "0000000017 " },
        { [](TPdfWrite& W) { W.WriteZeroPadded(-3, 5); }, "00000 " },
        { [](TPdfWrite& W) { W.WriteZeroPadded(5000000000, 10); }, "5000000000 " },
        { [](TPdfWrite& W) { W.WriteColor(0xFFFF00); }, "0 1 1 " },
        { [](TPdfWrite& W) { W.WriteColor(0x000080); }, "0.5 0 0 " },
        { [](TPdfWrite& W) { W.WriteLiteralText("a(b)\\c\r\n\t\b\f"); }, "a\\(b\\)\\\\c\\n\\t\\b\\f" },
        { [](TPdfWrite& W) { W.WriteName("Im 1"); }, "Im#201" },
        { [](TPdfWrite& W) { W.WriteName(std::string("a\0b", 3)); }, "a#00b" },
        { [](TPdfWrite& W) { W.WriteName("#%()/<>[]{}"); }, "#23#25#28#29#2F#3C#3E#5B#5D#7B#7D" },
        { [](TPdfWrite& W) { W.WriteName("\x7F\xC3\xA9~!"); }, "#7F#C3#A9~!" },
        { [](TPdfWrite& W) { W.WriteHex(0xFE0A); }, "FE0A" },
    };
    // Each case gets its own writer, so no output carries over from one case to the next.
    for (const TCase& C : Cases)
        EXPECT_EQ(Written(C.Write), C.Expected);
}

TEST(PdfWrite, NumbersKeepThePointWhateverTheUserSeparator)
{
    // The separator is a global setting, so it is set back to '.' before the check. Later tests
    // then see the usual separator.
    plat::SetDecimalSeparator(',');
    const std::string Text = Written([](TPdfWrite& W) { W.WriteRealBlank(1.5); });
    plat::SetDecimalSeparator('.');
    EXPECT_EQ(Text, "1.5 ");
}

TEST(PdfWrite, RejectsNumbersThatHaveNoText)
{
    // NaN, infinity and an 11-digit value for a 10-digit field all throw EPdfInvalidValue rather
    // than writing text. 5000000000 still fits in ten digits and is accepted in the first test.
    EXPECT_THROW(
        Written([](TPdfWrite& W) { W.WriteReal(std::numeric_limits<double>::quiet_NaN()); }), EPdfInvalidValue);
    EXPECT_THROW(Written([](TPdfWrite& W) { W.WriteRealBlank(INFINITY); }), EPdfInvalidValue);
    EXPECT_THROW(Written([](TPdfWrite& W) { W.WriteZeroPadded(10000000000, 10); }), EPdfInvalidValue);
}

TEST(PdfWrite, LongWritesPassTheBufferInOrderAndCountEveryByte)
{
    const std::string Long(700, 'x');
    plat::TMemoryStream Stream;
    TPdfWrite W(Stream);
    W.WriteText(std::string(500, 'a'));
    W.WriteText(Long);
    W.WriteChar('z');
    // Position counts bytes still held in the buffer: 500 + 700 + 1 = 1201 before Flush. The
    // 700-byte write must land after the first 500 bytes, not ahead of them.
    EXPECT_EQ(W.Position(), 1201);
    W.Flush();
    EXPECT_EQ(std::string(Stream.Data().begin(), Stream.Data().end()), std::string(500, 'a') + Long + "z");
}

TEST(PdfObjects, ValuesAndContainersHaveTheirFixedText)
{
    TPdfXref Xref;
    // Target is the first object added to Xref, so it is numbered 1 and written as "1 0 R".
    TPdfDictionary& Target = Xref.Add(std::make_unique<TPdfDictionary>(&Xref));
    TPdfDictionary D(&Xref);
    D.AddItemNumber("A", 1);
    D.AddItemName("B", "X Y");
    // Setting "A" a second time replaces the number and moves the entry after "B" in the output.
    D.AddItemText("A", "t(1)");
    D.AddItem("R", Target);
    // "H", added with true as the third argument, does not appear in the written dictionary.
    D.AddItem("H", std::make_unique<TPdfBoolean>(true), true);
    D.AddItem("F", std::make_unique<TPdfBoolean>(false));
    // Non-ASCII text is written as UTF-16BE hex after the FEFF byte-order mark. Each é becomes
    // 00E9.
    D.AddItemText("U", "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Written(D), "<<\n/B /X#20Y\n/A (t\\(1\\))\n/R 1 0 R\n/F false\n/U <FEFF00E9007400E9>\n>>");
    EXPECT_EQ(D.GetValue("R"), &Target);
    EXPECT_EQ(D.GetValue("Z"), nullptr);

    // FromReals uses the same number format, so -0.001 prints as 0. Adding Target twice gives two
    // references, and removing a name that is not there leaves all 4 items.
    auto Reals = TPdfArray::FromReals(&Xref, { 0.5, 1, -0.001 });
    Reals->Add(Target);
    Reals->Add(Target);
    EXPECT_EQ(Written(*Reals), "[0.5 1 0 1 0 R ]");
    Reals->RemoveName("none");
    EXPECT_EQ(Reals->ItemCount(), 4u);

    // A null object is refused with EPdfInvalidValue. A null object for the table and writing D,
    // which was never added to Xref, through WriteValueToStream are refused with
    // EPdfInvalidOperation.
    EXPECT_THROW(D.AddItem("N", std::unique_ptr<TPdfObject>()), EPdfInvalidValue);
    EXPECT_THROW(Xref.AddObject(nullptr), EPdfInvalidOperation);
    EXPECT_THROW(Written([&](TPdfWrite& W) { D.WriteValueToStream(W); }), EPdfInvalidOperation);
    // Only object 1 exists, so 2 and the negative number both find nothing.
    EXPECT_EQ(Xref.GetObject(2), nullptr);
    EXPECT_EQ(Xref.GetObject(-1), nullptr);
}

TEST(PdfObjects, StreamsFrom100BytesOnAreFlateCompressed)
{
    TPdfXref Xref;
    // 0 and 99 bytes are written as they are; 100 is the first length that is compressed.
    for (size_t Length : { size_t(0), size_t(99), size_t(100) }) {
        TPdfStream S(&Xref, true);
        const std::string Data(Length, 'q');
        S.Writer().WriteText(Data);
        const std::string Text = Written(S);
        if (Length < 100) {
            EXPECT_EQ(Text,
                "<<\n/Length " + plat::IntToStr(static_cast<int64_t>(Length)) + "\n>>\nstream\n" + Data
                    + "\nendstream");
            continue;
        }
        // /Length counts the compressed bytes, not the 100 written, and the filter is given as an
        // array.
        const std::string Packed = StreamData(Text, "<<");
        EXPECT_EQ(Text,
            "<<\n/Length " + plat::IntToStr(static_cast<int64_t>(Packed.size()))
                + "\n/Filter [/FlateDecode ]\n>>\nstream\n" + Packed + "\nendstream");
        EXPECT_EQ(Packed[0], '\x78') << "a zlib stream";
        EXPECT_EQ(Inflated(Packed, Length), Data);
    }
    // A stream made with false stays plain even at 150 bytes.
    TPdfStream Plain(&Xref, false);
    Plain.Writer().WriteText(std::string(150, 'p'));
    EXPECT_EQ(Written(Plain), "<<\n/Length 150\n>>\nstream\n" + std::string(150, 'p') + "\nendstream");
}

TEST(PdfCanvas, OperatorsHaveTheirFixedText)
{
    TPdfDocument Doc(FixedClock());
    // Content streams stay uncompressed here so that the operators can be compared as text.
    Doc.Compression = false;
    TPdfCanvas& C = Doc.Canvas();
    // With no page yet there is no content stream, so this GRestore writes nothing.
    C.GRestore();
    EXPECT_EQ(C.Contents(), nullptr) << "no page, nothing written";
    // After the catalog, info and page tree, the page is object 4 and its content stream object 5,
    // which is the "5 0 obj" searched for below.
    Doc.AddPage();
    C.GSave();
    C.ConcatMatrix(1, 0, 0, -1, 10.5, 842);
    const uint8_t Dash[] = { 5, 5 };
    const uint8_t Solid[] = { 0, 5 };
    C.SetDash(Dash, 0);
    // A dash array whose first entry is 0 is written as the empty array "[]".
    C.SetDash(Solid, 2);
    C.SetLineWidth(0);
    C.MoveTo(1, 2);
    C.LineTo(3.456, -4);
    C.CurveTo(1, 2, 3, 4, 5, 6);
    C.ClosePath();
    C.NewPath();
    C.Stroke();
    C.Fill();
    C.EoFill();
    C.EoClip();
    // Packed colours take red from the low byte: 0xFFFF00 strokes "0 1 1" and 0x0000FF fills "1 0
    // 0".
    C.SetRGBStrokeColor(0xFFFF00);
    C.SetRGBFillColor(0x0000FF);
    // For both RGB and CMYK, true selects the fill operator (rg, k) and false the stroke one (RG,
    // K).
    C.SetRGBColor(true, 0.25, 0.5, 1);
    C.SetRGBColor(false, 0, 0, 0);
    C.SetCMYKColor(true, 0, 1, 0, 0);
    C.SetCMYKColor(false, 0.1, 0.2, 0.3, 0.4);
    // The name goes through WriteName, so the space becomes #20.
    C.DoXObject("Im 1");
    C.GRestore();
    const std::string Expected = "q\n"
                                 "1 0 0 -1 10.5 842 cm\n"
                                 "[5 5 ] 0 d\n"
                                 "[] 2 d\n"
                                 "0 w\n"
                                 "1 2 m\n"
                                 "3.46 -4 l\n"
                                 "1 2 3 4 5 6 c\n"
                                 "h\nn\nS\nf\nf*\nW*\n"
                                 "0 1 1 RG\n"
                                 "1 0 0 rg\n"
                                 "0.25 0.5 1 rg\n"
                                 "0 0 0 RG\n"
                                 "0 1 0 0 k\n"
                                 "0.1 0.2 0.3 0.4 K\n"
                                 "/Im#201 Do\n"
                                 "Q\n";
    EXPECT_EQ(StreamData(Saved(Doc), "5 0 obj"), Expected);
}

TEST(PdfDocument, OnePageFileHasItsFixedBytes)
{
    TPdfDocument Doc(FixedClock());
    Doc.AddPage();
    Doc.Canvas().MoveTo(10, 20.5);
    Doc.Canvas().LineTo(0.004, -3);
    Doc.Canvas().Stroke();

    // Every object ends in "\r\nendobj\r\n". The page gets the default 595 by 842 media box and a
    // CutContour separation colour space. The content stream's /Length 19 counts "10 20.5 m\n"
    // (10), "0 -3 l\n" (7) and "S\n" (2), without the newline before "endstream".
    const std::vector<std::string> Objects = {
        "1 0 obj\r\n<<\n/Type /Catalog\n/PageLayout /SinglePage\n/Pages 3 0 R\n>>\r\nendobj\r\n",
        "2 0 obj\r\n<<\n/Producer (Norwend Corp. PDF engine)\n/CreationDate (D:20260102030405)\n"
        "/ModDate (D:20260102030405)\n>>\r\nendobj\r\n",
        "3 0 obj\r\n<<\n/Type /Pages\n/Kids [4 0 R ]\n/Count 1\n>>\r\nendobj\r\n",
        "4 0 obj\r\n<<\n/MediaBox [0 0 595 842 ]\n/Type /Page\n/Parent 3 0 R\n"
        "/Resources <<\n/Font <<\n>>\n/XObject <<\n>>\n/ProcSet [/PDF /Text /ImageC ]\n"
        "/ColorSpace <<\n/CS1 [/Separation /CutContour /DeviceCMYK <<\n/C0 [0 0 0 0 ]\n/C1 [0 1 0 0 ]\n"
        "/Domain [0 1 ]\n/FunctionType 2\n/N 1\n/Range [0 1 0 1 0 1 0 1 ]\n>> ]\n>>\n>>\n"
        "/Contents 5 0 R\n/Group <<\n/CS /DeviceRGB\n/S /Transparency\n/Type /Group\n>>\n>>\r\nendobj\r\n",
        "5 0 obj\r\n<<\n/Length 19\n>>\nstream\n10 20.5 m\n0 -3 l\nS\n\nendstream\r\nendobj\r\n",
    };
    std::string Expected = "%PDF-1.3\n";
    std::string Xref = "xref\r\n0 6\n0000000000 65535 f\r\n";
    for (const std::string& Object : Objects) {
        // Each entry is the object's byte offset padded to ten digits. The first object follows
        // the 9-byte header, so its entry is "0000000009 00000 n".
        Xref += std::string(10 - plat::IntToStr(static_cast<int64_t>(Expected.size())).size(), '0')
            + plat::IntToStr(static_cast<int64_t>(Expected.size())) + " 00000 n\r\n";
        Expected += Object;
    }
    // startxref must hold the offset at which the "xref" keyword begins, which is the file length
    // after the last object.
    const std::string XrefAt = plat::IntToStr(static_cast<int64_t>(Expected.size()));
    Expected +=
        Xref + "trailer\r\n<<\n/Size 6\n/Root 1 0 R\n/Info 2 0 R\n>>\r\nstartxref\r\n" + XrefAt + "\r\n%%EOF\r\n";
    EXPECT_EQ(Saved(Doc), Expected);
}

TEST(PdfDocument, PageSizesGroupModesAndMisuse)
{
    TPdfDocument Empty(FixedClock());
    plat::TMemoryStream Stream;
    // A document without pages fails in SaveToStream with EPdfInvalidOperation whose text is
    // "GetPage".
    try {
        Empty.SaveToStream(Stream);
        ADD_FAILURE() << "a document without pages was saved";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_STREQ(E.what(), "GetPage");
    }

    TPdfDocument Doc(FixedClock());
    // The default size and the group mode are taken when a page is added. The first page keeps 612
    // by 792 and a DeviceCMYK group even though both settings change before the second page.
    Doc.SetDefaultPageSize(3);
    Doc.GroupMode = 2;
    TPdfPage& Letter = Doc.AddPage();
    Doc.SetDefaultPageSize(5);
    Doc.GroupMode = 0;
    // Pages 4 and 6 are each followed by their content stream, as the Kids array shows.
    TPdfPage& Second = Doc.AddPage();
    Second.SetPageWidth(100);
    Second.SetPageHeight(200);
    EXPECT_EQ(Written(*Letter.GetValue("MediaBox")), "[0 0 612 792 ]");
    EXPECT_EQ(Written(*Second.GetValue("MediaBox")), "[0 0 100 200 ]");
    EXPECT_EQ(Written(*Letter.GetValueAs<TPdfDictionary>("Group")->GetValue("CS")), "/DeviceCMYK");
    EXPECT_EQ(Second.GetValue("Group"), nullptr);
    EXPECT_EQ(Written(*Doc.Root().GetValue("Count")), "2");
    EXPECT_EQ(Written(*Doc.Root().GetValue("Kids")), "[4 0 R 6 0 R ]");
    // The canvas draws on the page added last.
    EXPECT_EQ(&Doc.Canvas().GetPage(), &Second);
    EXPECT_EQ(Second.PageHeight(), 200);
}

TEST(PdfImage, BitmapsAndByteMapsBecomeImageObjects)
{
    TPdfDocument Doc(FixedClock());
    Doc.AddPage();
    QImage Pixel(1, 1, QImage::Format_ARGB32);
    Pixel.setPixel(0, 0, qRgba(16, 32, 48, 255));
    QImage Alpha(2, 1, QImage::Format_Grayscale8);
    Alpha.scanLine(0)[0] = 7;
    Alpha.scanLine(0)[1] = 250;
    // Mask and image come after page 4 and content 5, so they are objects 6 and 7, and the image's
    // /SMask refers to 6.
    TPdfImage& Mask = TPdfImage::CreateFromByteMap(Doc, Alpha);
    Doc.RegisterXObject(&Mask, "M1");
    TPdfImage& Image = TPdfImage::CreateFromBitmap(Doc, Mask.ObjectNumber(), TBitmap32::FromImage(Pixel));
    Doc.RegisterXObject(&Image, "I1");
    EXPECT_EQ(Mask.ObjectNumber(), 6);
    EXPECT_EQ(Image.ObjectNumber(), 7);
    // Using I1 twice lists it once in the page's XObject dictionary. M1, which the canvas never
    // uses, is not listed there at all.
    Doc.Canvas().UseXObject("I1");
    Doc.Canvas().UseXObject("I1");

    const std::string File = Saved(Doc);
    // The byte map keeps its two grey values 7 and 250 as bytes 07 and FA, with DeviceGray and
    // Decode [0 1].
    EXPECT_NE(File.find("6 0 obj\r\n<<\n/Length 2\n/Type /XObject\n/Subtype /Image\n/Width 2\n/Height 1\n"
                        "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n/Interpolate true\n/Decode [0 1 ]\n"
                        "/Name /M1\n>>\nstream\n\x07\xFA\nendstream\r\nendobj\r\n"),
        std::string::npos);
    // The ARGB pixel is stored as the three bytes 16, 32 and 48, without alpha.
    EXPECT_NE(File.find("7 0 obj\r\n<<\n/Length 3\n/Type /XObject\n/Subtype /Image\n/Width 1\n/Height 1\n"
                        "/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Interpolate true\n/SMask 6 0 R\n"
                        "/Name /I1\n>>\nstream\n\x10\x20\x30\nendstream\r\nendobj\r\n"),
        std::string::npos);
    EXPECT_NE(File.find("/XObject <<\n/I1 7 0 R\n>>"), std::string::npos);
}

TEST(PdfImage, LargerImagesAreCompressedWithEveryRowInOrder)
{
    // 7 x 5 RGB pixels (105 bytes) and 13 x 9 grey bytes (117 bytes, rows padded to 16
    // in the image): both compressed, and neither may take the padding along.
    QImage Colors(7, 5, QImage::Format_ARGB32);
    std::string Rgb;
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X) {
            // The expected bytes are the raw channels, so an alpha of 99 does not scale the stored
            // colour.
            Colors.setPixel(X, Y, qRgba(30 * X, 40 * Y, X + Y, 99));
            Rgb += { static_cast<char>(30 * X), static_cast<char>(40 * Y), static_cast<char>(X + Y) };
        }
    QImage Grey(13, 9, QImage::Format_Grayscale8);
    // The fill also sets the row padding to 0xEE, so padding that got into the stream would show
    // up in the comparison.
    Grey.fill(0xEE);
    std::string Bytes;
    for (int Y = 0; Y < 9; ++Y)
        for (int X = 0; X < 13; ++X) {
            Grey.scanLine(Y)[X] = static_cast<uchar>(X * 9 + Y);
            Bytes += static_cast<char>(X * 9 + Y);
        }
    TPdfDocument Doc(FixedClock());
    Doc.AddPage();
    Doc.RegisterXObject(&TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32::FromImage(Colors)), "I1");
    Doc.RegisterXObject(&TPdfImage::CreateFromByteMap(Doc, Grey), "M1");

    const std::string File = Saved(Doc);
    // 200 is only a bound for Inflated; the results must be exactly the 105 and 117 expected
    // bytes.
    EXPECT_EQ(Inflated(StreamData(File, "/Name /I1\n"), 200), Rgb);
    EXPECT_EQ(Inflated(StreamData(File, "/Name /M1\n"), 200), Bytes);
    EXPECT_NE(File.find("/Length " + plat::IntToStr(int64_t(StreamData(File, "/Name /I1\n").size()))
                  + "\n/Filter [/FlateDecode ]\n/Type /XObject"),
        std::string::npos);
    // Saving does not change the document, so a second save gives identical bytes.
    EXPECT_EQ(Saved(Doc), File) << "a second save writes the same";
}

TEST(PdfObjects, DataSetAtOnceIsWrittenAsWrittenDataIs)
{
    TPdfXref Xref;
    // Short data and a stream without a filter stay as they are; longer data is
    // compressed at once and written the same as data written bit by bit.
    const struct {
        size_t Length;
        bool Compressed;
    } Cases[] = { { 99, true }, { 100, true }, { 5000, true }, { 5000, false } };
    for (const auto& C : Cases) {
        std::string Data;
        for (size_t I = 0; I < C.Length; ++I)
            Data += static_cast<char>(I * I % 251);
        TPdfStream Whole(&Xref, C.Compressed);
        Whole.SetData({ reinterpret_cast<const uint8_t*>(Data.data()), Data.size() });
        TPdfStream Piecewise(&Xref, C.Compressed);
        // 7-byte pieces cross any internal buffer boundary at many points.
        for (size_t I = 0; I < Data.size(); I += 7)
            Piecewise.Writer().WriteText(std::string_view(Data).substr(I, 7));
        EXPECT_EQ(Written(Whole), Written(Piecewise)) << C.Length << (C.Compressed ? " compressed" : " plain");
    }

    // 300 bytes is over the 100-byte threshold, so SetData compresses them at once.
    const std::vector<uint8_t> Long(300, 5);
    TPdfStream Twice(&Xref, true);
    Twice.SetData(Long);
    // Data may be set only once, and only into a stream nothing was written to yet.
    EXPECT_THROW(Twice.SetData(Long), EPdfInvalidOperation);
    TPdfStream Used(&Xref, true);
    Used.Writer().WriteChar('x');
    EXPECT_THROW(Used.SetData(Long), EPdfInvalidOperation);
    TPdfStream More(&Xref, true);
    More.SetData(Long);
    More.Writer().WriteChar('x');
    EXPECT_THROW(Written(More), EPdfInvalidOperation) << "compressed data takes nothing more";
    TPdfStream Unfiltered(&Xref, true);
    Unfiltered.SetData(Long);
    // Removing FlateDecode from the filter of already compressed data makes writing the stream
    // fail.
    Unfiltered.Filter().RemoveName("FlateDecode");
    EXPECT_THROW(Written(Unfiltered), EPdfInvalidOperation) << "compressed data keeps its filter";
}

TEST(PdfImage, RegisteringAndUsingNamesFailsAsTold)
{
    TPdfDocument Doc(FixedClock());
    Doc.AddPage();
    QImage Pixel(1, 1, QImage::Format_ARGB32);
    Pixel.fill(Qt::red);
    TPdfImage& First = TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32::FromImage(Pixel));
    TPdfImage& Second = TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32::FromImage(Pixel));
    Doc.RegisterXObject(&First, "Im1");
    // A second name for an already registered object is ignored, so "Other" stays unknown.
    Doc.RegisterXObject(&First, "Other");
    EXPECT_EQ(Doc.FindXObject("Other"), nullptr) << "a named object keeps its name";
    // Returns the message of an EPdfInvalidValue thrown by Action, or "no failure". Other
    // exception types pass through.
    auto Failure = [&](const std::function<void()>& Action) -> std::string {
        try {
            Action();
        } catch (const EPdfInvalidValue& E) {
            return E.what();
        }
        return "no failure";
    };
    EXPECT_EQ(Failure([&] { Doc.RegisterXObject(&Second, "Im1"); }), "RegisterXObject: dup name Im1");
    EXPECT_EQ(Failure([&] { Doc.RegisterXObject(nullptr, "X"); }), "RegisterXObject: no AObject");
    // The content stream is a stream but not an XObject, so it cannot be registered.
    EXPECT_EQ(Failure([&] { Doc.RegisterXObject(Doc.Canvas().Contents(), "X"); }), "RegisterXObject: no XObject");
    EXPECT_EQ(Failure([&] { Doc.Canvas().UseXObject("Nope"); }), "DrawXObject: unknown Nope");
    // An empty bitmap gives no image and throws.
    EXPECT_THROW(TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32()), EPdfInvalidValue);
}

TEST(PdfDocument, SavedFileOpensAndRendersInAnIndependentReader)
{
    QTemporaryDir Dir;
    const std::string Name = Dir.filePath("page.pdf").toStdString();
    TPdfDocument Doc(FixedClock());
    // Size 5 with the width and height set afterwards gives a 200 by 100 page.
    Doc.SetDefaultPageSize(5);
    TPdfPage& Page = Doc.AddPage();
    Page.SetPageWidth(200);
    Page.SetPageHeight(100);
    TPdfCanvas& C = Doc.Canvas();
    // A blue square on the left, a 3 x 3 picture (made large enough to compress) in
    // the middle and a thick stroke in the cut-contour spot colour on the right.
    C.SetRGBFillColor(0xFF0000);
    C.MoveTo(10, 10);
    C.LineTo(60, 10);
    C.LineTo(60, 60);
    C.LineTo(10, 60);
    C.ClosePath();
    C.Fill();
    // 40 x 40 x 3 = 4800 bytes, well above the compression threshold.
    QImage Picture(40, 40, QImage::Format_ARGB32);
    Picture.fill(qRgb(0, 200, 0));
    TPdfImage& Image = TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32::FromImage(Picture));
    Doc.RegisterXObject(&Image, "Im1");
    // UseXObject lists the image in the page's resources, so the Do operator below can find Im1 by
    // name.
    C.UseXObject("Im1");
    C.GSave();
    // Maps the image's unit square to 30 by 30 points at (80, 20), which covers x 80 to 110 and y
    // 20 to 50.
    C.ConcatMatrix(30, 0, 0, 30, 80, 20);
    C.DoXObject("Im1");
    C.GRestore();
    // Selects the page's CS1 separation for stroking at full tint. Its C1 values [0 1 0 0] give
    // the magenta checked below.
    C.Contents()->Writer().WriteText("/CS1 CS 1.00 SCN\n");
    C.SetLineWidth(20);
    C.MoveTo(160, 10);
    C.LineTo(160, 90);
    C.Stroke();
    ASSERT_TRUE(Doc.SaveToFile(Name));

    const TPdfReadBack Read = ReadBackPdf(Name);
    ASSERT_TRUE(Read.Opened);
    EXPECT_FALSE(Read.Repaired) << "the cross-reference table is exact";
    EXPECT_EQ(Read.Pages, 1);
    EXPECT_EQ(Read.Separations, std::vector<std::string>({ "CutContour" }));
    ASSERT_EQ(Read.Page.size(), QSize(200, 100));
    // The rendered image has y pointing down on a page 100 high, so row 65 is y = 35 in the page,
    // inside the square from 10 to 60.
    EXPECT_EQ(RgbAt(Read.Page, 35, 65), std::vector<int>({ 0, 0, 255 })) << "y up: the square is at the bottom";
    // Row 65 is again y = 35, inside the image area from 80 to 110 across and 20 to 50 up.
    EXPECT_EQ(RgbAt(Read.Page, 95, 65), std::vector<int>({ 0, 200, 0 }));
    EXPECT_EQ(RgbAt(Read.Page, 160, 50), std::vector<int>({ 255, 0, 255 })) << "full tint shows as magenta";
    // x = 120 lies between the image and the 20-wide stroke at x = 160, so it stays white.
    EXPECT_EQ(RgbAt(Read.Page, 120, 50), std::vector<int>({ 255, 255, 255 }));
}

TEST(PdfDocument, AFailedSaveReportsFalseAndKeepsTheOldFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("old.pdf");
    {
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    TPdfDocument Doc(FixedClock());
    // Failures are reported by the false result and ErrorText, not by an exception.
    EXPECT_FALSE(Doc.SaveToFile(Name.toStdString())) << "no page";
    EXPECT_NE(Doc.ErrorText(), "");
    Doc.AddPage();
    EXPECT_FALSE(Doc.SaveToFile(Dir.filePath("missing/x.pdf").toStdString()));
    EXPECT_NE(Doc.ErrorText(), "") << "the system's reason";

    // A full disk: the process may write no more than a few bytes.
    QImage Noise(300, 300, QImage::Format_ARGB32);
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 300; ++X)
            Noise.setPixel(X, Y, (X * 7919u + Y * 104729u) * 2654435761u);
    TPdfImage& Image = TPdfImage::CreateFromBitmap(Doc, 0, TBitmap32::FromImage(Noise));
    Doc.RegisterXObject(&Image, "Im1");
    rlimit Old {};
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    Small.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, a write past the limit returns an error (EFBIG) instead of ending the
    // process. std::signal returns the old handler so it can be put back.
    auto* const OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &Small);
    const bool Saved = Doc.SaveToFile(Name.toStdString());
    // The limit and the handler are restored before any check, so a failing check cannot leave the
    // test process limited.
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(Saved);
    // The error text is the system's message for EFBIG.
    EXPECT_EQ(Doc.ErrorText(), "File too large");
    QFile Kept(Name);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    // The failed save left the earlier file unchanged.
    EXPECT_EQ(Kept.readAll(), QByteArray("old"));
    // A later successful save clears ErrorText again.
    EXPECT_TRUE(Doc.SaveToFile(Name.toStdString()));
    EXPECT_EQ(Doc.ErrorText(), "");
}

TEST(PdfImage, JpegDataIsStoredAsItIsAndRenders)
{
    QImage Red(32, 16, QImage::Format_RGB32);
    Red.fill(qRgb(230, 20, 20));
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Red.save(&Buffer, "JPG", 90));
    // Flate data of this length would be compressed, so an unchanged stream shows that JPEG data
    // skips Flate.
    ASSERT_GE(Jpeg.size(), 100) << "long enough to be compressed, were it Flate";
    const std::span<const uint8_t> Bytes(
        reinterpret_cast<const uint8_t*>(Jpeg.constData()), static_cast<size_t>(Jpeg.size()));

    QTemporaryDir Dir;
    const std::string Name = Dir.filePath("jpeg.pdf").toStdString();
    TPdfDocument Doc(FixedClock());
    Doc.SetDefaultPageSize(5);
    TPdfPage& Page = Doc.AddPage();
    Page.SetPageWidth(64);
    Page.SetPageHeight(32);
    TPdfImage& Image = TPdfImage::CreateFromJPEG(Doc, 0, Bytes);
    Doc.RegisterXObject(&Image, "J1");
    Doc.Canvas().UseXObject("J1");
    // Scales the image's unit square to the whole 64 by 32 page, so the centre pixel (32, 16) lies
    // inside it.
    Doc.Canvas().ConcatMatrix(64, 0, 0, 32, 0, 0);
    Doc.Canvas().DoXObject("J1");
    const std::string File = Saved(Doc);
    // Width and height come from the JPEG data itself. The only filter is DCTDecode, and /Length
    // equals the JPEG size.
    const std::string Head = "6 0 obj\r\n<<\n/Length " + plat::IntToStr(Jpeg.size())
        + "\n/Filter [/DCTDecode ]\n/Type /XObject\n/Subtype /Image\n/Width 32\n/Height 16\n/BitsPerComponent 8\n"
          "/ColorSpace /DeviceRGB\n/Interpolate true\n/Name /J1\n>>\nstream\n";
    ASSERT_NE(File.find(Head), std::string::npos);
    EXPECT_EQ(StreamData(File, "6 0 obj"), Jpeg.toStdString());

    ASSERT_TRUE(Doc.SaveToFile(Name));
    const TPdfReadBack Read = ReadBackPdf(Name);
    ASSERT_TRUE(Read.Opened);
    const std::vector<int> Rgb = RgbAt(Read.Page, 32, 16);
    // JPEG is lossy, so each channel is allowed a difference of up to 8.
    EXPECT_NEAR(Rgb[0], 230, 8);
    EXPECT_NEAR(Rgb[1], 20, 8);
    EXPECT_NEAR(Rgb[2], 20, 8);

    const uint8_t Garbage[] = { 0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3 };
    // A short byte sequence, the first 40 bytes of a valid file and empty input are each refused
    // with EPdfInvalidValue.
    EXPECT_THROW(TPdfImage::CreateFromJPEG(Doc, 0, Garbage), EPdfInvalidValue);
    EXPECT_THROW(TPdfImage::CreateFromJPEG(Doc, 0, Bytes.first(40)), EPdfInvalidValue);
    EXPECT_THROW(TPdfImage::CreateFromJPEG(Doc, 0, {}), EPdfInvalidValue);
}

TEST(PdfImage, JpegDataIsEncodedAgainAtTheDocumentsQuality)
{
    QImage Noise(64, 64, QImage::Format_RGB32);
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 64; ++X)
            Noise.setPixel(X, Y, (X * 7919u + Y * 104729u) * 2654435761u);
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Noise.save(&Buffer, "JPG", 100));
    const std::span<const uint8_t> Bytes(
        reinterpret_cast<const uint8_t*>(Jpeg.constData()), static_cast<size_t>(Jpeg.size()));

    TPdfDocument Doc(FixedClock());
    Doc.AddPage();
    // The quality is set before CreateFromJPEG, which encodes the data again at this quality.
    Doc.JpegQuality = 10;
    TPdfImage& Image = TPdfImage::CreateFromJPEG(Doc, 0, Bytes);
    Doc.RegisterXObject(&Image, "J1");
    const std::string Stored = StreamData(Saved(Doc), "6 0 obj");
    // Data encoded at quality 100 and stored again at quality 10 must shrink to less than half its
    // size.
    EXPECT_LT(Stored.size() * 2, Bytes.size());
    // The stored bytes must still decode as a 64 by 64 JPEG.
    const QImage Read =
        QImage::fromData(reinterpret_cast<const uchar*>(Stored.data()), static_cast<int>(Stored.size()), "JPG");
    EXPECT_EQ(Read.size(), QSize(64, 64));
}
