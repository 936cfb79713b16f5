/*
 * Keeps the program's translation state: a message word list looked up by source text, and a
 * TTransMan that reads a language file and a visibility map and applies them to Qt forms. Messages
 * go through StripMarkers, a lookup in the word list and the unescaping of the file's backslash
 * codes. Form texts are read per component from the form's section, under the component name plus
 * a property suffix. TranslateForm runs export, translation, icon rebuilding and the debug button
 * in that order, so an export sees untranslated texts. A language file must be loaded first, since
 * without its ini form translation does nothing.
 */
#include "TransManClass.h"

#include "DataClass.h"
#include "FileText.h"
#include "IniFile.h"
#include "Paths.h"
#include "ToolIconUtils.h"
#include "TransCompUtils.h"
#include "TransDialogs.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace {

// Section of the language file that holds the R=/L= message pairs.
constexpr std::string_view MessagesSection = "Messages";
constexpr int DebugButtonWidth = 42;

// Null until LoadMessages installs a non-empty list; while it is null, every message is only
// unescaped.
std::unique_ptr<TTransWordList> theMessageWords;

// 8-bit text taken byte for byte as the first 256 code points.
std::string Latin1ToUtf8(std::string_view text)
{
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
            continue;
        }
        // Code points 0x80–0xFF need two UTF-8 bytes; e.g. 0xE9 becomes 0xC3 0xA9.
        result += static_cast<char>(0xC0 | (byte >> 6));
        result += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return result;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void EraseFirst(std::string& text, std::string_view marker)
{
    if (const size_t at = text.find(marker); at != std::string::npos)
        text.erase(at, marker.size());
}

// Removes only the first "(__" and the first "__)" wherever they stand; e.g. "(__Warning__)" gives
// "Warning".
std::string StripMarkers(std::string_view text)
{
    std::string key(text);
    EraseFirst(key, "(__");
    EraseFirst(key, "__)");
    return key;
}

// The placeholder names of a text in order of appearance: the text between "[" and
// the next "]".
std::vector<std::string> PlaceholderNames(std::string_view text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = text.find('[', at)) != std::string_view::npos) {
        // An unclosed "[" ends the scan; names may repeat or be empty.
        const size_t end = text.find(']', at + 1);
        if (end == std::string_view::npos)
            break;
        names.emplace_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// Copies the translation, replacing each [name] with the argument at the position of that name's
// first occurrence among the source's names; unknown names, and names whose position has no
// argument, vanish. E.g. source "Copy [file] to [dir]", args {"a.txt", "D:"}, translation "To
// [dir]: [file]" gives "To D:: a.txt". An unclosed "[" drops the rest.
std::string FillPlaceholders(
    const std::string& translation, const std::vector<std::string>& names, const std::vector<std::string>& args)
{
    std::string result;
    std::string name;
    bool inName = false;
    for (char c : translation) {
        if (c == '[') {
            inName = true;
            name.clear();
        } else if (c == ']') {
            inName = false;
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] != name)
                    continue;
                if (i < args.size())
                    result += args[i];
                break;
            }
        } else if (inName) {
            name += c;
        } else {
            result += c;
        }
    }
    return result;
}

// The Debug mark of an untranslated text, unless the text is "-", empty, or already
// looks marked ("<" as its first or second character).
std::optional<std::string> DebugMarked(const std::string& text)
{
    const QString wide = QString::fromStdString(text);
    if (wide.isEmpty() || wide == QLatin1String("-"))
        return std::nullopt;
    // Only texts of three or more characters can count as already marked.
    if (wide.size() >= 3 && (wide[0] == u'<' || wide[1] == u'<'))
        return std::nullopt;
    // A fixed leading character followed by the text in angle brackets: "Save" becomes that
    // character plus "<Save>".
    return QString(QChar(0x03AD)).append(u'<').append(wide).append(u'>').toStdString();
}

} // namespace

bool TTransWordList::Add(std::string source, std::string translation)
{
    // The first pair for a source wins; a later duplicate is rejected with false. index_ stores
    // positions in words_, which only grows.
    if (index_.contains(source))
        return false;
    index_.emplace(source, words_.size());
    words_.push_back({ std::move(source), std::move(translation) });
    return true;
}

const TTransWord* TTransWordList::Find(std::string_view source) const
{
    const auto it = index_.find(std::string(source));
    return it == index_.end() ? nullptr : &words_[it->second];
}

// Reads "R=source" lines, each followed by an "L=translation" line, into pairs.
TTransWordList ParseMessageLines(const std::vector<std::string>& lines)
{
    TTransWordList words;
    std::optional<std::string> source;
    for (const std::string& line : lines) {
        // Lines shorter than two characters and ";" comments are skipped without dropping a
        // pending source.
        if (line.size() < 2 || line[0] == ';')
            continue;
        // Any other line lacking "=" in second place drops the pending source, so an L line must
        // follow its R line with no such line between.
        if (line[1] != '=') {
            source.reset();
            continue;
        }
        if (line[0] == 'R') {
            source = line.substr(2);
        } else if (line[0] == 'L') {
            // "L=" with nothing after it, or an L line without a pending R, adds nothing; "R=Open"
            // then "L=Ouvrir" adds one pair.
            if (source && line.size() > 2)
                words.Add(*source, line.substr(2));
            source.reset();
        }
    }
    return words;
}

const TTransWordList* MessageWordList()
{
    return theMessageWords.get();
}

// Tab becomes \t, each CR, LF, CR LF or LF CR one \n, a backslash is doubled, and other codes
// below 32 become a backslash and two decimal digits, e.g. code 7 gives "\07".
std::string EscapeLngValue(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            result += "\\t";
        } else if (c == '\n' || c == '\r') {
            result += "\\n";
            const char pair = c == '\n' ? '\r' : '\n';
            if (i + 1 < text.size() && text[i + 1] == pair)
                ++i;
        } else if (c == '\\') {
            result += "\\\\";
        } else if (static_cast<unsigned char>(c) < 32) {
            const int code = static_cast<unsigned char>(c);
            result += '\\';
            result += static_cast<char>('0' + code / 10);
            result += static_cast<char>('0' + code % 10);
        } else {
            result += c;
        }
    }
    return result;
}

// Reverses EscapeLngValue except that \n always yields CR LF, so a lone LF reads back as CR LF. A
// backslash before anything else, or at the end, stays; "\27x" gives code 27 then x.
std::string UnescapeLngText(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            result += c;
            continue;
        }
        const char next = text[i + 1];
        if (IsDigit(next) && i + 2 < text.size() && IsDigit(text[i + 2])) {
            result += static_cast<char>((next - '0') * 10 + (text[i + 2] - '0'));
            i += 2;
        } else if (next == '\\') {
            result += '\\';
            ++i;
        } else if (next == 'n') {
            result += "\r\n";
            ++i;
        } else if (next == 't') {
            result += '\t';
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

std::string DecodeLngValue(std::string_view value)
{
    // Values that are not valid UTF-8 are taken as 8-bit text before unescaping.
    return UnescapeLngText(plat::IsValidUtf8(value) ? std::string(value) : Latin1ToUtf8(value));
}

std::string TranslateText(std::string_view key)
{
    if (const TTransWordList* words = MessageWordList())
        if (const TTransWord* word = words->Find(key); word && !word->Translation.empty())
            return DecodeLngValue(word->Translation);
    // Without a word or with an empty translation the key itself is returned, unescaped, so codes
    // like \n work in untranslated texts too.
    return UnescapeLngText(key);
}

std::string TranslateMsg(std::string_view text)
{
    return TranslateText(StripMarkers(text));
}

std::string TranslateMsgFmt(std::string_view text, const std::vector<std::string>& args)
{
    const std::string key = StripMarkers(text);
    const std::vector<std::string> names = PlaceholderNames(key);
    const std::string translation = TranslateText(key);
    // Without placeholders the translation comes back as is, brackets included.
    if (names.empty())
        return translation;
    return FillPlaceholders(translation, names, args);
}

std::string ProgramFileWithExt(std::string_view ext)
{
    return plat::ChangeFileExt(plat::ProgramFile(), ext);
}

void LoadProgramTranslation()
{
    TTransMan& trans = TransMan();
    trans.LanguageFile = ProgramFileWithExt(".zqLng");
    trans.ExportFile = ProgramFileWithExt(".SrcLng");
    trans.ExportMode = false;
    trans.RebuildIcons = true;
    // Without a language file nothing is translated, but icon rebuilding stays on for every form.
    if (!plat::FileExists(trans.LanguageFile))
        return;
    trans.LoadLanguageFile(trans.LanguageFile, false);
    trans.Translate = true;
    // The map is loaded only alongside a language file; "L" is the variant unless the map names
    // its own.
    trans.LoadVisibilityMap("L", ProgramFileWithExt(".tabmap"));
}

TTransMan& TransMan()
{
    // Created on first call and kept for the rest of the run, so the debug button's handler, which
    // captures it, outlives the forms.
    static const TRef<TTransMan> theTransMan = MakeRef<TTransMan>();
    return *theTransMan;
}

TTransMan::TTransMan()
    : LanguageFile(ProgramFileWithExt(".zqLng"))
    , ExportFile(ProgramFileWithExt(".SrcLng"))
{
}

TTransMan::~TTransMan() = default;

void TTransMan::LoadLanguageFile(const std::string& fileName, bool createIfMissing)
{
    // The old ini is dropped first: a missing file leaves no language ini, so forms are no longer
    // translated, while the message list stays as it was.
    languageIni_.reset();
    LanguageFile = fileName;
    if (plat::FileExists(fileName)) {
        languageIni_ = std::make_unique<plat::TMemIniFile>(fileName);
        LoadMessages(nullptr);
        return;
    }
    if (!createIfMissing)
        return;
    languageIni_ = std::make_unique<plat::TMemIniFile>(fileName);
    // Writes the empty file so that it exists on disk.
    languageIni_->UpdateFile();
}

void TTransMan::LoadMessages(const std::vector<std::string>* lines)
{
    std::vector<std::string> sectionLines;
    if (!lines) {
        if (!languageIni_)
            return;
        sectionLines = languageIni_->ReadSectionValues(MessagesSection);
        lines = &sectionLines;
    }
    auto words = std::make_unique<TTransWordList>(ParseMessageLines(*lines));
    // An empty result keeps the previous list, so a file without messages does not clear them.
    if (words->Count() == 0)
        return;
    // The section is erased from the ini object only when it was read from there; lines passed in
    // leave the ini alone.
    if (lines == &sectionLines)
        languageIni_->EraseSection(MessagesSection);
    theMessageWords = std::move(words);
}

void TTransMan::LoadVisibilityMap(const std::string& versionChars, const std::string& fileName)
{
    VersionChars = versionChars;
    visibilityIni_.reset();
    if (!plat::FileExists(fileName))
        return;
    visibilityIni_ = std::make_unique<plat::TMemIniFile>(fileName);
    // VerChar in _General overrides the argument, and only its first character counts: "PX" gives
    // "P".
    const std::string verChar = visibilityIni_->ReadString("_General", "VerChar", "");
    if (!verChar.empty())
        VersionChars = verChar.substr(0, 1);
}

void TTransMan::ReloadLanguage()
{
    // A missing file keeps the current translation instead of dropping the ini.
    if (plat::FileExists(LanguageFile))
        LoadLanguageFile(LanguageFile, false);
}

void TTransMan::TranslateForm(QWidget* form)
{
    if (!form)
        return;
    // Export runs before translation, so the source texts are written rather than translated ones.
    if (ExportMode)
        ExportForm(form, "", "");
    if (Translate)
        TranslateComponentTree(form, ComponentName(form), Debug);
    if (RebuildIcons)
        RebuildToolIcons(form);
    // Debug also makes TranslateComponentTree mark texts that the language file lacks.
    if (Debug)
        AddDebugButton(form);
}

void TTransMan::TranslateComponentTree(QObject* root, std::string section, bool debug)
{
    if (!root || !languageIni_)
        return;
    // The root's name is the default section, so each form reads its own section.
    if (section.empty())
        section = ComponentName(root);
    TranslateComponent(root, section, debug);
    const std::vector<QObject*> owned = OwnedComponents(root);
    for (QObject* component : owned) {
        // The root gets its texts but no visibility change; owned components get both.
        TranslateComponent(component, section, debug);
        ApplyVisibility(component, section);
    }
    // A second pass, so panels are laid out after every caption in the tree has its final text;
    // Tag 1234 marks a tool panel.
    for (QObject* component : owned)
        if (auto* panel = qobject_cast<QWidget*>(component); panel && ComponentTag(panel) == 1234)
            RelayoutToolPanel(panel);
}

void TTransMan::TranslateComponent(QObject* component, const std::string& section, bool debug)
{
    const std::string name = ComponentName(component);
    // A Tag of -1 excludes the component here, as it does from export.
    if (name.empty() || ComponentTag(component) == -1 || !languageIni_)
        return;
    bool hasToolText = false;
    for (TTextProp prop : TextPropsOf(component)) {
        hasToolText = hasToolText || IsToolTextProp(prop);
        const std::string key = name + TextPropSuffix(prop);
        const std::string value = languageIni_->ReadString(section, key, "");
        // Any non-empty value in the file wins and is decoded.
        if (!value.empty()) {
            SetTextProp(component, prop, DecodeLngValue(value));
            continue;
        }
        // A key present with an empty value counts as left untranslated on purpose and is never
        // marked.
        if (!debug || languageIni_->ValueExists(section, key))
            continue;
        if (const auto marked = DebugMarked(GetTextProp(component, prop).value_or("")))
            SetTextProp(component, prop, *marked);
    }
    // Only components with tool texts go on; their hint is rebuilt from the possibly translated
    // ToolHint and ToolFullHint.
    if (!hasToolText)
        return;
    const std::string hint = JoinHints(GetTextProp(component, TTextProp::ToolHint).value_or(""),
        GetTextProp(component, TTextProp::ToolFullHint).value_or(""));
    if (!hint.empty())
        SetToolButtonHint(component, hint);
}

void TTransMan::ApplyVisibility(QObject* component, const std::string& section)
{
    const std::string name = ComponentName(component);
    if (!visibilityIni_ || VersionChars.empty() || name.empty())
        return;
    const std::string variants = visibilityIni_->ReadString(section, name + ".vis", "");
    // Shown when VersionChars occurs in the ".vis" value, hidden otherwise; with "L", "LP" shows
    // and "P" hides, and no entry leaves the component as it is.
    if (!variants.empty())
        SetComponentVisible(component, variants.find(VersionChars) != std::string::npos);
}

namespace {

void ExportComponent(plat::TMemIniFile& ini, const QObject* component, std::string section)
{
    const std::string name = ComponentName(component);
    // The same exclusions as for translation, plus those IsExcludedFromExport names.
    if (name.empty() || ComponentTag(component) == -1 || IsExcludedFromExport(component))
        return;
    if (section.empty())
        section = "default";
    bool layoutWanted = false;
    for (TTextProp prop : TextPropsOf(component)) {
        if (prop == TTextProp::ToolName)
            continue;
        const std::string text = GetTextProp(component, prop).value_or("");
        // Empty texts and "-" separators are left out; ToolName is skipped above.
        if (text.empty() || text == "-")
            continue;
        ini.WriteString(section, name + TextPropSuffix(prop), EscapeLngValue(text));
        layoutWanted =
            layoutWanted || prop == TTextProp::ToolCaption || prop == TTextProp::Caption || prop == TTextProp::Items;
    }
    // Layout values follow only when a caption, tool caption or item list was written, so
    // hint-only components get none.
    if (!layoutWanted)
        return;
    for (const auto& [suffix, value] : ComponentLayoutValues(component))
        ini.WriteString(section, name + suffix, value);
}

} // namespace

void TTransMan::ExportForm(QWidget* form, std::string section, std::string fileName)
{
    if (!form)
        return;
    // Defaults to ExportFile, or to the program's .SrcLng when that is empty.
    if (fileName.empty())
        fileName = ExportFile.empty() ? ProgramFileWithExt(".SrcLng") : ExportFile;
    if (section.empty())
        section = ComponentName(form);
    if (section.empty())
        section = "main";
    plat::TMemIniFile ini(fileName);
    // Without AppendExport the section is cleared first, so components that no longer exist leave
    // no stale keys.
    if (!AppendExport)
        ini.EraseSection(section);
    ExportComponent(ini, form, section);
    for (const QObject* component : OwnedComponents(form))
        ExportComponent(ini, component, section);
    // The file is written once, after every component.
    ini.UpdateFile();
}

void TTransMan::AddDebugButton(QWidget* form)
{
    // A child of the form, so it is destroyed with it.
    auto* button = new QPushButton(QStringLiteral("Lng"), form);
    button->setGeometry(0, 0, DebugButtonWidth, button->sizeHint().height());
    // The button is the connection's context, so the handler goes with the button; it captures
    // this, which must outlive the form.
    QObject::connect(button, &QPushButton::clicked, button, [this, button] {
        QWidget* parent = button->parentWidget();
        ReloadLanguage();
        if (!parent)
            return;
        // Retranslates without debug marks, then shows the parent's name, which is the section its
        // texts were read from.
        TranslateComponentTree(parent, "", false);
        parent->update();
        UserDialogs().ShowMessage(ComponentName(parent));
    });
    button->show();
}
