/*
 * Reads the system's /proc text files, split into words: statm's resident page count times the
 * page size, and meminfo's MemAvailable figure, given in KiB, times 1024.
 */
#include "ProcessMemory.h"

#include "FileText.h"
#include "NumberText.h"

#include <limits>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// The words of a text separated by blanks and line ends.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = text.find_first_not_of(" \t\n");
    // At the last word find_first_of gives npos, so substr runs to the text's end and the search
    // from npos ends the loop.
    while (start != std::string_view::npos) {
        const size_t end = text.find_first_of(" \t\n", start);
        words.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(" \t\n", end);
    }
    return words;
}

} // namespace

int64_t ProcessWorkingSetBytes()
{
    std::string text;
    int64_t residentPages = 0;
    if (!ReadWholeFile("/proc/self/statm", text))
        return 0;
    const std::vector<std::string_view> words = Words(text);
    // The second word of statm is the resident page count; e.g. 3000 pages of 4096 bytes give
    // 12288000 bytes.
    if (words.size() < 2 || !TryStrToInt64(words[1], residentPages))
        return 0;
    return residentPages * int64_t(::sysconf(_SC_PAGESIZE));
}

int64_t AvailablePhysicalBytes()
{
    std::string text;
    int64_t kibibytes = 0;
    if (ReadWholeFile("/proc/meminfo", text)) {
        const std::vector<std::string_view> words = Words(text);
        // The figure is the word after its label: "MemAvailable: 8000 kB" gives 8192000 bytes.
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "MemAvailable:" && TryStrToInt64(words[i + 1], kibibytes))
                return kibibytes * 1024;
    }
    return std::numeric_limits<int64_t>::max() / 2;
}

} // namespace plat
