/*
 * Provides small text helpers: whole-file reads that tell a missing file from an unreadable one,
 * an atomic write through TSaveFileStream, line splitting, blank trimming, ASCII case-insensitive
 * comparison, and a UTF-8 shape check.
 */
#include "FileText.h"

#include "SaveFileStream.h"

#include <QFile>

namespace plat {

bool ReadWholeFile(const std::string& fileName, std::string& bytes)
{
    return ReadFileIfPresent(fileName, bytes) == TFileRead::Read;
}

TFileRead ReadFileIfPresent(const std::string& fileName, std::string& bytes)
{
    // An empty name or an absent file is Missing; an open or read error on an existing file is
    // Unreadable. In both cases bytes is left untouched.
    if (fileName.empty())
        return TFileRead::Missing;
    QFile file(QString::fromStdString(fileName));
    if (!file.exists())
        return TFileRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return TFileRead::Unreadable;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return TFileRead::Unreadable;
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return TFileRead::Read;
}

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
    // Any EStreamError from opening, writing or committing becomes false; otherwise the result is
    // Commit's.
    try {
        TSaveFileStream file(fileName);
        file.WriteBuffer(bytes.data(), bytes.size());
        return file.Commit();
    } catch (const EStreamError&) {
        return false;
    }
}

std::vector<std::string> SplitLines(std::string_view text)
{
    // Skips a leading UTF-8 byte order mark, so that it does not end up in the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CRLF counts as one break, and a lone CR or LF as one each: "a\r\nb\n\nc" gives a, b, an
        // empty line, c. A final break adds no empty line, and empty text gives no lines.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

static bool IsBlank(char c)
{
    // Every control byte and the space count as blank; bytes from 0x80 up do not, because of the
    // unsigned cast.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimText(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded to lower case; every other byte must match exactly.
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Takes the sequence length from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx
        // gives 2, 1110xxxx gives 3, 11110xxx gives 4, and anything else is invalid. For example,
        // 0xC3 gives 2, and a following 0xA9 passes the 10xxxxxx continuation test.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // A sequence cut short by the end of the text is rejected.
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace plat
