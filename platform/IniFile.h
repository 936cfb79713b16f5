#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

// An ini file held whole in memory and written back whole on request.
//
// Section and key names compare without regard to (ASCII) case. Sections keep the
// order in which they first appear (a repeated header adds to the first one); entries
// keep their order, duplicate keys are kept and reads take the first. Lines without
// '=' inside a section are kept as entries, since some files store plain lines in a
// section. Spaces around a line and around its first '=' are dropped when reading;
// blank lines, ';' comments and lines before the first section are not kept.
// Files are 8-bit text (UTF-8 for us); lines end in CR LF or LF when read and in
// CR LF when written. Values must be single lines: callers escape line breaks.
// Each section indexes its keys, so a section of thousands of keys reads and writes
// a key without searching the section.
class TMemIniFile {
public:
    // Loads the file when it exists; a missing or unreadable file reads as empty, and
    // an unreadable one is never overwritten by UpdateFile.
    explicit TMemIniFile(std::string fileName);
    virtual ~TMemIniFile() = default;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Decimal text, or hexadecimal after "$" or "0x"; anything else gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Number text with the current decimal separator.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
    void WriteFloat(std::string_view section, std::string_view key, double value);
    // As ReadFloat, for single values: text a single cannot hold gives the default.
    float ReadSingle(std::string_view section, std::string_view key, float defaultValue) const;

    // Written as "1" or "0"; any integer other than 0 reads as true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // True when the section holds at least one entry.
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // The key names of the section's "key=value" entries, in order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    // The section's entries as they stand: "key=value" and plain lines.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    void EraseSection(std::string_view section);
    // Removes the first entry of the key.
    void DeleteKey(std::string_view section, std::string_view key);
    void Clear();

    // All lines as they would be written: each section's header, its entries and an
    // empty line.
    std::vector<std::string> GetStrings() const;
    void SetStrings(const std::vector<std::string>& lines);

    // Writes the file through a temporary file that replaces it, so a failed write
    // leaves the old file as it was. Returns false when the file cannot be written.
    bool UpdateFile() const;

private:
    struct TSection {
        std::string name;
        std::vector<std::string> entries;
        // The lower-case key of each "key=value" entry -> where its first entry stands.
        std::unordered_map<std::string, size_t> firstEntry;

        // Where the key's first entry stands; npos when there is none.
        size_t Find(std::string_view key) const;
        void Append(std::string entry);
        void EraseAt(size_t position);
    };

    const TSection* FindSection(std::string_view name) const;
    TSection* FindSection(std::string_view name);
    TSection& AddSection(std::string_view name);
    void LoadFile();

    std::string fileName_;
    std::vector<TSection> sections_;
    bool unreadable_ = false;
};

} // namespace plat
