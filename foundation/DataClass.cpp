/*
 * Serialises small typed values (a base kind plus integer and boolean kinds) to and from a byte
 * stream and gives them a shared interface for reading, comparing and updating. A record is a
 * magic number, a type code and a body size, then the body: the ID, the text's UTF-16 unit count,
 * the units and the kind's payload, with integers stored low byte first. CreateFromStream reads
 * the header, builds an empty object through NewOfType and lets ReadBody check the size before the
 * kind's ReadPayload fills it in. The base virtuals answer "not supported" (false, -2 or 0), and
 * each kind overrides only those that match its own value.
 */
#include "DataClass.h"

#include "ByteStream.h"
#include "NumberText.h"

#include <QString>
#include <QStringDecoder>

#include <vector>

namespace {

// Assembles the four bytes low byte first, whatever the host's byte order; false when fewer than
// four remain.
bool ReadInt32(plat::TStream& stream, int32_t& value)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4)
        return false;
    value = static_cast<int32_t>(
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

void WriteInt32(plat::TStream& stream, int32_t value)
{
    // Shifts the unsigned bits, so a negative value is written as its two's-complement bytes.
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = { uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24) };
    stream.WriteBuffer(bytes, 4);
}

// A leading U+FEFF is part of the text, not a byte-order mark to drop.
std::u16string ToUtf16(const std::string& text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // Decoding to UTF-16 makes the stored count a number of code units: "é" is two UTF-8 bytes but
    // one unit.
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return decoded.toStdU16String();
}

// The text's UTF-16 code units as they are stored, two bytes each, low byte first.
void WriteUtf16(plat::TStream& stream, const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    // The count written is in code units, not bytes; the reader doubles it.
    WriteInt32(stream, static_cast<int32_t>(text.size()));
    stream.WriteBuffer(bytes.data(), bytes.size());
}

bool ReadUtf16(plat::TStream& stream, int32_t count, std::string& text)
{
    // When reached through CreateFromStream, count is non-negative and 2 * count fits within the
    // body size already checked against the stream.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    if (stream.Read(bytes.data(), bytes.size()) != bytes.size())
        return false;
    std::u16string units(static_cast<size_t>(count), u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // Unit by unit: a leading U+FEFF or U+FFFE is text, not a byte-order mark.
    text = QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size())).toStdString();
    return true;
}

std::unique_ptr<TData> NewOfType(int32_t typeCode)
{
    // Each kind starts with ID 0 and a zero value, which ReadBody overwrites. An unknown type code
    // gives null, which CreateFromStream reports as failure.
    switch (typeCode) {
    case TData::TypeData:
        return std::make_unique<TData>(0);
    case TData::TypeInt:
        return std::make_unique<TDataInt>(0, 0);
    case TData::TypeBool:
        return std::make_unique<TDataBool>(0, false);
    default:
        return nullptr;
    }
}

} // namespace

// Order of two values as the comparisons report it: 0 equal, 1 when own < other, else -1.
template <typename T> static int CompareOrdered(T own, T other)
{
    if (own == other)
        return 0;
    return own < other ? 1 : -1;
}

template <typename T> static int UpdateTarget(T own, T& target)
{
    // Returns 1 only when the target actually changed, so the caller can tell whether anything was
    // written.
    if (target == own)
        return 0;
    target = own;
    return 1;
}

// The base defaults: assigning and reading a value fail, comparisons answer -2 (not comparable)
// and updates report no change.
bool TData::AssignFrom(const TData*)
{
    return false;
}

bool TData::GetAsInteger(int32_t&) const
{
    return false;
}

bool TData::GetAsBoolean(bool&) const
{
    return false;
}

int TData::CompareWith(const TData*) const
{
    return -2;
}

int TData::CompareInteger(int32_t) const
{
    return -2;
}

int TData::CompareBoolean(bool) const
{
    return -2;
}

int TData::CompareSingle(float) const
{
    return -2;
}

int TData::UpdateInteger(int32_t&) const
{
    return 0;
}

int TData::UpdateBoolean(bool&) const
{
    return 0;
}

std::unique_ptr<TData> TData::CreateFromStream(plat::TStream& stream)
{
    int32_t magic = 0, typeCode = 0, byteCount = 0;
    if (!ReadInt32(stream, magic) || magic != StreamMagic || !ReadInt32(stream, typeCode)
        || !ReadInt32(stream, byteCount))
        return nullptr;
    std::unique_ptr<TData> data = NewOfType(typeCode);
    // The body size is checked against what remains before any of the body is read, so a corrupt
    // header cannot ask for more bytes than the stream holds.
    if (!data || byteCount < 0 || byteCount > stream.Size() - stream.Position())
        return nullptr;
    if (!data->ReadBody(stream, byteCount))
        return nullptr;
    return data;
}

bool TData::ReadBody(plat::TStream& stream, int64_t bodySize)
{
    int32_t id = 0, count = 0;
    if (!ReadInt32(stream, id) || !ReadInt32(stream, count) || count < 0)
        return false;
    // The 8 covers the ID and count fields, and the sum is in 64 bits so a huge count cannot wrap.
    // For example, two units of text need 8 + 4 + PayloadSize().
    if (int64_t { 8 } + int64_t { 2 } * count + PayloadSize() != bodySize)
        return false;
    std::string text;
    if (!ReadUtf16(stream, count, text) || !ReadPayload(stream))
        return false;
    // The ID and text change only after every read has succeeded.
    id_ = id;
    text_ = std::move(text);
    return true;
}

void TData::WriteToStream(plat::TStream& stream) const
{
    const std::u16string text = ToUtf16(text_);
    WriteInt32(stream, StreamMagic);
    WriteInt32(stream, TypeCode());
    // This is the same body size that ReadBody demands, so a written record reads back.
    WriteInt32(stream, static_cast<int32_t>(8 + 2 * text.size() + static_cast<size_t>(PayloadSize())));
    WriteInt32(stream, id_);
    WriteUtf16(stream, text);
    WritePayload(stream);
}

void TData::CopyIdentityTo(TData& target) const
{
    // Copies only aux_; Clone passes the ID through the constructor.
    target.aux_ = aux_;
}

std::string TDataInt::GetAsText() const
{
    return plat::IntToStr(value_);
}

std::unique_ptr<TData> TDataInt::Clone() const
{
    auto copy = std::make_unique<TDataInt>(ID(), value_);
    CopyIdentityTo(*copy);
    return copy;
}

bool TDataInt::AssignFrom(const TData* source)
{
    // Reads straight into value_. A source without an integer answers false through the base
    // default, which leaves value_ untouched.
    return source && source->GetAsInteger(value_);
}

bool TDataInt::GetAsInteger(int32_t& value) const
{
    value = value_;
    return true;
}

int TDataInt::CompareWith(const TData* other) const
{
    int32_t value = 0;
    // Answers -2 for a null other or for one with no integer, such as a TDataBool.
    if (!other || !other->GetAsInteger(value))
        return -2;
    return CompareInteger(value);
}

int TDataInt::CompareInteger(int32_t value) const
{
    // For example, own 3 against 5 gives 1, and 5 against 3 gives -1.
    return CompareOrdered(value_, value);
}

int TDataInt::UpdateInteger(int32_t& target) const
{
    return UpdateTarget(value_, target);
}

void TDataInt::WritePayload(plat::TStream& stream) const
{
    WriteInt32(stream, value_);
}

bool TDataInt::ReadPayload(plat::TStream& stream)
{
    return ReadInt32(stream, value_);
}

std::string TDataBool::GetAsText() const
{
    return value_ ? "True" : "False";
}

std::unique_ptr<TData> TDataBool::Clone() const
{
    auto copy = std::make_unique<TDataBool>(ID(), value_);
    CopyIdentityTo(*copy);
    return copy;
}

bool TDataBool::AssignFrom(const TData* source)
{
    return source && source->GetAsBoolean(value_);
}

bool TDataBool::GetAsBoolean(bool& value) const
{
    value = value_;
    return true;
}

int TDataBool::CompareWith(const TData* other) const
{
    bool value = false;
    if (!other || !other->GetAsBoolean(value))
        return -2;
    return CompareBoolean(value);
}

int TDataBool::CompareBoolean(bool value) const
{
    // false orders before true, so own false against true gives 1.
    return CompareOrdered(value_, value);
}

int TDataBool::UpdateBoolean(bool& target) const
{
    return UpdateTarget(value_, target);
}

void TDataBool::WritePayload(plat::TStream& stream) const
{
    const uint8_t byte = value_ ? 1 : 0;
    stream.WriteBuffer(&byte, 1);
}

bool TDataBool::ReadPayload(plat::TStream& stream)
{
    uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1)
        return false;
    // Any non-zero byte reads as true.
    value_ = byte != 0;
    return true;
}

TUserCmd::TUserCmd(int32_t ownerID, std::unique_ptr<TData> data, int32_t toolID, int32_t ctrlID, int32_t paramA,
    int32_t paramB, uint8_t byteA, uint8_t byteB, uint16_t wordA)
    : ownerID_(ownerID)
    , data_(std::move(data))
    , toolID_(toolID)
    , ctrlID_(ctrlID)
    , paramA_(paramA)
    , paramB_(paramB)
    , byteA_(byteA)
    , byteB_(byteB)
    , wordA_(wordA)
{
}

std::string KeepText(const std::string& text)
{
    return text;
}

std::string SafeWideFormat(std::string_view format, std::initializer_list<plat::FormatArg> args)
{
    // On a format error this returns the raw format with a marker in front and drops the
    // arguments, instead of throwing.
    try {
        return plat::Format(format, args);
    } catch (const plat::EFormatError&) {
        return "RawFmtErr: " + std::string(format);
    }
}

std::string JoinHints(const std::string& shortHint, const std::string& longHint)
{
    if (longHint.empty())
        return shortHint;
    if (shortHint.empty())
        return longHint;
    // The bar appears only when both parts are present; if one part is empty, the other is
    // returned unchanged.
    return shortHint + "|" + longHint;
}
