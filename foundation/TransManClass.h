#pragma once

#include "ReleaseObjClass.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QObject;
class QWidget;

namespace plat {
class TMemIniFile;
}

// Texts that code shows are written between the markers "(__" and "__)"; the text
// without the markers is looked up in the message dictionary of the language file
// and shown as it stands when no translation exists. Names in square brackets are
// placeholders that a translation may reorder. Inside message keys, the two
// characters "\n" stand for a line break.

// One message translation: the source text (the key) and its translation, stored
// escaped as in the language file.
struct TTransWord {
    std::string Source;
    std::string Translation;
};

// The message dictionary: the first entry for a source text wins.
class TTransWordList {
public:
    // False (and nothing added) when the source text is already present.
    bool Add(std::string source, std::string translation);
    const TTransWord* Find(std::string_view source) const;
    size_t Count() const { return words_.size(); }

private:
    std::vector<TTransWord> words_;
    std::unordered_map<std::string, size_t> index_;
};

// Builds a dictionary from the lines of a "Messages" section: "R=" source text lines,
// each followed by an "L=" translation line.
TTransWordList ParseMessageLines(const std::vector<std::string>& lines);

// The dictionary used for messages; null until a language file with messages is loaded.
const TTransWordList* MessageWordList();

// Escaping of language-file values: TAB "\t", a line break (CR, LF or either pair)
// "\n", a backslash "\\", any other control character a backslash and its two-digit
// decimal code.
std::string EscapeLngValue(std::string_view text);
// Undoes the escapes; any other backslash is kept as it stands.
std::string UnescapeLngText(std::string_view text);
// A value as read from a language file: UTF-8, or 8-bit text when the bytes are not
// UTF-8, then unescaped.
std::string DecodeLngValue(std::string_view value);

// The translation of the key, or the key itself (unescaped) when it has none.
std::string TranslateText(std::string_view key);
// Removes the first "(__" and the first "__)" and translates the rest.
std::string TranslateMsg(std::string_view text);
// Translates the text and fills its "[name]" placeholders with the arguments, in the
// order the names appear in the source text, wherever the translation puts them.
std::string TranslateMsgFmt(std::string_view text, const std::vector<std::string>& args);

// The language manager: loads the language file and visibility map, translates forms
// by their components' names, and exports their texts for translators.
class TTransMan : public TRefObj {
public:
    TTransMan();

    std::string LanguageFile;
    std::string ExportFile;
    std::string VersionChars = "L";
    bool ExportMode = false;
    bool Translate = false;
    bool Debug = false;
    bool RebuildIcons = true;
    bool AppendExport = false;

    plat::TMemIniFile* LanguageIni() const { return languageIni_.get(); }
    plat::TMemIniFile* VisibilityIni() const { return visibilityIni_.get(); }

    void LoadLanguageFile(const std::string& fileName, bool createIfMissing);
    // From the given lines, or (null) from the language file's "Messages" section,
    // which is then dropped from the loaded file. A dictionary without entries keeps
    // the current one.
    void LoadMessages(const std::vector<std::string>* lines);
    void LoadVisibilityMap(const std::string& versionChars, const std::string& fileName);
    void ReloadLanguage();

    void TranslateForm(QWidget* form);
    void TranslateComponentTree(QObject* root, std::string section, bool debug);
    void TranslateComponent(QObject* component, const std::string& section, bool debug);
    void ApplyVisibility(QObject* component, const std::string& section);
    void ExportForm(QWidget* form, std::string section, std::string fileName);

protected:
    ~TTransMan() override;

private:
    void AddDebugButton(QWidget* form);

    std::unique_ptr<plat::TMemIniFile> languageIni_;
    std::unique_ptr<plat::TMemIniFile> visibilityIni_;
};

// The program's language manager.
TTransMan& TransMan();

// The program file's path with its extension replaced: where the language files lie.
std::string ProgramFileWithExt(std::string_view ext);
// The start of a program's translation: the language file beside the program (with
// the source-text export off and icon rebuilding on); when it exists it is loaded,
// translation switched on and the visibility map beside it read.
void LoadProgramTranslation();
