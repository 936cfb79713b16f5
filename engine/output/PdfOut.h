#pragma once

#include "Bitmap32.h"
#include "ByteStream.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QImage;

// The system's own PDF 1.3 writer. A document is a graph of PDF objects in memory;
// the indirect ones are numbered by the cross-reference table, which owns them, and
// the whole file is written in one pass when the document is saved. There is no text
// output: no fonts, outlines or open action.

// Misuse of the writer: an operation the document's state does not allow.
class EPdfInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Misuse of the writer: a value it cannot take.
class EPdfInvalidValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 24-bit colour: red in the low byte, then green, then blue.
using TPdfColor = uint32_t;

// A writer with a small fixed buffer in front of a byte stream. It writes PDF's
// tokens; numbers always with a '.' decimal point, whatever the user's separators.
class TPdfWrite {
public:
    explicit TPdfWrite(plat::TStream& Stream);
    TPdfWrite(const TPdfWrite&) = delete;
    TPdfWrite& operator=(const TPdfWrite&) = delete;

    void WriteChar(char C);
    void WriteText(std::string_view Text);
    void WriteBuffer(std::span<const uint8_t> Bytes);
    void WriteInteger(int64_t Value);
    void WriteIntegerBlank(int64_t Value);
    // The value (a negative one as 0) right-aligned with zeros to Width digits, then a
    // blank. A value with more digits raises EPdfInvalidValue.
    void WriteZeroPadded(int64_t Value, int Width);
    // Two decimals with trailing zeros trimmed: 1.5, 2, 1.25; never "-0". A value that
    // is not finite raises EPdfInvalidValue.
    void WriteReal(double Value);
    // The same and a blank; values below 0.01 in size are written "0 ".
    void WriteRealBlank(double Value);
    // Red, green and blue / 255, each as a real and a blank.
    void WriteColor(TPdfColor Color);
    // The bytes with backslash escapes; carriage returns are dropped.
    void WriteLiteralText(std::string_view Text);
    // The bytes with every byte outside '!'..'~' and every delimiter as "#" and two
    // hexadecimal digits.
    void WriteName(std::string_view Name);
    // Four upper-case hexadecimal digits.
    void WriteHex(uint16_t Value);

    // Bytes written so far, counted from the stream's position when the writer began.
    int64_t Position() const { return FFlushed + static_cast<int64_t>(FUsed); }
    void Flush();

private:
    static constexpr size_t BufferSize = 511;

    plat::TStream& FStream;
    std::array<char, BufferSize> FBuffer {};
    size_t FUsed = 0;
    int64_t FFlushed = 0;
};

class TPdfXref;

enum class TPdfObjectType { Direct, Indirect, Virtual };

class TPdfObject {
public:
    virtual ~TPdfObject() = default;
    TPdfObject(const TPdfObject&) = delete;
    TPdfObject& operator=(const TPdfObject&) = delete;

    TPdfObjectType ObjectType() const { return FObjectType; }
    // -1 until the object is numbered.
    int32_t ObjectNumber() const { return FObjectNumber; }
    int32_t GenerationNumber() const { return FGenerationNumber; }
    // Makes the object indirect with the number; the cross-reference table's business.
    void SetObjectNumber(int32_t Number);

    // The value of a direct object; "n g R" for an indirect object or a reference.
    void WriteToStream(TPdfWrite& W);
    // The definition "n g obj" ... "endobj" of an indirect object.
    void WriteValueToStream(TPdfWrite& W);

protected:
    TPdfObject() = default;
    explicit TPdfObject(TPdfObjectType Type, int32_t Number);
    virtual void WriteValue(TPdfWrite&) { }

private:
    TPdfObjectType FObjectType = TPdfObjectType::Direct;
    int32_t FObjectNumber = -1;
    int32_t FGenerationNumber = 0;
};

// A reference to an indirect object by its number.
class TPdfVirtualObject : public TPdfObject {
public:
    explicit TPdfVirtualObject(int32_t Number);
};

class TPdfBoolean : public TPdfObject {
public:
    explicit TPdfBoolean(bool Value)
        : Value(Value)
    {
    }
    bool Value;

protected:
    void WriteValue(TPdfWrite& W) override;
};

class TPdfNumber : public TPdfObject {
public:
    explicit TPdfNumber(int32_t Value)
        : Value(Value)
    {
    }
    int32_t Value;

protected:
    void WriteValue(TPdfWrite& W) override;
};

class TPdfReal : public TPdfObject {
public:
    explicit TPdfReal(double Value)
        : Value(Value)
    {
    }
    double Value;

protected:
    void WriteValue(TPdfWrite& W) override;
};

// A text string (UTF-8): a literal "(...)", or UTF-16 "<FEFF...>" when it holds
// characters beyond ASCII.
class TPdfText : public TPdfObject {
public:
    explicit TPdfText(std::string Value)
        : Value(std::move(Value))
    {
    }
    std::string Value;

protected:
    void WriteValue(TPdfWrite& W) override;
};

// A name, held without its slash.
class TPdfName : public TPdfText {
public:
    using TPdfText::TPdfText;

protected:
    void WriteValue(TPdfWrite& W) override;
};

class TPdfArray : public TPdfObject {
public:
    explicit TPdfArray(TPdfXref* Xref)
        : FXref(Xref)
    {
    }
    static std::unique_ptr<TPdfArray> FromIntegers(TPdfXref* Xref, std::initializer_list<int32_t> Values);
    static std::unique_ptr<TPdfArray> FromNames(TPdfXref* Xref, std::initializer_list<std::string_view> Values);
    static std::unique_ptr<TPdfArray> FromReals(TPdfXref* Xref, std::initializer_list<double> Values);

    // Appends a direct object, which the array then owns.
    void Add(std::unique_ptr<TPdfObject> Object);
    // Appends a reference to an indirect object, unless the array already has one.
    void Add(const TPdfObject& Indirect);
    size_t ItemCount() const { return FItems.size(); }
    // The item; a reference resolved through the cross-reference table.
    TPdfObject* Item(size_t Index) const;
    TPdfName* FindName(std::string_view Name) const;
    void RemoveName(std::string_view Name);

protected:
    void WriteValue(TPdfWrite& W) override;

private:
    TPdfXref* FXref;
    std::vector<std::unique_ptr<TPdfObject>> FItems;
};

class TPdfDictionaryElement {
public:
    TPdfDictionaryElement(std::string Key, std::unique_ptr<TPdfObject> Value, bool Hidden);
    std::string Key;
    std::unique_ptr<TPdfObject> Value;
    bool Hidden;
};

// Keys in the order they were added.
class TPdfDictionary : public TPdfObject {
public:
    explicit TPdfDictionary(TPdfXref* Xref)
        : FXref(Xref)
    {
    }

    // Removes an element with the same key, then appends the key with the direct
    // object, which the dictionary then owns. A missing object raises EPdfInvalidValue.
    void AddItem(std::string_view Key, std::unique_ptr<TPdfObject> Value, bool Hidden = false);
    // The same with a reference to an indirect object.
    void AddItem(std::string_view Key, const TPdfObject& Indirect);
    void AddItemName(std::string_view Key, std::string_view Name);
    void AddItemNumber(std::string_view Key, int32_t Value);
    void AddItemText(std::string_view Key, std::string_view Text);
    // The value, a reference resolved through the cross-reference table; null when the
    // key is absent.
    TPdfObject* GetValue(std::string_view Key) const;
    template <class T> T* GetValueAs(std::string_view Key) const { return dynamic_cast<T*>(GetValue(Key)); }
    void RemoveItem(std::string_view Key);
    // A hidden element is kept but not written.
    void SetHidden(std::string_view Key, bool Hidden);
    // The text of the "Type" value, or empty.
    std::string TypeOf() const;
    size_t ItemCount() const { return FElements.size(); }
    const std::string& KeyAt(size_t Index) const { return FElements[Index].Key; }
    TPdfXref* Xref() const { return FXref; }

protected:
    void WriteValue(TPdfWrite& W) override;

private:
    TPdfXref* FXref;
    std::vector<TPdfDictionaryElement> FElements;
};

// A stream: its dictionary ("Length", "Filter" and what the kind of stream adds) and
// its data, written through Writer. Data of 100 bytes or more is Flate-compressed
// when the filters hold "FlateDecode".
class TPdfStream : public TPdfObject {
public:
    TPdfStream(TPdfXref* Xref, bool Compressed);

    TPdfDictionary& Attributes() { return *FAttributes; }
    TPdfArray& Filter() { return *FFilter; }
    TPdfWrite& Writer() { return FWriter; }
    // The whole of the data of a stream nothing was written to yet. Data that is to be
    // Flate-compressed is compressed at once and only its compressed bytes are kept, so
    // a document of many images never holds their pixels all at once; the stream then
    // takes no further data and keeps its filter. EPdfInvalidOperation for a stream
    // that already has data.
    void SetData(std::span<const uint8_t> Data);

protected:
    void WriteValue(TPdfWrite& W) override;

private:
    bool Deflates(size_t Length) const;
    void WriteData(TPdfWrite& W, std::span<const uint8_t> Bytes);

    std::unique_ptr<TPdfDictionary> FAttributes;
    TPdfArray* FFilter;
    plat::TMemoryStream FData;
    TPdfWrite FWriter;
    std::optional<std::vector<uint8_t>> FDeflated;
};

class TPdfXObject : public TPdfStream {
public:
    using TPdfStream::TPdfStream;
};

class TPdfDocument;

// An image XObject. Images are indirect from the start (the document's table owns
// them) and are drawn on pages once RegisterXObject gave them a name.
class TPdfImage : public TPdfXObject {
public:
    using TPdfXObject::TPdfXObject;

    // An 8-bit grey image (a soft mask) from an 8-bit image; other formats are
    // converted to grey first.
    static TPdfImage& CreateFromByteMap(TPdfDocument& Document, const QImage& ByteMap);
    // An RGB image from a 32-bit bitmap, each pixel's red, green and blue bytes as
    // they are stored (alpha dropped), with "SMask" referring to the mask object when
    // its number is above 0. EPdfInvalidValue for an empty bitmap.
    static TPdfImage& CreateFromBitmap(TPdfDocument& Document, int32_t MaskNumber, const TBitmap32& Bitmap);
    // An image of JPEG data, stored as it is (DCT, never Flate-compressed), grey or RGB
    // as the data says; "SMask" as above. With a JPEG quality set on the document the
    // image is encoded again at that quality. EPdfInvalidValue for data that is no grey
    // or RGB JPEG image.
    static TPdfImage& CreateFromJPEG(TPdfDocument& Document, int32_t MaskNumber, std::span<const uint8_t> Jpeg);
};

class TPdfXrefEntry {
public:
    explicit TPdfXrefEntry(std::unique_ptr<TPdfObject> Value);
    char EntryType = 'n';
    int64_t ByteOffset = 0;
    int32_t GenerationNumber = 0;
    std::unique_ptr<TPdfObject> Value;
};

// The cross-reference table: entry 0 is the free head, every other entry owns one
// indirect object, whose number is the entry's index.
class TPdfXref {
public:
    TPdfXref();
    TPdfXref(const TPdfXref&) = delete;
    TPdfXref& operator=(const TPdfXref&) = delete;

    // Numbers the object and takes it; EPdfInvalidOperation "AddObject" for none or
    // one that is already indirect.
    TPdfObject& AddObject(std::unique_ptr<TPdfObject> Object);
    template <class T> T& Add(std::unique_ptr<T> Object) { return static_cast<T&>(AddObject(std::move(Object))); }
    // Null when the number is out of range.
    TPdfObject* GetObject(int32_t Number) const;
    size_t ItemCount() const { return FEntries.size(); }
    TPdfXrefEntry& Item(size_t Index) { return FEntries[Index]; }

private:
    std::vector<TPdfXrefEntry> FEntries;
};

class TPdfTrailer {
public:
    explicit TPdfTrailer(TPdfXref* Xref);
    TPdfDictionary Attributes;
    int64_t XrefAddress = 0;
};

// The info dictionary.
class TPdfInfo {
public:
    explicit TPdfInfo(TPdfDictionary& Data)
        : FData(Data)
    {
    }
    void SetCreator(std::string_view Creator);

private:
    TPdfDictionary& FData;
};

// A page dictionary with its MediaBox.
class TPdfPage : public TPdfDictionary {
public:
    TPdfPage(TPdfXref* Xref, int32_t Width, int32_t Height);
    void SetPageWidth(int32_t Points);
    void SetPageHeight(int32_t Points);
    int32_t PageHeight() const;

private:
    TPdfArray* FMediaBox;
};

// Writes content-stream operators into the current page's content stream, numbers
// as given (points, PDF's orientation).
class TPdfCanvas {
public:
    explicit TPdfCanvas(TPdfDocument& Document)
        : FDocument(Document)
    {
    }

    void SetPage(TPdfPage& Page);
    // EPdfInvalidOperation "GetPage" when there is no page.
    TPdfPage& GetPage() const;
    // The content stream, for operators the canvas lacks; null without a page.
    TPdfStream* Contents() const { return FContents; }

    void GSave();
    void GRestore();
    void ConcatMatrix(double A, double B, double C, double D, double E, double F);
    // A first value of 0 gives the solid line "[] phase d".
    void SetDash(std::span<const uint8_t> Values, int32_t Phase);
    void SetLineWidth(double Width);
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    void ClosePath();
    void NewPath();
    void Stroke();
    void Fill();
    void EoFill();
    void EoClip();
    // Puts the registered XObject into the page's "XObject" resources.
    void UseXObject(std::string_view Name);
    void DoXObject(std::string_view Name);
    void SetRGBFillColor(TPdfColor Color);
    void SetRGBStrokeColor(TPdfColor Color);
    void SetRGBColor(bool Fill, double R, double G, double B);
    void SetCMYKColor(bool Fill, double C, double M, double Y, double K);

private:
    TPdfWrite* Out() const;
    void Reals(std::initializer_list<double> Values);
    void Operator(std::string_view Text);

    TPdfDocument& FDocument;
    TPdfPage* FPage = nullptr;
    TPdfStream* FContents = nullptr;
};

// The current local time, for documents that are not given a clock.
using TPdfClock = std::function<QDateTime()>;

class TPdfDocument {
public:
    // The clock gives the creation and modification dates.
    explicit TPdfDocument(TPdfClock Clock = {});
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // EPdfInvalidOperation "AddPage" without a pages root.
    TPdfPage& AddPage();
    // Gives an indirect XObject its name on pages ("Name" in its dictionary, kept when
    // it has one); EPdfInvalidValue for none, no XObject, or a name already taken.
    void RegisterXObject(TPdfStream* Object, std::string_view Name);
    // The registered XObject of that name, or null.
    TPdfStream* FindXObject(std::string_view Name) const;
    TPdfInfo Info() { return TPdfInfo(*FInfoData); }
    // 0 A4, 1 A5, 2 A3, 3 Letter, 4 Legal; 5 keeps the current size.
    void SetDefaultPageSize(int Index);

    // Writes the file; an invalid date means now. EPdfInvalidOperation "GetPage" for a
    // document without pages.
    void SaveToStream(plat::TStream& Stream, const QDateTime& Date = {});
    // Writes the file through a temporary file that replaces the target only when
    // complete; false on any failure, with the target left as it was and the reason
    // (the system's, for a write it refused) in ErrorText.
    bool SaveToFile(const std::string& FileName);
    const std::string& ErrorText() const { return FErrorText; }

    TPdfXref& Xref() { return FXref; }
    TPdfCanvas& Canvas() { return FCanvas; }
    TPdfDictionary& Catalog() { return *FCatalog; }
    TPdfDictionary& InfoDictionary() { return *FInfoData; }
    TPdfDictionary& Root() { return *FRoot; }
    const std::vector<TPdfPage*>& Pages() const { return FPages; }
    // Room for the pixel bytes of the image being added, kept from one image to the
    // next so that the images of a document reuse the same memory.
    std::vector<uint8_t>& ImageBytes() { return FImageBytes; }

    // Streams are Flate-compressed while on (the default).
    bool Compression = true;
    // The quality (1 to 100) JPEG images are encoded again at; 0 keeps their data.
    int JpegQuality = 0;
    // 0 no transparency group, 1 DeviceRGB, 2 DeviceCMYK.
    int GroupMode = 1;

private:
    QDateTime Now() const;
    void AddSeparationColorSpace(TPdfDictionary& Resources);
    void AddTransparencyGroup(TPdfPage& Page);

    TPdfClock FClock;
    TPdfXref FXref;
    TPdfTrailer FTrailer;
    std::string FHeader = "%PDF-1.3\n";
    TPdfDictionary* FCatalog = nullptr;
    TPdfDictionary* FInfoData = nullptr;
    TPdfDictionary* FRoot = nullptr;
    std::vector<std::pair<std::string, TPdfStream*>> FXObjects;
    std::vector<TPdfPage*> FPages;
    std::vector<uint8_t> FImageBytes;
    TPdfCanvas FCanvas;
    int32_t FDefaultWidth = 595;
    int32_t FDefaultHeight = 842;
    std::string FErrorText;
};

// The separation colour space [/Separation /Name /DeviceCMYK << ... >>] whose full
// tint shows as the CMYK colour FullTint.
std::unique_ptr<TPdfArray> MakeSeparationColorSpace(
    TPdfXref* Xref, std::string_view Name, const std::array<double, 4>& FullTint);

// "D:" and the date and time as 14 digits, without a time zone.
std::string PdfDateText(const QDateTime& Date);
