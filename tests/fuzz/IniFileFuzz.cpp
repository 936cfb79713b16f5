#include "FuzzSupport.h"

#include "FileText.h"
#include "IniFile.h"

#include <string>
#include <vector>

// The ini reader on any text: what it keeps is written back to lines that read back
// to the same lines, and every key it lists reads back as the value of its entry.
namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::TMemIniFile ini("");
    ini.SetStrings(plat::SplitLines(fuzz::AsText(data, size)));
    const std::vector<std::string> written = ini.GetStrings();

    plat::TMemIniFile again("");
    again.SetStrings(plat::SplitLines(JoinLines(written)));
    fuzz::Check(again.GetStrings() == written, "ini lines written back read back the same");

    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section)) {
            const std::string value = ini.ReadString(section, key, "\x01missing");
            fuzz::Check(again.ReadString(section, key, "\x02missing") == value, "ini value survives the round trip");
        }
    }
    return 0;
}
