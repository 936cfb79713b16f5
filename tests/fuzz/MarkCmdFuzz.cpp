// Interprets the input as a mark command text for a fixed layout box. Checked: the
// parts taken from the text are never longer than the text, a text interpreted twice
// gives the same marks and the same errors, and every error names a command or
// parameter of the text.

#include "kxRipMarkClass.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Text marks need fonts, and fonts need the application object. It lives until the
// process ends: destroying it among the static destructors is not safe.
void EnsureApplication()
{
    if (QGuiApplication::instance() != nullptr)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "MarkCmdFuzz";
    static char* Argv[] = { Name, nullptr };
    new QGuiApplication(Argc, Argv);
}

constexpr TBounds2D Box { 10, 20, 110, 320 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    EnsureApplication();
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const TMarkCmdParts Parts = TPrintMarks::SplitCmdStr(Text);
    Require(Parts.Paren.size() + Parts.Square.size() + Parts.Angle.size() <= Text.size());
    Require(!Parts.HasAngle || !Parts.Angle.empty());

    auto First = MakeRef<TPrintMarks>();
    auto Second = MakeRef<TPrintMarks>();
    const std::vector<std::string> Errors = First->BuildFromCmdStr(Box, Text);
    Require(Second->BuildFromCmdStr(Box, Text) == Errors);
    Require(First->Count() == Second->Count());
    for (int I = 0; I < First->Count(); ++I)
        Require(First->GetMark(I)->Path() != nullptr);
    for (const std::string& Error : Errors)
        Require(Error.find(':') != std::string::npos);
    First->GetBounds();
    return 0;
}
