/*
 * Holds an ini file in memory as an ordered list of sections, each an ordered list of entry lines
 * with a map from lower-case key to its first entry. LoadFile and SetStrings parse lines into this
 * form, and GetStrings and UpdateFile turn it back into lines. Reads go through ReadString, writes
 * through WriteString, and the typed readers and writers convert text around those two. Every
 * change to a section's entries goes through Append or EraseAt, or replaces a keyed line in place,
 * so that each section's index stays true.
 */
#include "IniFile.h"

#include "FileText.h"
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace plat {

namespace {

// Keys compare without regard to ASCII case, as SameText does.
std::string LowerKey(std::string_view key)
{
    std::string lower(key);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string EntryValue(std::string_view entry)
{
    // Only used on entries that Find returned, which always contain '=', so the value is the text
    // after the first '='.
    return std::string(entry.substr(entry.find('=') + 1));
}

// "$1F" or "0x1F": up to eight hex digits, taken as the 32 bits of the integer.
bool TryHexToInt(std::string_view text, int32_t& value)
{
    // A "$" or "0x" prefix is required. At most eight digits fit the 32 bits, so "$FFFFFFFF" reads
    // as -1 and a ninth digit fails instead of overflowing.
    if (text.starts_with('$'))
        text.remove_prefix(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    else
        return false;
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t bits = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, bits, 16);
    if (error != std::errc() || ptr != end)
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

} // namespace

size_t TMemIniFile::TSection::Find(std::string_view key) const
{
    // The key is lower-cased the same way Append indexed it, so "Width" and "WIDTH" find the same
    // entry.
    auto found = firstEntry.find(LowerKey(key));
    return found == firstEntry.end() ? std::string::npos : found->second;
}

// The key of an entry is the text before its first '='; a plain line has none.
void TMemIniFile::TSection::Append(std::string entry)
{
    const size_t equals = entry.find('=');
    if (equals != std::string::npos)
        firstEntry.try_emplace(LowerKey(std::string_view(entry).substr(0, equals)), entries.size());
    entries.push_back(std::move(entry));
}

// Later entries move up and a later duplicate of the key may become the first, so
// the index is built again; deleting is rare beside reading and writing.
void TMemIniFile::TSection::EraseAt(size_t position)
{
    // Each remaining entry is appended again from an empty section, so every index is recomputed
    // against the shifted positions.
    std::vector<std::string> kept = std::move(entries);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(position));
    entries.clear();
    firstEntry.clear();
    for (std::string& entry : kept)
        Append(std::move(entry));
}

TMemIniFile::TMemIniFile(std::string fileName)
    : fileName_(std::move(fileName))
{
    LoadFile();
}

void TMemIniFile::LoadFile()
{
    std::string bytes;
    const TFileRead result = ReadFileIfPresent(fileName_, bytes);
    // A missing file leaves the object empty but writable. Only a file that exists yet cannot be
    // read blocks UpdateFile.
    unreadable_ = result == TFileRead::Unreadable;
    if (result == TFileRead::Read)
        SetStrings(SplitLines(bytes));
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name) const
{
    // A linear search by case-insensitive name. AddSection never adds a second section of the same
    // name, so the first match is the only one.
    auto found =
        std::find_if(sections_.begin(), sections_.end(), [&](const TSection& s) { return SameText(s.name, name); });
    return found == sections_.end() ? nullptr : &*found;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view name)
{
    // Shares the search with the const overload and casts back, because the object itself is not
    // const here.
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view name)
{
    if (TSection* section = FindSection(name))
        return *section;
    return sections_.emplace_back(TSection { std::string(name), {}, {} });
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const TSection* s = FindSection(section);
    const size_t position = s ? s->Find(key) : std::string::npos;
    // A missing section or a missing key both give the default.
    return position == std::string::npos ? std::string(defaultValue) : EntryValue(s->entries[position]);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // The line keeps the key as written, so rewriting "width=3" as "Width" with value 5 puts
    // "Width=5" in the same position. Its lower-case index entry stays valid.
    std::string line = std::string(key) + "=" + std::string(value);
    TSection& s = AddSection(section);
    const size_t position = s.Find(key);
    if (position != std::string::npos)
        s.entries[position] = std::move(line);
    else
        s.Append(std::move(line));
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const
{
    std::string text = ReadString(section, key, "");
    int32_t value = defaultValue;
    // Decimal is tried first, then hexadecimal. Both leave the value untouched on failure, so an
    // empty or malformed text returns the default; "0x10" gives 16.
    if (!TryStrToInt(text, value))
        TryHexToInt(text, value);
    return value;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, IntToStr(value));
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    double value = defaultValue;
    // TryStrToFloat changes the value only on success, so text that fails to parse leaves the
    // default.
    TryStrToFloat(ReadString(section, key, ""), value);
    return value;
}

float TMemIniFile::ReadSingle(std::string_view section, std::string_view key, float defaultValue) const
{
    float value = defaultValue;
    TryStrToFloat(ReadString(section, key, ""), value);
    return value;
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default goes in as 1 or 0. "2" reads as true, "0" as false, and text that is no integer
    // gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const
{
    const TSection* s = FindSection(section);
    // A header with no entries under it counts as absent.
    return s && !s->entries.empty();
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const TSection* s = FindSection(section);
    return s && s->Find(key) != std::string::npos;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section)) {
        for (const std::string& entry : s->entries) {
            size_t equals = entry.find('=');
            if (equals != std::string::npos)
                keys.push_back(entry.substr(0, equals));
        }
    }
    return keys;
}

std::vector<std::string> TMemIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const TSection& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(std::string_view section) const
{
    const TSection* s = FindSection(section);
    return s ? s->entries : std::vector<std::string> {};
}

void TMemIniFile::EraseSection(std::string_view section)
{
    std::erase_if(sections_, [&](const TSection& s) { return SameText(s.name, section); });
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    TSection* s = FindSection(section);
    const size_t position = s ? s->Find(key) : std::string::npos;
    if (position != std::string::npos)
        s->EraseAt(position);
}

void TMemIniFile::Clear()
{
    sections_.clear();
}

std::vector<std::string> TMemIniFile::GetStrings() const
{
    std::vector<std::string> lines;
    for (const TSection& s : sections_) {
        lines.push_back("[" + s.name + "]");
        lines.insert(lines.end(), s.entries.begin(), s.entries.end());
        // Each section, the last included, is followed by an empty line.
        lines.emplace_back();
    }
    return lines;
}

void TMemIniFile::SetStrings(const std::vector<std::string>& lines)
{
    Clear();
    TSection* current = nullptr;
    for (const std::string& raw : lines) {
        std::string_view line = TrimText(raw);
        // Lines are trimmed before anything else, so an indented ';' comment or header is
        // recognised too.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // The name is trimmed inside the brackets, so "[ Main ]" adds to "Main". A repeated
            // header returns the existing section.
            current = &AddSection(TrimText(line.substr(1, line.size() - 2)));
            continue;
        }
        // Entries before the first header have no section and are dropped.
        if (!current)
            continue;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            current->Append(std::string(line));
        else
            current->Append(
                std::string(TrimText(line.substr(0, equals))) + "=" + std::string(TrimText(line.substr(equals + 1))));
    }
}

bool TMemIniFile::UpdateFile() const
{
    // A file that was there but could not be read is never replaced by what little
    // this object holds.
    if (unreadable_)
        return false;
    std::string bytes;
    for (const std::string& line : GetStrings()) {
        bytes += line;
        // Every line, the empty line after each section included, ends in CR LF.
        bytes += "\r\n";
    }
    return WriteFileAtomically(fileName_, bytes);
}

} // namespace plat
