#pragma once

#include <QCoreApplication>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

// Helpers the fuzz targets share: an application object for Qt's text and file
// classes, the input as text, a check that stops the run with a message, and the input
// as a file of its own.
namespace fuzz {

inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
}

inline std::string_view AsText(const uint8_t* data, size_t size)
{
    return { reinterpret_cast<const char*>(data), size };
}

// A broken round trip is as much a finding as a crash: abort so that the fuzzer
// keeps the input.
inline void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The input as a file of its own, its name ending in Extension, removed when the
// input is done, so that no run leaves files behind.
class TScratchFile {
public:
    TScratchFile(const uint8_t* Data, size_t Size, const char* Extension)
        : FName((std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string() + Extension)
    {
        const int fd = mkstemps(FName.data(), int(std::strlen(Extension)));
        Check(fd >= 0, "a scratch file can be made");
        std::FILE* file = fdopen(fd, "wb");
        Check(file != nullptr, "the scratch file opens");
        if (Size > 0)
            std::fwrite(Data, 1, Size, file);
        std::fclose(file);
    }
    ~TScratchFile() { std::remove(FName.c_str()); }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Name() const { return FName; }

private:
    std::string FName;
};

} // namespace fuzz
