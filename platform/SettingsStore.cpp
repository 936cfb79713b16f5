/*
 * Keeps each settings key as a small text file of sections and typed values, parsed into an
 * in-memory list of sections and written back whole. Every read loads and parses the file again
 * and looks the value up there; nothing is cached between calls. Every write goes through
 * ModifyKey, which creates the folder, takes an exclusive lock on a sibling lock file, reads the
 * current content again, applies the change and writes the full text back, so values another
 * writer stored in the meantime are kept. Lines the parser cannot read are skipped, and the next
 * write leaves them out.
 */
#include "SettingsStore.h"

#include "FileText.h"
#include "NumberText.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <variant>

namespace plat {

namespace {

// In the order of TSettingsType after None.
using TValueData = std::variant<std::vector<uint8_t>, int32_t, std::string>;

struct TValue {
    std::string name;
    TValueData data;
};

struct TSection {
    std::string name;
    std::vector<TValue> values;
};

using TKeyContent = std::vector<TSection>;

// Indexed by the variant's alternative index, so their order must match TValueData's: KeyText
// writes TypeNames[index] and ParsePayload maps the names back.
constexpr std::string_view TypeNames[] = { "binary", "integer", "text" };
constexpr char HexDigits[] = "0123456789ABCDEF";
// How long TKeyLock keeps polling for the lock before it gives up.
constexpr auto LockPatience = std::chrono::seconds(5);

// ---- Text form of the file -------------------------------------------------------
//
//   [section]
//   name=type:payload
//
// Bytes below 32, DEL, '\', the characters given as special and a blank at either end
// (lines are trimmed when read) become "\xHH"; binary payloads are hexadecimal. A
// value name never shows a '[', so that no value line reads as a section header.

std::string Escape(std::string_view text, std::string_view specials)
{
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto byte = static_cast<unsigned char>(c);
        // A blank is escaped only at the first or last position, since ParseKey trims lines; for
        // example "a b " becomes "a b\x20" while the inner blank stays.
        bool endBlank = c == ' ' && (i == 0 || i + 1 == text.size());
        // specials lets callers add '[', ']' or '='; each escaped byte becomes two uppercase hex
        // digits of its unsigned value, so a line feed becomes \x0A.
        if (byte < 32 || byte == 127 || c == '\\' || endBlank || specials.find(c) != std::string_view::npos) {
            escaped += "\\x";
            escaped += HexDigits[byte >> 4];
            escaped += HexDigits[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Accepts both letter cases, though Escape and PayloadText only produce uppercase; -1 marks a
// non-hex character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads exactly two characters; callers check the length before calling.
std::optional<char> HexByte(std::string_view two)
{
    int high = HexValue(two[0]);
    int low = HexValue(two[1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<char>(high * 16 + low);
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // An escape needs the backslash, 'x' and two hex digits, four characters in all; a short
        // or different escape fails the whole string, and the line holding it is then skipped.
        if (text.size() - i < 4 || text[i + 1] != 'x')
            return std::nullopt;
        std::optional<char> byte = HexByte(text.substr(i + 2, 2));
        if (!byte)
            return std::nullopt;
        plain += *byte;
        // Passes 'x' and the first digit; the loop's own increment passes the second.
        i += 3;
    }
    return plain;
}

std::optional<std::vector<uint8_t>> BytesOfHex(std::string_view hex)
{
    // An odd count of digits cannot form whole bytes; an empty payload gives an empty vector,
    // which is a valid empty binary value.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        std::optional<char> byte = HexByte(hex.substr(i, 2));
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*byte));
    }
    return bytes;
}

std::string PayloadText(const TValueData& data)
{
    if (auto* bytes = std::get_if<std::vector<uint8_t>>(&data)) {
        std::string hex;
        for (uint8_t byte : *bytes) {
            hex += HexDigits[byte >> 4];
            hex += HexDigits[byte & 15];
        }
        return hex;
    }
    if (auto* integer = std::get_if<int32_t>(&data))
        return IntToStr(*integer);
    // Text needs no extra specials: ParseValueLine takes the first ':' after '=' as the separator,
    // so colons inside the payload read back intact.
    return Escape(std::get<std::string>(data), {});
}

std::optional<TValueData> ParsePayload(std::string_view type, std::string_view payload)
{
    // An unknown type name or a payload that does not parse gives nullopt, and ParseValueLine then
    // drops the line.
    if (type == TypeNames[0]) {
        if (auto bytes = BytesOfHex(payload))
            return TValueData(std::move(*bytes));
    } else if (type == TypeNames[1]) {
        int32_t integer = 0;
        if (TryStrToInt(payload, integer))
            return TValueData(integer);
    } else if (type == TypeNames[2]) {
        if (auto text = Unescape(payload))
            return TValueData(std::move(*text));
    }
    return std::nullopt;
}

std::optional<TValue> ParseValueLine(std::string_view line)
{
    // Names are written with '=' escaped, so the first '=' ends the name, and the first ':' after
    // it ends the type, as no type name holds a colon; "width=integer:42" gives name "width", type
    // "integer", payload "42".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    size_t colon = line.find(':', equals);
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> name = Unescape(line.substr(0, equals));
    std::optional<TValueData> data = ParsePayload(line.substr(equals + 1, colon - equals - 1), line.substr(colon + 1));
    if (!name || !data)
        return std::nullopt;
    return TValue { std::move(*name), std::move(*data) };
}

TSection* FindSection(TKeyContent& key, std::string_view name)
{
    // Sections are matched with SameText, so the spelling stored first is the one kept.
    auto found = std::find_if(key.begin(), key.end(), [&](const TSection& s) { return SameText(s.name, name); });
    return found == key.end() ? nullptr : &*found;
}

TSection& SectionOf(TKeyContent& key, std::string_view name)
{
    if (TSection* section = FindSection(key, name))
        return *section;
    // A new section is appended and stays empty until a value is put there; KeyText leaves empty
    // sections out.
    return key.emplace_back(TSection { std::string(name), {} });
}

TValue* FindValue(TKeyContent& key, std::string_view section, std::string_view name)
{
    TSection* s = FindSection(key, section);
    if (!s)
        return nullptr;
    auto found =
        std::find_if(s->values.begin(), s->values.end(), [&](const TValue& v) { return SameText(v.name, name); });
    return found == s->values.end() ? nullptr : &*found;
}

// Adds a value, replacing an earlier one of the same name.
void PutValue(TSection& section, TValue value)
{
    auto found = std::find_if(
        section.values.begin(), section.values.end(), [&](const TValue& v) { return SameText(v.name, value.name); });
    if (found != section.values.end())
        *found = std::move(value);
    else
        section.values.push_back(std::move(value));
}

TKeyContent ParseKey(std::string_view bytes)
{
    TKeyContent key;
    TSection* current = nullptr;
    for (const std::string& raw : SplitLines(bytes)) {
        std::string_view line = TrimText(raw);
        // A header whose name fails to unescape sets current to null, so the values under it are
        // skipped until the next valid header; a repeated header reopens the earlier section, and
        // a later value of the same name replaces the earlier one.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::optional<std::string> name = Unescape(line.substr(1, line.size() - 2));
            current = name ? &SectionOf(key, *name) : nullptr;
            continue;
        }
        // Lines before the first header, blank lines and any other text that is not a header end
        // up here and are dropped.
        if (!current)
            continue;
        if (std::optional<TValue> value = ParseValueLine(line))
            PutValue(*current, std::move(*value));
    }
    return key;
}

std::string KeyText(const TKeyContent& key)
{
    std::string text;
    for (const TSection& section : key) {
        if (section.values.empty())
            continue;
        // Brackets in section names are escaped so the closing ']' is the header's last character;
        // value names escape '=' and '[' for ParseValueLine and ParseKey.
        text += "[" + Escape(section.name, "[]") + "]\n";
        for (const TValue& value : section.values)
            text += Escape(value.name, "=[") + "=" + std::string(TypeNames[value.data.index()]) + ":"
                + PayloadText(value.data) + "\n";
        // A blank line separates sections; ParseKey ignores it.
        text += "\n";
    }
    return text;
}

TKeyContent LoadKey(const std::string& fileName)
{
    std::string bytes;
    // Both a missing and an unreadable file read as empty here, so reads fall back to their
    // defaults.
    if (ReadFileIfPresent(fileName, bytes) != TFileRead::Read)
        return {};
    return ParseKey(bytes);
}

// The key's content before a change; a file that is there but cannot be read is not
// taken as empty, or the change would replace every value it holds.
TKeyContent LoadKeyForChange(const std::string& fileName)
{
    std::string bytes;
    const TFileRead result = ReadFileIfPresent(fileName, bytes);
    // Raising here stops ModifyKey before it writes, so the file keeps its values.
    if (result == TFileRead::Unreadable)
        throw ESettingsError("Cannot read settings file \"" + fileName + "\"");
    return result == TFileRead::Read ? ParseKey(bytes) : TKeyContent {};
}

// An exclusive lock on the key's lock file for one read-modify-write. The kernel
// drops it when the process ends, so a crashed program leaves no stale lock.
class TKeyLock {
public:
    explicit TKeyLock(const std::string& fileName)
    {
        // A separate lock file is used, so the lock does not depend on the settings file, which
        // each write replaces.
        std::string lockName = fileName + ".lock";
        fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw ESettingsError(
                "Cannot lock settings file \"" + fileName + "\": " + std::generic_category().message(errno));
        auto deadline = std::chrono::steady_clock::now() + LockPatience;
        // Non-blocking attempts every 5 ms until LockPatience passes; EINTR and EWOULDBLOCK retry,
        // and any other error fails at once.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                Fail(fileName);
            if (std::chrono::steady_clock::now() > deadline)
                Fail(fileName);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    ~TKeyLock() { ::close(fd_); }
    TKeyLock(const TKeyLock&) = delete;
    TKeyLock& operator=(const TKeyLock&) = delete;

private:
    // Closes the descriptor itself because the constructor is throwing, and a destructor never
    // runs for an object whose constructor threw.
    [[noreturn]] void Fail(const std::string& fileName)
    {
        ::close(fd_);
        throw ESettingsError("Settings file \"" + fileName + "\" stays locked by another program");
    }

    int fd_ = -1;
};

// Applies a change to the file's current content under the lock; the change tells
// whether it changed anything.
void ModifyKey(const std::string& fileName, const std::function<bool(TKeyContent&)>& change)
{
    // Everything before the last '/', e.g. "/home/u/.config/X/App.conf" gives "/home/u/.config/X";
    // mkpath also succeeds when the folder already exists.
    QString folder = QString::fromStdString(fileName).section('/', 0, -2);
    if (!QDir().mkpath(folder))
        throw ESettingsError("Cannot create the settings folder of \"" + fileName + "\"");
    // The lock is taken before reading, so no other writer can change the file between this read
    // and the write; it is released when lock leaves scope, after the write.
    TKeyLock lock(fileName);
    TKeyContent key = LoadKeyForChange(fileName);
    // A change that reports nothing changed leaves the file untouched.
    if (!change(key))
        return;
    if (!WriteFileAtomically(fileName, KeyText(key)))
        throw ESettingsError("Cannot write settings file \"" + fileName + "\"");
}

std::optional<TValueData> ReadData(const std::string& fileName, std::string_view section, std::string_view name)
{
    TKeyContent key = LoadKey(fileName);
    TValue* value = FindValue(key, section, name);
    if (!value)
        return std::nullopt;
    // key is a local copy, so the data can be moved out of it.
    return std::move(value->data);
}

[[noreturn]] void TypeError(std::string_view section, std::string_view name, std::string_view expected)
{
    throw ESettingsTypeError(
        "Settings value " + std::string(section) + "\\" + std::string(name) + " is not " + std::string(expected));
}

std::string SafeComponent(std::string_view part)
{
    std::string safe(part);
    // Replaces per byte, so a multi-byte UTF-8 character such as "Ä" (two bytes) becomes "__".
    for (char& c : safe) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
            || c == '.' || c == '_' || c == '-';
        if (!allowed)
            c = '_';
    }
    return safe;
}

std::string DefaultRootFolder()
{
    // Falls back to ~/.config when Qt reports no writable configuration location.
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (root.isEmpty())
        root = QDir::homePath() + "/.config";
    return root.toStdString();
}

} // namespace

std::string SettingsFileForKey(std::string_view keyPath, std::string_view rootFolder)
{
    std::string relative;
    size_t start = 0;
    // Runs while start <= size so the part after the last separator, even an empty one, is also
    // visited; each '\' or '/' ends a part.
    while (start <= keyPath.size()) {
        size_t end = std::min(keyPath.find_first_of("\\/", start), keyPath.size());
        std::string_view part = keyPath.substr(start, end - start);
        // Parts are dropped, not resolved: "A\..\B" gives "/A/B".
        if (!part.empty() && part != "." && part != "..")
            relative += "/" + SafeComponent(part);
        start = end + 1;
    }
    if (relative.empty())
        throw ESettingsError("Empty settings key \"" + std::string(keyPath) + "\"");
    std::string root(rootFolder);
    // Trailing slashes are trimmed while a lone "/" is kept, so "/home/u/.config/" joins as
    // "/home/u/.config/" followed by the fixed folder.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root + "/LabelCut" + relative + ".conf";
}

// An empty rootFolder selects the user's configuration folder; the file name is fixed here and
// every later call uses it.
TSettingsStore::TSettingsStore(std::string_view keyPath, std::string_view rootFolder)
    : fileName_(SettingsFileForKey(keyPath, rootFolder.empty() ? DefaultRootFolder() : rootFolder))
{
}

TSettingsType TSettingsStore::GetDataType(std::string_view section, std::string_view name) const
{
    std::optional<TValueData> data = ReadData(fileName_, section, name);
    // Adding one skips None: variant index 0 (binary) gives Binary, 1 Integer, 2 Text.
    return data ? static_cast<TSettingsType>(data->index() + 1) : TSettingsType::None;
}

bool TSettingsStore::ValueExists(std::string_view section, std::string_view name) const
{
    return GetDataType(section, name) != TSettingsType::None;
}

std::vector<std::string> TSettingsStore::ReadSection(std::string_view section) const
{
    TKeyContent key = LoadKey(fileName_);
    std::vector<std::string> names;
    // A missing section gives an empty list; names keep their order in the file.
    if (TSection* s = FindSection(key, section))
        for (const TValue& value : s->values)
            names.push_back(value.name);
    return names;
}

std::string TSettingsStore::ReadString(
    std::string_view section, std::string_view name, std::string_view defaultValue) const
{
    std::optional<TValueData> data = ReadData(fileName_, section, name);
    if (!data)
        return std::string(defaultValue);
    if (auto* text = std::get_if<std::string>(&*data))
        return *text;
    TypeError(section, name, "text");
}

int32_t TSettingsStore::ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue) const
{
    std::optional<TValueData> data = ReadData(fileName_, section, name);
    if (!data)
        return defaultValue;
    if (auto* integer = std::get_if<int32_t>(&*data))
        return *integer;
    int32_t value = 0;
    // Text such as "42" still reads as 42, which covers values WriteInteger keeps as text.
    if (auto* text = std::get_if<std::string>(&*data); text && TryStrToInt(*text, value))
        return value;
    TypeError(section, name, "an integer");
}

double TSettingsStore::ReadFloat(std::string_view section, std::string_view name, double defaultValue) const
{
    std::optional<TValueData> data = ReadData(fileName_, section, name);
    if (!data)
        return defaultValue;
    double value = 0;
    // Only exactly eight bytes count as a double, copied in the machine's own byte order as
    // WriteFloat stores them; other binary sizes fall through to the type error.
    if (auto* bytes = std::get_if<std::vector<uint8_t>>(&*data); bytes && bytes->size() == sizeof value) {
        std::memcpy(&value, bytes->data(), sizeof value);
        return value;
    }
    if (auto* text = std::get_if<std::string>(&*data); text && TryStrToFloat(*text, value))
        return value;
    TypeError(section, name, "a float");
}

bool TSettingsStore::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const
{
    // Goes through ReadInteger, so both the "1"/"0" text written by WriteBool and plain integers
    // work, and any nonzero number reads as true.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

bool TSettingsStore::ReadBinary(std::string_view section, std::string_view name, std::vector<uint8_t>& bytes) const
{
    std::optional<TValueData> data = ReadData(fileName_, section, name);
    if (!data)
        return false;
    // Unlike the other reads, this one never converts: only a binary value is accepted.
    auto* stored = std::get_if<std::vector<uint8_t>>(&*data);
    if (!stored)
        TypeError(section, name, "binary");
    bytes = std::move(*stored);
    return true;
}

void TSettingsStore::WriteString(std::string_view section, std::string_view name, std::string_view value)
{
    ModifyKey(fileName_, [&](TKeyContent& key) {
        PutValue(SectionOf(key, section), TValue { std::string(name), std::string(value) });
        return true;
    });
}

void TSettingsStore::WriteInteger(std::string_view section, std::string_view name, int32_t value)
{
    ModifyKey(fileName_, [&](TKeyContent& key) {
        TValue* existing = FindValue(key, section, name);
        // A value already stored as text stays text: with "n=text:7" present, writing 8 gives
        // "n=text:8"; otherwise the value is stored as an integer.
        bool asText = existing && std::holds_alternative<std::string>(existing->data);
        TValueData data = asText ? TValueData(IntToStr(value)) : TValueData(value);
        PutValue(SectionOf(key, section), TValue { std::string(name), std::move(data) });
        return true;
    });
}

void TSettingsStore::WriteFloat(std::string_view section, std::string_view name, double value)
{
    // Stored as the double's raw bytes, which ReadFloat accepts as an eight-byte binary value.
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    WriteBinary(section, name, bytes);
}

void TSettingsStore::WriteBool(std::string_view section, std::string_view name, bool value)
{
    WriteString(section, name, value ? "1" : "0");
}

void TSettingsStore::WriteBinary(std::string_view section, std::string_view name, const std::vector<uint8_t>& bytes)
{
    ModifyKey(fileName_, [&](TKeyContent& key) {
        PutValue(SectionOf(key, section), TValue { std::string(name), bytes });
        return true;
    });
}

bool TSettingsStore::DeleteValue(std::string_view section, std::string_view name)
{
    bool existed = false;
    ModifyKey(fileName_, [&](TKeyContent& key) {
        TSection* s = FindSection(key, section);
        // Returning existed as the change result means deleting a missing value writes nothing; a
        // section left without values is dropped from the file by this write.
        existed = s && std::erase_if(s->values, [&](const TValue& v) { return SameText(v.name, name); }) > 0;
        return existed;
    });
    return existed;
}

} // namespace plat
