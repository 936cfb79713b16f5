/*
 * Builds a PDF file in memory and writes it to a stream. TPdfWrite buffers the bytes, and the
 * TPdfObject family (booleans, numbers, reals, text, names, arrays, dictionaries, streams and
 * images) writes itself in PDF syntax. TPdfXref numbers the objects that become indirect.
 * TPdfDocument creates the catalog, info dictionary and page tree, adds pages with their resources
 * and a contents stream, and keeps registered XObjects by name. TPdfCanvas appends content
 * operators to the contents stream of the current page, and SaveToStream writes every numbered
 * object in order, recording offsets, then the cross-reference table and trailer that point back
 * at them.
 */
#include "PdfOut.h"

#include "JpegCodec.h"
#include "NumberText.h"
#include "SaveFileStream.h"

#include <QImage>
#include <QString>

#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>

namespace {

// Flate level of every compressed stream, and the length below which streams stay
// uncompressed.
constexpr int FlateLevel = 7;
constexpr size_t MinFlateLength = 100;

// Indexed by a nibble, 0 to 15, in WriteName and WriteHex.
const char* const HexDigits = "0123456789ABCDEF";

// '#' counts here too, since it starts the two-digit escapes that WriteName writes.
bool IsNameDelimiter(unsigned char C)
{
    return std::string_view("#%()/<>[]{}").find(static_cast<char>(C)) != std::string_view::npos;
}

// Decides in TPdfText::WriteValue whether a string can go out as a literal; any byte from 0x80 on
// sends it to the UTF-16 hex form.
bool IsAscii(std::string_view Text)
{
    return std::all_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

// Compressed bytes in a buffer of the worst-case size that is never cleared, so that
// only the pages the compressed bytes fill are ever touched.
struct TFlateData {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Size = 0;
    std::span<const uint8_t> View() const { return { Bytes.get(), Size }; }
};

// compressBound gives the largest size compress2 can produce for Length bytes, so the call cannot
// run out of room, and Size comes back as the bytes actually written. Any zlib failure throws
// instead of returning a partial buffer.
TFlateData Deflate(const uint8_t* Data, size_t Length)
{
    uLongf Size = compressBound(static_cast<uLong>(Length));
    TFlateData Out { std::make_unique_for_overwrite<uint8_t[]>(Size) };
    if (compress2(Out.Bytes.get(), &Size, Data, static_cast<uLong>(Length), FlateLevel) != Z_OK)
        throw EPdfInvalidOperation("Flate compression failed");
    Out.Size = Size;
    return Out;
}

} // namespace

// ---------------------------------------------------------------- TPdfWrite

TPdfWrite::TPdfWrite(plat::TStream& Stream)
    : FStream(Stream)
{
}

// Hands the buffered bytes to the stream and adds them to FFlushed, the count of bytes that have
// already left the buffer; it does nothing when nothing is buffered.
void TPdfWrite::Flush()
{
    if (FUsed == 0)
        return;
    FStream.WriteBuffer(FBuffer.data(), FUsed);
    FFlushed += static_cast<int64_t>(FUsed);
    FUsed = 0;
}

void TPdfWrite::WriteChar(char C)
{
    // A full buffer is emptied before the byte is stored, so FUsed never passes BufferSize.
    if (FUsed == BufferSize)
        Flush();
    FBuffer[FUsed++] = C;
}

void TPdfWrite::WriteText(std::string_view Text)
{
    WriteBuffer({ reinterpret_cast<const uint8_t*>(Text.data()), Text.size() });
}

// A span that would overflow the buffer first flushes what is buffered, so bytes keep their order.
// A span larger than the whole buffer then goes straight to the stream; anything smaller is copied
// in.
void TPdfWrite::WriteBuffer(std::span<const uint8_t> Bytes)
{
    if (FUsed + Bytes.size() > BufferSize)
        Flush();
    if (Bytes.size() > BufferSize) {
        FStream.WriteBuffer(Bytes.data(), Bytes.size());
        FFlushed += static_cast<int64_t>(Bytes.size());
        return;
    }
    std::copy(Bytes.begin(), Bytes.end(), FBuffer.begin() + static_cast<ptrdiff_t>(FUsed));
    FUsed += Bytes.size();
}

void TPdfWrite::WriteInteger(int64_t Value)
{
    WriteText(plat::IntToStr(Value));
}

void TPdfWrite::WriteIntegerBlank(int64_t Value)
{
    WriteInteger(Value);
    WriteChar(' ');
}

// Writes Value with leading zeros to exactly Width digits plus a blank, as cross-reference lines
// need: 1234 at width 10 gives "0000001234 ". Negative values are written as zero, and more digits
// than Width throw rather than widen the field.
void TPdfWrite::WriteZeroPadded(int64_t Value, int Width)
{
    const std::string Digits = plat::IntToStr(std::max<int64_t>(Value, 0));
    if (Digits.size() > static_cast<size_t>(Width))
        throw EPdfInvalidValue("number " + Digits + " does not fit " + plat::IntToStr(Width) + " digits");
    WriteText(std::string(static_cast<size_t>(Width) - Digits.size(), '0'));
    WriteText(Digits);
    WriteChar(' ');
}

// Examples: 3.07 becomes 307 hundredths and is written "3.07"; -0.5 becomes -50 and is written
// "-0.5"; 2.0 is written "2" with no point; 1.50 gives "1.5", the trailing zero dropped.
void TPdfWrite::WriteReal(double Value)
{
    // Hundredths, rounded half away from zero; beyond 2^53 there are no decimals left.
    const double Hundredths = std::round(Value * 100);
    if (!std::isfinite(Hundredths) || std::fabs(Hundredths) > 9007199254740992.0)
        throw EPdfInvalidValue("real number out of range");
    const int64_t Scaled = static_cast<int64_t>(Hundredths);
    if (Scaled < 0)
        WriteChar('-');
    const int64_t Magnitude = Scaled < 0 ? -Scaled : Scaled;
    WriteInteger(Magnitude / 100);
    const int64_t Decimals = Magnitude % 100;
    if (Decimals == 0)
        return;
    WriteChar('.');
    WriteChar(static_cast<char>('0' + Decimals / 10));
    if (Decimals % 10 != 0)
        WriteChar(static_cast<char>('0' + Decimals % 10));
}

// Magnitudes below 0.01 are written as a plain 0, so 0.005, which WriteReal would round up to
// "0.01", comes out as "0" here. Each value is followed by one blank so that operands can be run
// together.
void TPdfWrite::WriteRealBlank(double Value)
{
    if (std::fabs(Value) < 0.01)
        WriteChar('0');
    else
        WriteReal(Value);
    WriteChar(' ');
}

// Red is the low byte, then green, then blue, each byte divided by 255: 0x0000FF gives "1 0 0 ",
// and a green byte of 0x80 gives 128 / 255, about 0.502, written "0.5".
void TPdfWrite::WriteColor(TPdfColor Color)
{
    WriteRealBlank((Color & 0xFF) / 255.0);
    WriteRealBlank(((Color >> 8) & 0xFF) / 255.0);
    WriteRealBlank(((Color >> 16) & 0xFF) / 255.0);
}

// Escapes text for a literal ( ) string: parentheses and backslashes get a backslash, backspace,
// tab, newline and form feed get their escape pairs, and carriage returns are dropped. Other bytes
// pass unchanged.
void TPdfWrite::WriteLiteralText(std::string_view Text)
{
    for (char C : Text) {
        switch (C) {
        case '\r':
            break;
        case '\b':
            WriteText("\\b");
            break;
        case '\t':
            WriteText("\\t");
            break;
        case '\n':
            WriteText("\\n");
            break;
        case '\f':
            WriteText("\\f");
            break;
        case '(':
        case ')':
        case '\\':
            WriteChar('\\');
            WriteChar(C);
            break;
        default:
            WriteChar(C);
        }
    }
}

// Writes the name's bytes after the slash. Each byte that cannot stand in a name becomes '#' and
// two upper-case hex digits, so a blank becomes #20 and '#' itself #23.
void TPdfWrite::WriteName(std::string_view Name)
{
    for (char C : Name) {
        const auto Byte = static_cast<unsigned char>(C);
        // Blanks and NUL bytes too: written as they are they would end the name.
        if (Byte <= ' ' || Byte >= 127 || IsNameDelimiter(Byte)) {
            WriteChar('#');
            WriteChar(HexDigits[Byte >> 4]);
            WriteChar(HexDigits[Byte & 15]);
        } else {
            WriteChar(C);
        }
    }
}

// Four hex digits, most significant first: 0x00E9 gives "00E9".
void TPdfWrite::WriteHex(uint16_t Value)
{
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        WriteChar(HexDigits[(Value >> Shift) & 15]);
}

// ---------------------------------------------------------------- objects

TPdfObject::TPdfObject(TPdfObjectType Type, int32_t Number)
    : FObjectType(Type)
    , FObjectNumber(Number)
{
}

// Numbering makes the object indirect. From then on WriteToStream writes a reference to it, and
// WriteValueToStream writes its full definition.
void TPdfObject::SetObjectNumber(int32_t Number)
{
    FObjectType = TPdfObjectType::Indirect;
    FObjectNumber = Number;
}

// Direct objects write their value inline. Indirect and virtual ones write a reference "N G R",
// for example "5 0 R" for object 5 of generation 0.
void TPdfObject::WriteToStream(TPdfWrite& W)
{
    if (FObjectType == TPdfObjectType::Direct) {
        WriteValue(W);
        return;
    }
    W.WriteIntegerBlank(FObjectNumber);
    W.WriteIntegerBlank(FGenerationNumber);
    W.WriteChar('R');
}

// Only an indirect object has a definition of its own, framed as "N G obj" and "endobj" with CR LF
// line ends; a direct or virtual object throws.
void TPdfObject::WriteValueToStream(TPdfWrite& W)
{
    if (FObjectType != TPdfObjectType::Indirect)
        throw EPdfInvalidOperation("WriteValueTo");
    W.WriteIntegerBlank(FObjectNumber);
    W.WriteIntegerBlank(FGenerationNumber);
    W.WriteText("obj\r\n");
    WriteValue(W);
    W.WriteText("\r\nendobj\r\n");
}

// A bare object number that refers to an indirect object held in the cross-reference table;
// Resolved turns it back into that object.
TPdfVirtualObject::TPdfVirtualObject(int32_t Number)
    : TPdfObject(TPdfObjectType::Virtual, Number)
{
}

void TPdfBoolean::WriteValue(TPdfWrite& W)
{
    W.WriteText(Value ? "true" : "false");
}

void TPdfNumber::WriteValue(TPdfWrite& W)
{
    W.WriteInteger(Value);
}

void TPdfReal::WriteValue(TPdfWrite& W)
{
    W.WriteReal(Value);
}

// ASCII text goes out as a literal string. Other text is read as UTF-8 and written as a hex string
// of UTF-16 code units behind the byte order mark FEFF, so a character outside the basic plane
// takes two units.
void TPdfText::WriteValue(TPdfWrite& W)
{
    if (IsAscii(Value)) {
        W.WriteChar('(');
        W.WriteLiteralText(Value);
        W.WriteChar(')');
        return;
    }
    W.WriteText("<FEFF");
    for (char16_t Unit : QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size())).toStdU16String())
        W.WriteHex(Unit);
    W.WriteChar('>');
}

void TPdfName::WriteValue(TPdfWrite& W)
{
    W.WriteChar('/');
    W.WriteName(Value);
}

// ---------------------------------------------------------------- arrays and dictionaries

namespace {

// Arrays and dictionaries own their items, so an indirect object is held in them through a new
// virtual object that carries only its number. A direct object cannot be referenced and throws.
std::unique_ptr<TPdfObject> ReferenceTo(const TPdfObject& Indirect)
{
    if (Indirect.ObjectType() == TPdfObjectType::Direct)
        throw EPdfInvalidValue("a reference needs an indirect object");
    return std::make_unique<TPdfVirtualObject>(Indirect.ObjectNumber());
}

// Follows a virtual item through the table to its object; without a table, or for any other item,
// the item itself is returned. A number outside the table gives null.
TPdfObject* Resolved(TPdfXref* Xref, TPdfObject* Object)
{
    if (Object && Object->ObjectType() == TPdfObjectType::Virtual && Xref)
        return Xref->GetObject(Object->ObjectNumber());
    return Object;
}

// Guards the owning Add calls: null throws, and an indirect object must be added by reference,
// since the table already owns it.
void RequireDirect(const std::unique_ptr<TPdfObject>& Object, const char* Owner)
{
    if (!Object)
        throw EPdfInvalidValue(Owner);
    if (Object->ObjectType() == TPdfObjectType::Indirect)
        throw EPdfInvalidValue(std::string(Owner) + ": an indirect object is added by reference");
}

} // namespace

// Builds a direct array with one TPdfNumber per value; FromNames and FromReals below do the same
// with names and reals.
std::unique_ptr<TPdfArray> TPdfArray::FromIntegers(TPdfXref* Xref, std::initializer_list<int32_t> Values)
{
    auto Array = std::make_unique<TPdfArray>(Xref);
    for (int32_t V : Values)
        Array->Add(std::make_unique<TPdfNumber>(V));
    return Array;
}

std::unique_ptr<TPdfArray> TPdfArray::FromNames(TPdfXref* Xref, std::initializer_list<std::string_view> Values)
{
    auto Array = std::make_unique<TPdfArray>(Xref);
    for (std::string_view V : Values)
        Array->Add(std::make_unique<TPdfName>(std::string(V)));
    return Array;
}

std::unique_ptr<TPdfArray> TPdfArray::FromReals(TPdfXref* Xref, std::initializer_list<double> Values)
{
    auto Array = std::make_unique<TPdfArray>(Xref);
    for (double V : Values)
        Array->Add(std::make_unique<TPdfReal>(V));
    return Array;
}

void TPdfArray::Add(std::unique_ptr<TPdfObject> Object)
{
    RequireDirect(Object, "TPdfArray");
    FItems.push_back(std::move(Object));
}

// Adds a reference unless the array already holds one with the same number, so adding one page
// twice to Kids keeps a single entry.
void TPdfArray::Add(const TPdfObject& Indirect)
{
    for (const auto& Item : FItems)
        if (Item->ObjectType() == TPdfObjectType::Virtual && Item->ObjectNumber() == Indirect.ObjectNumber())
            return;
    FItems.push_back(ReferenceTo(Indirect));
}

// at() throws std::out_of_range for an index past the end; references come back resolved.
TPdfObject* TPdfArray::Item(size_t Index) const
{
    return Resolved(FXref, FItems.at(Index).get());
}

TPdfName* TPdfArray::FindName(std::string_view Name) const
{
    for (const auto& Item : FItems)
        if (auto* N = dynamic_cast<TPdfName*>(Item.get()); N && N->Value == Name)
            return N;
    return nullptr;
}

// Removes every name item equal to Name, not just the first.
void TPdfArray::RemoveName(std::string_view Name)
{
    std::erase_if(FItems, [Name](const std::unique_ptr<TPdfObject>& Item) {
        auto* N = dynamic_cast<TPdfName*>(Item.get());
        return N && N->Value == Name;
    });
}

// Each item is followed by a blank, so an array of 1 and 2 is written "[1 2 ]".
void TPdfArray::WriteValue(TPdfWrite& W)
{
    W.WriteChar('[');
    for (const auto& Item : FItems) {
        Item->WriteToStream(W);
        W.WriteChar(' ');
    }
    W.WriteChar(']');
}

TPdfDictionaryElement::TPdfDictionaryElement(std::string Key, std::unique_ptr<TPdfObject> Value, bool Hidden)
    : Key(std::move(Key))
    , Value(std::move(Value))
    , Hidden(Hidden)
{
    if (!this->Value)
        throw EPdfInvalidValue("TPdfDictionaryElement");
}

// Keys stay unique: an existing entry with the key is removed first, so replacing a value moves
// its key to the end of the writing order.
void TPdfDictionary::AddItem(std::string_view Key, std::unique_ptr<TPdfObject> Value, bool Hidden)
{
    RequireDirect(Value, "TPdfDictionaryElement");
    RemoveItem(Key);
    FElements.emplace_back(std::string(Key), std::move(Value), Hidden);
}

void TPdfDictionary::AddItem(std::string_view Key, const TPdfObject& Indirect)
{
    AddItem(Key, ReferenceTo(Indirect));
}

void TPdfDictionary::AddItemName(std::string_view Key, std::string_view Name)
{
    AddItem(Key, std::make_unique<TPdfName>(std::string(Name)));
}

void TPdfDictionary::AddItemNumber(std::string_view Key, int32_t Value)
{
    AddItem(Key, std::make_unique<TPdfNumber>(Value));
}

void TPdfDictionary::AddItemText(std::string_view Key, std::string_view Text)
{
    AddItem(Key, std::make_unique<TPdfText>(std::string(Text)));
}

// The first entry with Key, resolved through the table when it is a reference; null when the key
// is absent.
TPdfObject* TPdfDictionary::GetValue(std::string_view Key) const
{
    for (const auto& E : FElements)
        if (E.Key == Key)
            return Resolved(FXref, E.Value.get());
    return nullptr;
}

void TPdfDictionary::RemoveItem(std::string_view Key)
{
    std::erase_if(FElements, [Key](const TPdfDictionaryElement& E) { return E.Key == Key; });
}

// Hidden entries stay in the dictionary and can still be read, but WriteValue leaves them out.
void TPdfDictionary::SetHidden(std::string_view Key, bool Hidden)
{
    for (auto& E : FElements)
        if (E.Key == Key)
            E.Hidden = Hidden;
}

std::string TPdfDictionary::TypeOf() const
{
    const auto* Type = GetValueAs<TPdfName>("Type");
    return Type ? Type->Value : std::string();
}

// Each visible entry goes on its own line as "/Key value".
void TPdfDictionary::WriteValue(TPdfWrite& W)
{
    W.WriteText("<<\n");
    for (const auto& E : FElements) {
        if (E.Hidden)
            continue;
        W.WriteChar('/');
        W.WriteName(E.Key);
        W.WriteChar(' ');
        E.Value->WriteToStream(W);
        W.WriteChar('\n');
    }
    W.WriteText(">>");
}

// ---------------------------------------------------------------- streams

TPdfStream::TPdfStream(TPdfXref* Xref, bool Compressed)
    : FAttributes(std::make_unique<TPdfDictionary>(Xref))
    , FWriter(FData)
{
    // A placeholder; WriteData overwrites it with the real byte count each time the stream is
    // written.
    FAttributes->AddItemNumber("Length", 0);
    auto Filter = Compressed ? TPdfArray::FromNames(Xref, { "FlateDecode" }) : std::make_unique<TPdfArray>(Xref);
    // FFilter points into the array the dictionary owns, so it stays valid only while the Filter
    // entry is not replaced or removed.
    FFilter = Filter.get();
    FAttributes->AddItem("Filter", std::move(Filter));
}

// Flate applies only while the filter names it and the data reach MinFlateLength: with the filter,
// 99 bytes stay raw and 100 are compressed.
bool TPdfStream::Deflates(size_t Length) const
{
    return FFilter->FindName("FlateDecode") && Length >= MinFlateLength;
}

// Sets the whole content once. The writer is flushed first so that earlier Writer() output counts,
// and any earlier data throws. Short data go through the writer uncompressed; long data are
// compressed now and kept in FDeflated, so the caller may reuse its buffer at once and saves do
// not compress them again.
void TPdfStream::SetData(std::span<const uint8_t> Data)
{
    FWriter.Flush();
    if (FDeflated || !FData.Data().empty())
        throw EPdfInvalidOperation("SetData: the stream has data");
    if (!Deflates(Data.size())) {
        FWriter.WriteBuffer(Data);
        return;
    }
    const TFlateData Packed = Deflate(Data.data(), Data.size());
    FDeflated.emplace(Packed.View().begin(), Packed.View().end());
}

// Length is set to the bytes actually written, so it matches the compressed size when Flate was
// applied.
void TPdfStream::WriteData(TPdfWrite& W, std::span<const uint8_t> Bytes)
{
    if (Bytes.size() > static_cast<size_t>(INT32_MAX))
        throw EPdfInvalidValue("stream too long");
    FAttributes->GetValueAs<TPdfNumber>("Length")->Value = static_cast<int32_t>(Bytes.size());
    FAttributes->WriteToStream(W);
    W.WriteText("\nstream\n");
    W.WriteBuffer(Bytes);
    W.WriteText("\nendstream");
}

// Three cases, in order: data compressed by SetData are written as kept; data written through
// Writer() that Deflates accepts are compressed now, on each save; anything else is written raw.
void TPdfStream::WriteValue(TPdfWrite& W)
{
    FWriter.Flush();
    const std::span<const uint8_t> Data = FData.Data();
    if (FDeflated) {
        if (!Data.empty() || !FFilter->FindName("FlateDecode"))
            throw EPdfInvalidOperation("a stream compressed in advance takes no more data and keeps its filter");
        WriteData(W, *FDeflated);
        return;
    }
    if (Deflates(Data.size())) {
        WriteData(W, Deflate(Data.data(), Data.size()).View());
        return;
    }
    // With raw data, FlateDecode is taken out of the filter array itself, so later saves of this
    // stream write it raw as well. A JPEG image keeps its DCTDecode name, and with it a visible
    // Filter entry.
    FFilter->RemoveName("FlateDecode");
    // Hidden rather than removed: the stream keeps its filter array for the next save.
    FAttributes->SetHidden("Filter", FFilter->ItemCount() == 0);
    WriteData(W, Data);
}

// ---------------------------------------------------------------- images

namespace {

// Every image gets 8 bits per component and Interpolate set to true; the colour space name decides
// how many components a pixel has.
void AddImageAttributes(TPdfImage& Image, int Width, int Height, std::string_view ColorSpace)
{
    TPdfDictionary& A = Image.Attributes();
    A.AddItemName("Type", "XObject");
    A.AddItemName("Subtype", "Image");
    A.AddItemNumber("Width", Width);
    A.AddItemNumber("Height", Height);
    A.AddItemNumber("BitsPerComponent", 8);
    A.AddItemName("ColorSpace", ColorSpace);
    A.AddItem("Interpolate", std::make_unique<TPdfBoolean>(true));
}

// Checks only that the source has pixels, then adds an empty image stream to the table with the
// document's compression setting.
TPdfImage& NewImage(TPdfDocument& Document, const QImage& Source)
{
    if (Source.isNull())
        throw EPdfInvalidValue("an image needs pixels");
    return Document.Xref().Add(std::make_unique<TPdfImage>(&Document.Xref(), Document.Compression));
}

} // namespace

// Grey and alpha images are taken as they are; any other format is first converted to grey. Rows
// are copied one by one because QImage pads each scan line to a multiple of four bytes: a 10-pixel
// row occupies 12 bytes, of which only 10 are copied. The bytes are gathered in the document's
// shared ImageBytes buffer, which SetData copies or compresses before returning.
TPdfImage& TPdfImage::CreateFromByteMap(TPdfDocument& Document, const QImage& ByteMap)
{
    TPdfImage& Image = NewImage(Document, ByteMap);
    const bool Direct = ByteMap.format() == QImage::Format_Grayscale8 || ByteMap.format() == QImage::Format_Alpha8;
    const QImage Bytes = Direct ? ByteMap : ByteMap.convertToFormat(QImage::Format_Grayscale8);
    AddImageAttributes(Image, Bytes.width(), Bytes.height(), "DeviceGray");
    Image.Attributes().AddItem("Decode", TPdfArray::FromIntegers(&Document.Xref(), { 0, 1 }));
    const auto Width = static_cast<size_t>(Bytes.width());
    std::vector<uint8_t>& Data = Document.ImageBytes();
    Data.resize(Width * static_cast<size_t>(Bytes.height()));
    for (int Y = 0; Y < Bytes.height(); ++Y)
        std::copy_n(
            Bytes.constScanLine(Y), Width, Data.begin() + static_cast<ptrdiff_t>(Width * static_cast<size_t>(Y)));
    Image.SetData(Data);
    return Image;
}

// Pixels are read as 32-bit values with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7,
// and the top byte is dropped: 0xFF336699 becomes the bytes 33 66 99. Transparency can come only
// from the object that MaskNumber names. A number of 0 or below adds no SMask, and the number is
// not checked against the table.
TPdfImage& TPdfImage::CreateFromBitmap(TPdfDocument& Document, int32_t MaskNumber, const TBitmap32& Bitmap)
{
    if (Bitmap.Empty())
        throw EPdfInvalidValue("an image needs pixels");
    TPdfImage& Image = Document.Xref().Add(std::make_unique<TPdfImage>(&Document.Xref(), Document.Compression));
    AddImageAttributes(Image, Bitmap.Width(), Bitmap.Height(), "DeviceRGB");
    if (MaskNumber > 0)
        Image.Attributes().AddItem("SMask", std::make_unique<TPdfVirtualObject>(MaskNumber));
    // The rows follow one another without gaps, so the pixels are one run.
    const auto Count = static_cast<size_t>(Bitmap.PixelCount());
    const uint32_t* Pixels = Bitmap.Bits();
    std::vector<uint8_t>& Data = Document.ImageBytes();
    Data.resize(3 * Count);
    for (size_t I = 0; I < Count; ++I) {
        Data[3 * I] = static_cast<uint8_t>(Pixels[I] >> 16);
        Data[3 * I + 1] = static_cast<uint8_t>(Pixels[I] >> 8);
        Data[3 * I + 2] = static_cast<uint8_t>(Pixels[I]);
    }
    Image.SetData(Data);
    return Image;
}

namespace {

struct TJpegHeader {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// Manager comes first, so the pointer the library keeps in Info.err also addresses the whole
// struct; that is how JpegFailed finds the jump buffer.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// Replaces the library's default error exit, which ends the process, with a jump back to the
// setjmp in ReadJpegHeader.
[[noreturn]] void JpegFailed(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

// Silences warnings and trace messages.
void JpegQuiet(j_common_ptr, int) { }

// The size and samples per pixel of JPEG data; false for data the decoder refuses. No
// object with a destructor lives here: a decoder error returns by longjmp.
bool ReadJpegHeader(std::span<const uint8_t> Data, TJpegHeader& Header)
{
    jpeg_decompress_struct Info {};
    TJpegError Error {};
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = JpegFailed;
    Error.Manager.emit_message = JpegQuiet;
    // A decoder error lands here with a non-zero return; the decompressor is destroyed and the
    // data are refused.
    if (setjmp(Error.Jump)) {
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data.data(), static_cast<unsigned long>(Data.size()));
    // Only the header is parsed. TRUE makes a tables-only datastream an error instead of a
    // success.
    const bool Read = jpeg_read_header(&Info, TRUE) == JPEG_HEADER_OK;
    Header = { static_cast<int>(Info.image_width), static_cast<int>(Info.image_height), Info.num_components };
    jpeg_destroy_decompress(&Info);
    return Read;
}

// The image decoded and encoded again at Quality (1 to 100); false when the data
// cannot be decoded, so that they are stored as they are.
bool Recompress(std::span<const uint8_t> Jpeg, int Quality, std::vector<uint8_t>& Recoded)
{
    // DecodeJpeg is bounded by TBitmap32::MaxPixels. A null result or a failed encode returns
    // false, so the caller keeps the original bytes.
    const std::unique_ptr<TBitmap32> Pixels = DecodeJpeg(Jpeg.data(), Jpeg.size(), TBitmap32::MaxPixels);
    return Pixels && EncodeJpeg(*Pixels, std::clamp(Quality, 1, 100), Recoded);
}

} // namespace

// Accepts only grey or RGB JPEG data, with one or three components; CMYK and undecodable data
// throw. With JpegQuality 0 the bytes are embedded unchanged. Otherwise they are recoded, and the
// header is read again so that width, height and components describe the recoded bytes.
TPdfImage& TPdfImage::CreateFromJPEG(TPdfDocument& Document, int32_t MaskNumber, std::span<const uint8_t> Jpeg)
{
    TJpegHeader Header;
    if (Jpeg.empty() || !ReadJpegHeader(Jpeg, Header) || (Header.Components != 1 && Header.Components != 3))
        throw EPdfInvalidValue("CreateFromJPEG: no grey or RGB JPEG image");
    std::vector<uint8_t> Recoded;
    if (Document.JpegQuality != 0 && Recompress(Jpeg, Document.JpegQuality, Recoded)) {
        Jpeg = Recoded;
        ReadJpegHeader(Jpeg, Header);
    }
    TPdfImage& Image = Document.Xref().Add(std::make_unique<TPdfImage>(&Document.Xref(), Document.Compression));
    AddImageAttributes(Image, Header.Width, Header.Height, Header.Components == 1 ? "DeviceGray" : "DeviceRGB");
    if (MaskNumber > 0)
        Image.Attributes().AddItem("SMask", std::make_unique<TPdfVirtualObject>(MaskNumber));
    // DCTDecode replaces FlateDecode in the filter, so Deflates refuses the stream and the JPEG
    // bytes are written exactly as given. They go through Writer() rather than SetData, which
    // could compress them.
    Image.Filter().RemoveName("FlateDecode");
    Image.Filter().Add(std::make_unique<TPdfName>("DCTDecode"));
    Image.Writer().WriteBuffer(Jpeg);
    return Image;
}

// ---------------------------------------------------------------- table, trailer, info, page

TPdfXrefEntry::TPdfXrefEntry(std::unique_ptr<TPdfObject> Value)
    : Value(std::move(Value))
{
}

// Entry 0 is the free-list head that every cross-reference table starts with: type f, generation
// 65535. Because it takes number 0, the first object added gets number 1.
TPdfXref::TPdfXref()
{
    TPdfXrefEntry& Free = FEntries.emplace_back(nullptr);
    Free.EntryType = 'f';
    Free.GenerationNumber = 65535;
}

// Takes ownership of a direct object and makes it indirect, numbered by its position in the table.
// Entries are only appended, so numbers never shift. Null or already numbered objects throw.
TPdfObject& TPdfXref::AddObject(std::unique_ptr<TPdfObject> Object)
{
    if (!Object || Object->ObjectType() != TPdfObjectType::Direct)
        throw EPdfInvalidOperation("AddObject");
    Object->SetObjectNumber(static_cast<int32_t>(FEntries.size()));
    return *FEntries.emplace_back(std::move(Object)).Value;
}

// Null for numbers outside the table, and for entry 0, which holds no object.
TPdfObject* TPdfXref::GetObject(int32_t Number) const
{
    if (Number < 0 || static_cast<size_t>(Number) >= FEntries.size())
        return nullptr;
    return FEntries[static_cast<size_t>(Number)].Value.get();
}

TPdfTrailer::TPdfTrailer(TPdfXref* Xref)
    : Attributes(Xref)
{
    // A placeholder; SaveToStream sets it to the entry count.
    Attributes.AddItemNumber("Size", 0);
}

void TPdfInfo::SetCreator(std::string_view Creator)
{
    FData.AddItemText("Creator", Creator);
}

TPdfPage::TPdfPage(TPdfXref* Xref, int32_t Width, int32_t Height)
    : TPdfDictionary(Xref)
{
    // MediaBox [0 0 Width Height] in points. FMediaBox keeps the array so that the setters below
    // can change its third and fourth numbers in place.
    auto MediaBox = TPdfArray::FromIntegers(Xref, { 0, 0, Width, Height });
    FMediaBox = MediaBox.get();
    AddItem("MediaBox", std::move(MediaBox));
}

void TPdfPage::SetPageWidth(int32_t Points)
{
    // Item 2 of [0 0 W H] is the width and item 3 the height; both are TPdfNumber because the
    // constructor built them with FromIntegers.
    static_cast<TPdfNumber*>(FMediaBox->Item(2))->Value = Points;
}

void TPdfPage::SetPageHeight(int32_t Points)
{
    static_cast<TPdfNumber*>(FMediaBox->Item(3))->Value = Points;
}

int32_t TPdfPage::PageHeight() const
{
    return static_cast<TPdfNumber*>(FMediaBox->Item(3))->Value;
}

// ---------------------------------------------------------------- canvas

void TPdfCanvas::SetPage(TPdfPage& Page)
{
    // Drawing goes to the page's contents stream. While FContents is null, every operator below
    // writes nothing.
    FPage = &Page;
    FContents = Page.GetValueAs<TPdfStream>("Contents");
}

TPdfPage& TPdfCanvas::GetPage() const
{
    if (!FPage)
        throw EPdfInvalidOperation("GetPage");
    return *FPage;
}

TPdfWrite* TPdfCanvas::Out() const
{
    return FContents ? &FContents->Writer() : nullptr;
}

// Operands are written before their operator, each followed by a blank, because content streams
// are postfix: MoveTo(10, 20) writes "10 20 m".
void TPdfCanvas::Reals(std::initializer_list<double> Values)
{
    if (TPdfWrite* W = Out())
        for (double V : Values)
            W->WriteRealBlank(V);
}

void TPdfCanvas::Operator(std::string_view Text)
{
    if (TPdfWrite* W = Out())
        W->WriteText(Text);
}

void TPdfCanvas::GSave()
{
    Operator("q\n");
}

void TPdfCanvas::GRestore()
{
    Operator("Q\n");
}

void TPdfCanvas::ConcatMatrix(double A, double B, double C, double D, double E, double F)
{
    Reals({ A, B, C, D, E, F });
    Operator("cm\n");
}

// Writes a dash array and phase. An empty pattern, or one starting with 0, writes [] for a solid
// line; {3, 2} with phase 0 gives "[3 2 ] 0 d".
void TPdfCanvas::SetDash(std::span<const uint8_t> Values, int32_t Phase)
{
    TPdfWrite* W = Out();
    if (!W)
        return;
    W->WriteChar('[');
    if (!Values.empty() && Values[0] != 0)
        for (uint8_t V : Values)
            W->WriteIntegerBlank(V);
    W->WriteText("] ");
    W->WriteInteger(Phase);
    W->WriteText(" d\n");
}

void TPdfCanvas::SetLineWidth(double Width)
{
    Reals({ Width });
    Operator("w\n");
}

void TPdfCanvas::MoveTo(double X, double Y)
{
    Reals({ X, Y });
    Operator("m\n");
}

void TPdfCanvas::LineTo(double X, double Y)
{
    Reals({ X, Y });
    Operator("l\n");
}

void TPdfCanvas::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    Reals({ X1, Y1, X2, Y2, X3, Y3 });
    Operator("c\n");
}

void TPdfCanvas::ClosePath()
{
    Operator("h\n");
}

void TPdfCanvas::NewPath()
{
    Operator("n\n");
}

void TPdfCanvas::Stroke()
{
    Operator("S\n");
}

void TPdfCanvas::Fill()
{
    Operator("f\n");
}

void TPdfCanvas::EoFill()
{
    Operator("f*\n");
}

void TPdfCanvas::EoClip()
{
    Operator("W*\n");
}

// Makes a registered XObject usable on the current page by adding a reference to it, under its
// name, to the page's XObject resources, once per page. DoXObject must come after this call, since
// the name is resolved only through those resources. An unknown name, or a page without XObject
// resources, throws.
void TPdfCanvas::UseXObject(std::string_view Name)
{
    TPdfStream* Object = FDocument.FindXObject(Name);
    if (!Object)
        throw EPdfInvalidValue("DrawXObject: unknown " + std::string(Name));
    auto* Resources = GetPage().GetValueAs<TPdfDictionary>("Resources");
    auto* XObjects = Resources ? Resources->GetValueAs<TPdfDictionary>("XObject") : nullptr;
    if (!XObjects)
        throw EPdfInvalidValue("DrawXObject: no XObject");
    if (!XObjects->GetValue(Name))
        XObjects->AddItem(Name, *Object);
}

// Paints the named XObject under the current transformation, as "/Name Do".
void TPdfCanvas::DoXObject(std::string_view Name)
{
    TPdfWrite* W = Out();
    if (!W)
        return;
    W->WriteChar('/');
    W->WriteName(Name);
    W->WriteText(" Do\n");
}

// Writes the packed colour through WriteColor, red from the low byte, then the non-stroking
// operator rg; SetRGBStrokeColor does the same with RG.
void TPdfCanvas::SetRGBFillColor(TPdfColor Color)
{
    if (TPdfWrite* W = Out())
        W->WriteColor(Color);
    Operator("rg\n");
}

void TPdfCanvas::SetRGBStrokeColor(TPdfColor Color)
{
    if (TPdfWrite* W = Out())
        W->WriteColor(Color);
    Operator("RG\n");
}

void TPdfCanvas::SetRGBColor(bool Fill, double R, double G, double B)
{
    Reals({ R, G, B });
    Operator(Fill ? "rg\n" : "RG\n");
}

// Components run from 0 to 1; k sets the fill colour and K the stroke colour.
void TPdfCanvas::SetCMYKColor(bool Fill, double C, double M, double Y, double K)
{
    Reals({ C, M, Y, K });
    Operator(Fill ? "k\n" : "K\n");
}

// ---------------------------------------------------------------- document

namespace {

struct TPageSize {
    int32_t Width;
    int32_t Height;
};

// Default page sizes in points, width then height, chosen by index in SetDefaultPageSize.
constexpr TPageSize PageSizes[] = { { 595, 842 }, { 419, 595 }, { 842, 1190 }, { 612, 792 }, { 612, 1008 } };

// The spot colour of the cut contour, and the CMYK colour its full tint shows as.
constexpr std::string_view SpotName = "CutContour";
// C, M, Y and K of the full tint: magenta only.
constexpr std::array<double, 4> SpotC1 = { 0, 1, 0, 0 };

} // namespace

// Builds [/Separation /Name /DeviceCMYK function]. The function is of type 2 with exponent N 1, so
// it interpolates linearly from C0, no ink, to FullTint: with SpotC1, tint 0.5 shows as 0 0.5 0 0.
// Domain is the tint range, and Range bounds each of the four outputs to 0 to 1.
std::unique_ptr<TPdfArray> MakeSeparationColorSpace(
    TPdfXref* Xref, std::string_view Name, const std::array<double, 4>& FullTint)
{
    auto Function = std::make_unique<TPdfDictionary>(Xref);
    Function->AddItem("C0", TPdfArray::FromReals(Xref, { 0, 0, 0, 0 }));
    Function->AddItem("C1", TPdfArray::FromReals(Xref, { FullTint[0], FullTint[1], FullTint[2], FullTint[3] }));
    Function->AddItem("Domain", TPdfArray::FromIntegers(Xref, { 0, 1 }));
    Function->AddItemNumber("FunctionType", 2);
    Function->AddItemNumber("N", 1);
    Function->AddItem("Range", TPdfArray::FromIntegers(Xref, { 0, 1, 0, 1, 0, 1, 0, 1 }));

    auto Separation = TPdfArray::FromNames(Xref, { "Separation", Name, "DeviceCMYK" });
    Separation->Add(std::move(Function));
    return Separation;
}

// The PDF date form: D: followed by four digits of year and two each of month, day, hour, minute
// and second, with no time-zone part.
std::string PdfDateText(const QDateTime& Date)
{
    const QDate D = Date.date();
    const QTime T = Date.time();
    return plat::Format(
        "D:%.4d%.2d%.2d%.2d%.2d%.2d", { D.year(), D.month(), D.day(), T.hour(), T.minute(), T.second() });
}

// The catalog, the info dictionary and the page tree are added in that order to a table that holds
// only entry 0, so they become objects 1, 2 and 3. The trailer reaches the first two through Root
// and Info, and the catalog reaches the page tree through Pages.
TPdfDocument::TPdfDocument(TPdfClock Clock)
    : FClock(std::move(Clock))
    , FTrailer(&FXref)
    , FCanvas(*this)
{
    FCatalog = &FXref.Add(std::make_unique<TPdfDictionary>(&FXref));
    FCatalog->AddItemName("Type", "Catalog");
    FTrailer.Attributes.AddItem("Root", *FCatalog);
    FCatalog->AddItemName("PageLayout", "SinglePage");

    FInfoData = &FXref.Add(std::make_unique<TPdfDictionary>(&FXref));
    FInfoData->AddItemText("Producer", "Norwend Corp. PDF engine");
    FTrailer.Attributes.AddItem("Info", *FInfoData);
    FInfoData->AddItemText("CreationDate", PdfDateText(Now()));

    FRoot = &FXref.Add(std::make_unique<TPdfDictionary>(&FXref));
    FRoot->AddItemName("Type", "Pages");
    FRoot->AddItem("Kids", std::make_unique<TPdfArray>(&FXref));
    FRoot->AddItemNumber("Count", 0);
    FCatalog->AddItem("Pages", *FRoot);
}

// An injected clock makes the creation and modification dates repeatable; without one, the local
// system time is used.
QDateTime TPdfDocument::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

// Affects only pages added afterwards. An index outside the table is ignored and keeps the
// previous size.
void TPdfDocument::SetDefaultPageSize(int Index)
{
    if (Index < 0 || Index >= static_cast<int>(std::size(PageSizes)))
        return;
    FDefaultWidth = PageSizes[Index].Width;
    FDefaultHeight = PageSizes[Index].Height;
}

// Throws when the page tree has no Kids array. The page is numbered, appended to Kids and counted
// before its entries are filled, and Count is taken from Kids. Resources hold empty Font and
// XObject dictionaries, a ProcSet and the cut-contour colour space. The contents stream is a
// separate numbered object, compressed when Compression is set. The canvas then switches to the
// new page.
TPdfPage& TPdfDocument::AddPage()
{
    auto* Kids = FRoot ? FRoot->GetValueAs<TPdfArray>("Kids") : nullptr;
    if (!Kids)
        throw EPdfInvalidOperation("AddPage");
    TPdfPage& Page = FXref.Add(std::make_unique<TPdfPage>(&FXref, FDefaultWidth, FDefaultHeight));
    FPages.push_back(&Page);
    Kids->Add(Page);
    FRoot->GetValueAs<TPdfNumber>("Count")->Value = static_cast<int32_t>(Kids->ItemCount());

    Page.AddItemName("Type", "Page");
    Page.AddItem("Parent", *FRoot);
    auto Resources = std::make_unique<TPdfDictionary>(&FXref);
    Resources->AddItem("Font", std::make_unique<TPdfDictionary>(&FXref));
    Resources->AddItem("XObject", std::make_unique<TPdfDictionary>(&FXref));
    Resources->AddItem("ProcSet", TPdfArray::FromNames(&FXref, { "PDF", "Text", "ImageC" }));
    TPdfDictionary& ResourcesRef = *Resources;
    Page.AddItem("Resources", std::move(Resources));
    Page.AddItem("Contents", FXref.Add(std::make_unique<TPdfStream>(&FXref, Compression)));
    AddTransparencyGroup(Page);
    AddSeparationColorSpace(ResourcesRef);
    FCanvas.SetPage(Page);
    return Page;
}

// GroupMode 0 adds no group; 2 gives a CMYK blending space, and any other value RGB.
void TPdfDocument::AddTransparencyGroup(TPdfPage& Page)
{
    if (GroupMode == 0)
        return;
    auto Group = std::make_unique<TPdfDictionary>(&FXref);
    Group->AddItemName("CS", GroupMode == 2 ? "DeviceCMYK" : "DeviceRGB");
    Group->AddItemName("S", "Transparency");
    Group->AddItemName("Type", "Group");
    Page.AddItem("Group", std::move(Group));
}

// Each page gets the cut-contour separation as CS1 in its colour space resources, so that its
// content can select the spot by that name.
void TPdfDocument::AddSeparationColorSpace(TPdfDictionary& Resources)
{
    auto ColorSpaces = std::make_unique<TPdfDictionary>(&FXref);
    ColorSpaces->AddItem("CS1", MakeSeparationColorSpace(&FXref, SpotName, SpotC1));
    Resources.AddItem("ColorSpace", std::move(ColorSpaces));
}

// Makes an XObject stream drawable by name through UseXObject. It must have /Type /XObject and be
// in the table. An object that already has a Name entry returns at once, keeping its first name,
// and a name taken by another object throws. The name is also written into the object as /Name.
void TPdfDocument::RegisterXObject(TPdfStream* Object, std::string_view Name)
{
    if (!Object)
        throw EPdfInvalidValue("RegisterXObject: no AObject");
    if (Object->Attributes().TypeOf() != "XObject")
        throw EPdfInvalidValue("RegisterXObject: no XObject");
    // Images are numbered when they are created; anything else has no owner here.
    if (Object->ObjectType() != TPdfObjectType::Indirect)
        throw EPdfInvalidValue("RegisterXObject: not in the cross-reference table");
    if (Object->Attributes().GetValue("Name"))
        return;
    if (FindXObject(Name))
        throw EPdfInvalidValue("RegisterXObject: dup name " + std::string(Name));
    FXObjects.emplace_back(std::string(Name), Object);
    Object->Attributes().AddItemName("Name", Name);
}

TPdfStream* TPdfDocument::FindXObject(std::string_view Name) const
{
    for (const auto& [Registered, Object] : FXObjects)
        if (Registered == Name)
            return Object;
    return nullptr;
}

// Needs at least one page: GetPage throws before anything is written. Objects go out in number
// order from 1, each with its byte offset recorded for the table. Each table line is 20 bytes: ten
// offset digits, a blank, five generation digits, a blank, the entry type and CR LF. Entry 0
// writes offset 0, generation 65535 and f.
void TPdfDocument::SaveToStream(plat::TStream& Stream, const QDateTime& Date)
{
    FCanvas.GetPage();
    FInfoData->AddItemText("ModDate", PdfDateText(Date.isValid() ? Date : Now()));
    FCatalog->RemoveItem("OpenAction");

    TPdfWrite W(Stream);
    W.WriteText(FHeader);
    for (size_t I = 1; I < FXref.ItemCount(); ++I) {
        TPdfXrefEntry& Entry = FXref.Item(I);
        Entry.ByteOffset = W.Position();
        Entry.Value->WriteValueToStream(W);
    }
    // The startxref line at the end points back at this offset.
    FTrailer.XrefAddress = W.Position();
    W.WriteText("xref\r\n0 ");
    W.WriteInteger(static_cast<int64_t>(FXref.ItemCount()));
    W.WriteChar('\n');
    for (size_t I = 0; I < FXref.ItemCount(); ++I) {
        const TPdfXrefEntry& Entry = FXref.Item(I);
        W.WriteZeroPadded(Entry.ByteOffset, 10);
        W.WriteZeroPadded(Entry.GenerationNumber, 5);
        W.WriteChar(Entry.EntryType);
        W.WriteText("\r\n");
    }
    FTrailer.Attributes.GetValueAs<TPdfNumber>("Size")->Value = static_cast<int32_t>(FXref.ItemCount());
    W.WriteText("trailer\r\n");
    FTrailer.Attributes.WriteToStream(W);
    W.WriteText("\r\nstartxref\r\n");
    W.WriteInteger(FTrailer.XrefAddress);
    W.WriteText("\r\n%%EOF\r\n");
    W.Flush();
}

// Any std::exception from opening, writing or committing is caught; its reason goes to FErrorText
// and the result is false. The commit runs only after SaveToStream has returned.
bool TPdfDocument::SaveToFile(const std::string& FileName)
{
    FErrorText.clear();
    try {
        plat::TSaveFileStream File(FileName);
        SaveToStream(File);
        File.CommitOrFail();
        return true;
    } catch (const std::exception& E) {
        FErrorText = plat::FailureReason(E);
        return false;
    }
}
