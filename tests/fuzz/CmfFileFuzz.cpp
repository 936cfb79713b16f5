// cmf documents from outside: whatever is read is written back, and the bytes
// written read back to a document that writes the same bytes again.

#include "FuzzSupport.h"

#include "ByteStream.h"
#include "cmf_utils.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Write(const TcmfFile& Document)
{
    plat::TMemoryStream stream;
    TcmfWriter writer;
    fuzz::Check(writer.WriteDocument(&Document, stream), "a document read can be written");
    return stream.Data();
}

TRef<TcmfFile> Read(const uint8_t* Data, size_t Size)
{
    plat::TMemoryStream stream;
    stream.Write(Data, Size);
    stream.SetPosition(0);
    TcmfWriter writer;
    TRef<TcmfFile> document = writer.ReadDocument(stream);
    fuzz::Check(document || !writer.ErrorText().empty(), "a refused document says why");
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    TRef<TcmfFile> document = Read(Data, Size);
    if (!document)
        return 0;
    const std::vector<uint8_t> first = Write(*document);
    TRef<TcmfFile> again = Read(first.data(), first.size());
    fuzz::Check(static_cast<bool>(again), "what was written reads back");
    fuzz::Check(Write(*again) == first, "written again, the same bytes");
    return 0;
}
