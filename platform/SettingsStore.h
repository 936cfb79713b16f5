#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The per-user settings store: keys named by paths such as
// "Software\NorwendCorp\QVMarqController", each holding sections of typed values
// (binary, 32-bit integer, text).
//
// Each key is one text file of ours under the user's configuration folder. Both
// programs share keys, each writing its own sections, so every write locks the
// file, reads it again and replaces it whole: one program never loses the other's
// values. Reads take the file as it is at that moment. Lines that cannot be read
// (junk, damaged values) are skipped and dropped at the next write.
namespace plat {

// A settings file that cannot be written.
class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value read as a type it does not hold, or text that does not convert.
class ESettingsTypeError : public ESettingsError {
public:
    using ESettingsError::ESettingsError;
};

enum class TSettingsType { None, Binary, Integer, Text };

class TSettingsStore {
public:
    // rootFolder holds the stores; empty means the user's configuration folder.
    explicit TSettingsStore(std::string_view keyPath, std::string_view rootFolder = {});

    const std::string& FileName() const { return fileName_; }

    TSettingsType GetDataType(std::string_view section, std::string_view name) const;
    bool ValueExists(std::string_view section, std::string_view name) const;
    // The value names of a section, in order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Missing values give the default. Values of another type raise
    // ESettingsTypeError, with these exceptions: an integer may be stored as decimal
    // text, a float as an 8-byte binary double or as text in the current decimal
    // separator, a boolean as an integer (0 false) in either form.
    std::string ReadString(std::string_view section, std::string_view name, std::string_view defaultValue) const;
    int32_t ReadInteger(std::string_view section, std::string_view name, int32_t defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view name, double defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;
    // False when the value does not exist.
    bool ReadBinary(std::string_view section, std::string_view name, std::vector<uint8_t>& bytes) const;

    // Writes raise ESettingsError when the file cannot be written.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    // Stays decimal text where the value already exists as text.
    void WriteInteger(std::string_view section, std::string_view name, int32_t value);
    // An 8-byte binary double.
    void WriteFloat(std::string_view section, std::string_view name, double value);
    // Text "1" or "0".
    void WriteBool(std::string_view section, std::string_view name, bool value);
    void WriteBinary(std::string_view section, std::string_view name, const std::vector<uint8_t>& bytes);

    // True when the value existed.
    bool DeleteValue(std::string_view section, std::string_view name);

private:
    std::string fileName_;
};

// The file of a key: its path components, made safe ("." and ".." and empty parts
// dropped, characters outside letters, digits, space, '.', '_' and '-' replaced by
// '_'), under the folder "LabelCut" of the root, with the extension ".conf". An empty
// key raises ESettingsError.
std::string SettingsFileForKey(std::string_view keyPath, std::string_view rootFolder);

} // namespace plat
