#include "FuzzSupport.h"

#include "CutterCommandLayerClass.h"

#include <string>

// A cutter's reply to a mark read, any bytes: a reply taken gives two numbers that,
// written as the cutter writes them, read back to the same numbers; anything that
// names a failure is never taken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string Reply(fuzz::AsText(data, size));
    int32_t A = 0;
    int32_t B = 0;
    if (!TCutterCommandLayer::ParseMarkReply(Reply, A, B))
        return 0;
    for (const char* Failure : { "MRFAIL", "TIMEOUT", "SENDFAIL", "ABORTED" })
        fuzz::Check(Reply.find(Failure) == std::string::npos, "a failure reply is never taken");
    int32_t A2 = 0;
    int32_t B2 = 0;
    fuzz::Check(TCutterCommandLayer::ParseMarkReply("MROK" + std::to_string(A) + "," + std::to_string(B) + ";", A2, B2),
        "a reply written back is taken");
    fuzz::Check(A2 == A && B2 == B, "a reply written back gives the same numbers");
    return 0;
}
