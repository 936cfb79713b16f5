/*
 * Helpers for the calibration wizard texts: finding the data folder, opening the texts file,
 * reading texts with their line breaks turned into carriage returns, and converting them back for
 * labels. Also fills in "(Name)" placeholders and shows formatted, translated message boxes.
 */
#include "CalibrationUtils.h"

#include "FileText.h"
#include "IniFile.h"
#include "Paths.h"
#include "SystemPaths.h"
#include "TransManClass.h"

#include <cctype>

std::string DravikDataFolder()
{
    if (SystemFolders().PdDir.empty())
        return {};
    return plat::ExtractFilePath(GetSystemPath(SystemSettingsPathIndex));
}

std::unique_ptr<plat::TMemIniFile> OpenWizTextFile(const std::string& DataFolder)
{
    // A missing folder or file still yields a file object, opened on an empty path, so callers
    // always read through it and get their defaults.
    const std::string Path = DataFolder.empty() ? std::string() : DataFolder + WizTextFileName;
    return std::make_unique<plat::TMemIniFile>(plat::FileExists(Path) ? Path : std::string());
}

std::string ReadWizText(
    const plat::TMemIniFile* Ini, std::string_view Section, std::string_view Key, std::string_view Default)
{
    if (!Ini)
        return std::string(Default);
    std::string Text = Ini->ReadString(Section, Key, Default);
    if (!plat::IsValidUtf8(Text))
        Text = Default;
    // The pattern is the two characters backslash and n. The search resumes just past the single
    // inserted carriage return.
    for (size_t At = Text.find("\\n"); At != std::string::npos; At = Text.find("\\n", At + 1))
        Text.replace(At, 2, "\r");
    return Text;
}

std::string WizLabelText(std::string Text)
{
    // The search resumes at At because the character there is now a line feed, not a carriage
    // return. For example, "a\r\nb" and "a\rb" both become "a\nb".
    for (size_t At = Text.find('\r'); At != std::string::npos; At = Text.find('\r', At)) {
        const bool PairedWithFeed = At + 1 < Text.size() && Text[At + 1] == '\n';
        Text.replace(At, PairedWithFeed ? 2 : 1, "\n");
    }
    return Text;
}

std::string ReplacePlaceholder(std::string Text, std::string_view Name, std::string_view Value)
{
    const std::string Marker = "(" + std::string(Name) + ")";
    auto Lower = [](std::string S) {
        for (char& C : S)
            C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        return S;
    };
    const std::string Key = Lower(Marker);
    // Matching is done on a lowercased copy, which has the same length as Text, so the positions
    // carry over. The search continues after the inserted Value, so a Value containing the marker
    // is not replaced again. For example, "Set (SV)" with Name "sv" and Value "7" gives "Set 7".
    for (size_t At = Lower(Text).find(Key); At != std::string::npos; At = Lower(Text).find(Key, At + Value.size())) {
        Text.replace(At, Marker.size(), Value);
    }
    return Text;
}

int TransMessageDlgFmt(
    const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, const std::vector<std::string>& Args, int)
{
    return TransMessageDlgW(TranslateMsgFmt(Msg, Args), DlgType, Buttons);
}
