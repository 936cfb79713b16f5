#include "FuzzSupport.h"

#include "ByteStream.h"
#include "DataClass.h"

#include <memory>
#include <vector>

// Typed values read from any bytes: a value the reader accepts is written back, and
// what was written reads back to the same value and writes again to the same bytes.
namespace {

std::vector<uint8_t> Written(const TData& value)
{
    plat::TMemoryStream stream;
    value.WriteToStream(stream);
    return stream.Data();
}

std::unique_ptr<TData> ReadBack(const std::vector<uint8_t>& bytes)
{
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(0);
    std::unique_ptr<TData> value = TData::CreateFromStream(stream);
    fuzz::Check(!value || stream.Position() == stream.Size(), "a value written alone is read to its end");
    return value;
}

bool SameValue(const TData& a, const TData& b)
{
    int32_t intA = 0, intB = 0;
    bool boolA = false, boolB = false;
    return a.ID() == b.ID() && a.Text() == b.Text() && a.GetAsText() == b.GetAsText()
        && a.GetAsInteger(intA) == b.GetAsInteger(intB) && intA == intB
        && a.GetAsBoolean(boolA) == b.GetAsBoolean(boolB) && boolA == boolB;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    plat::TMemoryStream input;
    input.WriteBuffer(data, size);
    input.SetPosition(0);
    // A stream may hold several values one after the other.
    while (std::unique_ptr<TData> value = TData::CreateFromStream(input)) {
        const std::vector<uint8_t> bytes = Written(*value);
        std::unique_ptr<TData> again = ReadBack(bytes);
        fuzz::Check(again != nullptr, "a written value reads back");
        fuzz::Check(SameValue(*value, *again), "a value reads back the same");
        fuzz::Check(Written(*again) == bytes, "a value read back writes the same bytes");
    }
    return 0;
}
