#include "JpegReader.h"
#include "LibJpegDecode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// Reads the JPEG files given in turn, each let go before the next, with our reader
// ("ours") or with libjpeg into memory of four bytes a pixel freed after each
// ("libjpeg"), and prints the most memory this process held at once beyond what it
// held before the first: a process of its own for each reader, so that nothing read
// before counts.

namespace {

// A size the system tells of this process in /proc/self/status, such as "VmRSS:" (its
// memory now) or "VmHWM:" (the most it held).
uint64_t StatusBytes(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind(Field, 0) == 0)
            return std::stoull(Line.substr(Field.size())) * 1024;
    return 0;
}

bool ReadWithLibJpeg(const char* Name)
{
    std::FILE* File = std::fopen(Name, "rb");
    if (File == nullptr)
        return false;
    LibJpegDecode(File, {}, JCS_EXT_BGRX);
    std::fclose(File);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool Ours = argc > 1 && std::strcmp(argv[1], "ours") == 0;
    if (argc < 3 || !(Ours || std::strcmp(argv[1], "libjpeg") == 0)) {
        std::fprintf(stderr, "usage: %s ours|libjpeg <file.jpg>...\n", argv[0]);
        return 2;
    }
    // The most held so far set back to what is held now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t Before = StatusBytes("VmRSS:");
    for (int i = 2; i < argc; ++i) {
        std::string Error;
        if (Ours ? !ReadJpegFile(argv[i], Error) : !ReadWithLibJpeg(argv[i])) {
            std::fprintf(stderr, "%s cannot be read: %s\n", argv[i], Error.c_str());
            return 1;
        }
    }
    std::printf("%llu\n", static_cast<unsigned long long>(StatusBytes("VmHWM:") - Before));
    return 0;
}
