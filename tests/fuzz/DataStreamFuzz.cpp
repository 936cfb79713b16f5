// Reads a script of typed values from the input: each value is introduced by one byte
// that selects its kind. What is read is written back, and must give the same bytes
// (objects: writing the loaded object and loading that again gives the same bytes).

#include "ParamClass.h"
#include "StreamLoader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using plat::TMemoryStream;

void Require(bool Condition)
{
    // Aborts without a message, so the fuzzer keeps the input.
    if (!Condition)
        std::abort();
}

// The bytes of the input from Start to the data stream's position.
bool SameAsInput(const uint8_t* Data, int64_t Start, int64_t End, const TMemoryStream& Out)
{
    // The value's bytes in the input run from Start to End; Out must hold exactly that many bytes,
    // and the same ones.
    const auto Length = static_cast<size_t>(End - Start);
    return Out.Data().size() == Length && (Length == 0 || std::memcmp(Out.Memory(), Data + Start, Length) == 0);
}

std::vector<uint8_t> StoredObject(const TObject* Object)
{
    TMemoryStream Out;
    TDataStream Writer(Out);
    Writer.WriteObject(Object);
    return Out.Data();
}

void CheckObjectRoundTrip(const TObject* Object)
{
    // Stored, read back and stored again, an object must give the same bytes twice.
    const std::vector<uint8_t> First = StoredObject(Object);
    TMemoryStream In;
    In.WriteBuffer(First.data(), First.size());
    In.SetPosition(0);
    TDataStream Reader(In);
    TObject* Again = nullptr;
    Require(Reader.ReadObject(Again));
    Require(StoredObject(Again) == First);
    TObject::Free(Again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream Input;
    Input.WriteBuffer(Data, Size);
    Input.SetPosition(0);
    TDataStream Stream(Input);
    uint8_t Kind = 0;
    // Each value is preceded by a kind byte; a value that cannot be read ends the run.
    while (Stream.TryReadByte(Kind)) {
        // Taken after the kind byte, so only the value's own bytes are compared.
        const int64_t Start = Stream.GetPosition();
        TMemoryStream Out;
        TDataStream Writer(Out);
        bool Canonical = true;
        // Kind modulo 6: int, single, string, wide string, object, or object list.
        switch (Kind % 6) {
        case 0: {
            int32_t Value = 0;
            if (!Stream.TryReadInt(Value))
                return 0;
            Writer.WriteInt(Value);
            break;
        }
        case 1: {
            float Value = 0;
            if (!Stream.TryReadSingle(Value))
                return 0;
            Writer.WriteSingle(Value);
            break;
        }
        case 2: {
            std::string Value;
            if (!Stream.TryReadString(Value))
                return 0;
            Writer.WriteString(Value);
            break;
        }
        case 3: {
            std::string Value;
            if (!Stream.TryReadWideString(Value))
                return 0;
            Writer.WriteWideString(Value);
            // An empty wide string is compared with the input only when it used exactly 4 bytes;
            // an empty one read from any other length is not.
            Canonical = !Value.empty() || Stream.GetPosition() - Start == 4;
            break;
        }
        case 4: {
            TObject* Object = nullptr;
            // When CountFits refuses or the object cannot be read, the run ends.
            if (!Stream.CountFits(1, 4) || !Stream.ReadObject(Object))
                return 0;
            CheckObjectRoundTrip(Object);
            TObject::Free(Object);
            // Objects are checked by their stored bytes, not against the input.
            Canonical = false;
            break;
        }
        default: {
            TObjectPtrList List;
            if (!Stream.CountFits(1, 4) || !Stream.ReadObjectList(List)) {
                // A failed list read must leave no items behind that would need freeing.
                Require(List.empty());
                return 0;
            }
            for (const TObject* Object : List)
                CheckObjectRoundTrip(Object);
            FreeListItems(&List);
            Canonical = false;
            break;
        }
        }
        // Only values whose encoding is expected to be the one the writer gives are compared with
        // the input.
        if (Canonical)
            Require(SameAsInput(Data, Start, Stream.GetPosition(), Out));
    }
    return 0;
}
