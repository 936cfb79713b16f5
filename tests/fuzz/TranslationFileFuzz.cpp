// Language files from outside: the message dictionary the manager takes from a file
// is the one its "Messages" lines give, and written back as such lines it reads back
// the same; every other value decodes to UTF-8 text that, escaped again as the
// export writes it, decodes back to itself.

#include "FuzzSupport.h"

#include "FileText.h"
#include "IniFile.h"
#include "TransManClass.h"

#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Line breaks as decoding gives them back: every CR, LF, CR LF or LF CR becomes CR LF.
std::string BreaksAsCrLf(std::string_view Text)
{
    std::string Result;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C != '\r' && C != '\n') {
            Result += C;
            continue;
        }
        Result += "\r\n";
        const char Pair = C == '\n' ? '\r' : '\n';
        if (I + 1 < Text.size() && Text[I + 1] == Pair)
            ++I;
    }
    return Result;
}

std::string MessagesText(const TTransWordList& Words, const std::vector<std::string>& Sources)
{
    std::string Text = "[Messages]\r\n";
    for (const std::string& Source : Sources)
        Text += "R=" + Source + "\r\nL=" + Words.Find(Source)->Translation + "\r\n";
    return Text;
}

bool SameWords(const TTransWordList& A, const TTransWordList& B, const std::vector<std::string>& Sources)
{
    if (A.Count() != B.Count())
        return false;
    for (const std::string& Source : Sources) {
        const TTransWord* Word = B.Find(Source);
        if (Word == nullptr || Word->Translation != A.Find(Source)->Translation)
            return false;
    }
    return true;
}

// The source texts of the lines, each once, in order.
std::vector<std::string> SourcesOf(const TTransWordList& Words, const std::vector<std::string>& Lines)
{
    std::vector<std::string> Sources;
    for (const std::string& Line : Lines) {
        if (!Line.starts_with("R="))
            continue;
        const std::string Source = Line.substr(2);
        if (Words.Find(Source) != nullptr && std::find(Sources.begin(), Sources.end(), Source) == Sources.end())
            Sources.push_back(Source);
    }
    return Sources;
}

void CheckMessages(const std::string& File)
{
    const std::vector<std::string> Lines = plat::TMemIniFile(File).ReadSectionValues("Messages");
    const TTransWordList Words = ParseMessageLines(Lines);
    if (Words.Count() == 0)
        return;
    const std::vector<std::string> Sources = SourcesOf(Words, Lines);
    fuzz::Check(Sources.size() == Words.Count(), "every message comes from an R= line");
    fuzz::Check(MessageWordList() != nullptr && SameWords(Words, *MessageWordList(), Sources),
        "the manager takes the messages of the file");

    plat::TMemIniFile Again("");
    Again.SetStrings(plat::SplitLines(MessagesText(Words, Sources)));
    fuzz::Check(SameWords(Words, ParseMessageLines(Again.ReadSectionValues("Messages")), Sources),
        "messages written back read back the same");
}

void CheckValues(const plat::TMemIniFile& Ini)
{
    for (const std::string& Section : Ini.ReadSections()) {
        for (const std::string& Key : Ini.ReadSection(Section)) {
            const std::string Text = DecodeLngValue(Ini.ReadString(Section, Key, ""));
            fuzz::Check(plat::IsValidUtf8(Text), "a decoded value is UTF-8");
            fuzz::Check(DecodeLngValue(EscapeLngValue(Text)) == BreaksAsCrLf(Text), "an escaped value decodes back");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    static QTemporaryDir Dir;
    const std::string File = Dir.path().toStdString() + "/fuzz.zqLng";
    fuzz::Check(plat::WriteFileAtomically(File, fuzz::AsText(Data, Size)), "the input is written");

    TRef<TTransMan> Manager = MakeRef<TTransMan>();
    Manager->LoadLanguageFile(File, false);
    fuzz::Check(Manager->LanguageIni() != nullptr, "an existing language file is loaded");
    CheckMessages(File);
    CheckValues(*Manager->LanguageIni());
    return 0;
}
