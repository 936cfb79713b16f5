#include "FuzzSupport.h"

#include "FileText.h"
#include "SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <string>

// A settings file of any content, then a value of any name and text written into it:
// the value reads back as written, the values the file held survive, and writing the
// same value again leaves the same file.
//
// Input: one byte n, n bytes of value name, one byte m, m bytes of value text, then
// the file's content.
namespace {

struct TInput {
    std::string Name;
    std::string Text;
    std::string File;
};

TInput SplitInput(std::string_view data)
{
    TInput input;
    auto take = [&data](size_t count) {
        count = std::min(count, data.size());
        std::string part(data.substr(0, count));
        data.remove_prefix(count);
        return part;
    };
    input.Name = take(data.empty() ? 0 : static_cast<uint8_t>(take(1)[0]));
    input.Text = take(data.empty() ? 0 : static_cast<uint8_t>(take(1)[0]));
    input.File = std::string(data);
    return input;
}

const QTemporaryDir& Root()
{
    static const QTemporaryDir root;
    return root;
}

std::string FileText(const std::string& fileName)
{
    std::string text;
    plat::ReadWholeFile(fileName, text);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const TInput input = SplitInput(fuzz::AsText(data, size));
    plat::TSettingsStore store("Software\\Fuzz", Root().path().toStdString());
    QDir().mkpath(QString::fromStdString(store.FileName()).section('/', 0, -2));
    fuzz::Check(plat::WriteFileAtomically(store.FileName(), input.File), "the settings file can be written");

    // A value of another name that the file held stays as it was.
    const std::vector<std::string> before = store.ReadSection("Fuzz");
    std::string kept;
    for (const std::string& name : before) {
        if (!plat::SameText(name, input.Name) && store.GetDataType("Fuzz", name) == plat::TSettingsType::Text) {
            kept = name;
            break;
        }
    }
    const std::string keptText = kept.empty() ? "" : store.ReadString("Fuzz", kept, "");

    store.WriteString("Fuzz", input.Name, input.Text);
    fuzz::Check(store.ReadString("Fuzz", input.Name, "\x01missing") == input.Text, "a written value reads back");
    if (!kept.empty())
        fuzz::Check(
            store.ReadString("Fuzz", kept, "\x01missing") == keptText, "a value of another name survives a write");
    const std::string written = FileText(store.FileName());

    store.WriteString("Fuzz", input.Name, input.Text);
    fuzz::Check(FileText(store.FileName()) == written, "writing the same value again leaves the same file");
    return 0;
}
