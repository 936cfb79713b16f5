#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whole-file text helpers shared by the settings files.
namespace plat {

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& bytes);

// What reading a file found: its bytes, no file at all (nothing to lose), or a file
// that is there but cannot be read (writing over it would lose what it holds).
enum class TFileRead { Read, Missing, Unreadable };
TFileRead ReadFileIfPresent(const std::string& fileName, std::string& bytes);

// Replaces the file with the given bytes through a temporary file in its folder, which
// takes the file's place only once all its bytes are on the disk, so a failed write,
// a full disk among its causes, leaves the old file as it was and gives false.
bool WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// The lines of a text: CR LF, LF and a lone CR each end a line; a UTF-8 byte order
// mark at the start is dropped.
std::vector<std::string> SplitLines(std::string_view text);

// Blanks and control characters at both ends removed.
std::string_view TrimText(std::string_view text);

// ASCII case-insensitive equality, as names in settings files compare.
bool SameText(std::string_view a, std::string_view b);

// True when every byte sequence of the text is a well-formed UTF-8 lead byte with
// its continuation bytes.
bool IsValidUtf8(std::string_view text);

} // namespace plat
