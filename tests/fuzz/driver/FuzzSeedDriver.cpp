// Runs a fuzz target once over every file of the folders (or files) given on the
// command line, so that the targets and their seeds are checked by the normal tests.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

void RunFile(const std::filesystem::path& File)
{
    std::ifstream In(File, std::ios::binary);
    const std::vector<uint8_t> Bytes { std::istreambuf_iterator<char>(In), {} };
    std::printf("%s (%zu bytes)\n", File.c_str(), Bytes.size());
    LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    // The empty input first: every target must take it.
    LLVMFuzzerTestOneInput(nullptr, 0);
    int Files = 0;
    for (int I = 1; I < argc; ++I) {
        const std::filesystem::path Path(argv[I]);
        if (std::filesystem::is_directory(Path)) {
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                if (Entry.is_regular_file()) {
                    RunFile(Entry.path());
                    ++Files;
                }
        } else {
            RunFile(Path);
            ++Files;
        }
    }
    if (Files == 0) {
        std::fprintf(stderr, "no seed files\n");
        return 1;
    }
    return 0;
}
