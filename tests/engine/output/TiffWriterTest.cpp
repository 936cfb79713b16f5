#include "LZW_Module.h"
#include "TiffWriter_Class.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <sys/resource.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Hex(const std::string& Text)
{
    TBytes Out;
    for (size_t I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] == ' ' || Text[I] == '\n')
            continue;
        Out.push_back(static_cast<uint8_t>(std::stoi(Text.substr(I, 2), nullptr, 16)));
        ++I;
    }
    return Out;
}

TBytes FileBytes(const QString& Name)
{
    QFile File(Name);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QByteArray All = File.readAll();
    return TBytes(All.begin(), All.end());
}

TBytes Encoded(const TBytes& Row)
{
    TLZW Lzw;
    TBytes Out(TLZW::MaxEncodedLength(Row.size()));
    Out.resize(Lzw.EncodeRow(Row.data(), Row.size(), Out.data()));
    return Out;
}

// A decoder written from the format's rules alone: MSB-first codes, a string added for
// every code but the first after a clear, the width one bit wider as soon as the next
// string would need it. Fails unless the end code closes the data exactly.
bool StrictDecode(const TBytes& Data, TBytes& Out)
{
    std::vector<TBytes> Table;
    size_t Bit = 0;
    int Width = 9;
    auto Read = [&](uint32_t& Code) {
        if (Bit + Width > Data.size() * 8)
            return false;
        Code = 0;
        for (int I = 0; I < Width; ++I, ++Bit)
            Code = (Code << 1) | ((Data[Bit / 8] >> (7 - Bit % 8)) & 1);
        return true;
    };
    auto Reset = [&] {
        Table.assign(258, {});
        for (int I = 0; I < 256; ++I)
            Table[I] = { static_cast<uint8_t>(I) };
        Width = 9;
    };
    Reset();
    const TBytes* Previous = nullptr;
    TBytes PreviousCopy;
    uint32_t Code = 0;
    while (Read(Code)) {
        if (Code == 256) {
            Reset();
            Previous = nullptr;
            continue;
        }
        if (Code == 257)
            return (Bit + 7) / 8 == Data.size();
        TBytes Entry;
        if (Code < Table.size() && Code != 256 && Code != 257)
            Entry = Table[Code];
        else if (Code == Table.size() && Previous)
            Entry = PreviousCopy, Entry.push_back(PreviousCopy[0]);
        else
            return false;
        if (Previous) {
            TBytes Added = PreviousCopy;
            Added.push_back(Entry[0]);
            Table.push_back(Added);
            if (Table.size() + 1 == (size_t(1) << Width) && Width < 12)
                ++Width;
        }
        Out.insert(Out.end(), Entry.begin(), Entry.end());
        PreviousCopy = Entry;
        Previous = &PreviousCopy;
    }
    return false;
}

// An encoder written from the format's rules alone, with an ordered map for the string
// table and the output built one bit at a time: the fast encoder must give its bytes.
TBytes ReferenceEncode(const TBytes& Row)
{
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> Table;
    uint32_t Next = 258;
    int Width = 9;
    int CodesSinceClear = 0;
    std::vector<bool> Bits;
    auto Put = [&](uint32_t Code) {
        for (int I = Width - 1; I >= 0; --I)
            Bits.push_back(((Code >> I) & 1) != 0);
        CodesSinceClear = Code == 256 ? 0 : CodesSinceClear + 1;
    };
    // Every string counted widens the codes after 511, 1023 and 2047; string 4093 is
    // followed by a clear code and a new table.
    auto Count = [&] {
        const uint32_t Code = Next++;
        if (Code == 4093) {
            Put(256);
            Table.clear();
            Next = 258;
            Width = 9;
        } else if (Code == 511 || Code == 1023 || Code == 2047) {
            ++Width;
        }
    };
    Put(256);
    if (!Row.empty()) {
        uint32_t Current = Row[0];
        for (size_t I = 1; I < Row.size(); ++I) {
            const auto Found = Table.find({ Current, Row[I] });
            if (Found != Table.end()) {
                Current = Found->second;
                continue;
            }
            Put(Current);
            Table[{ Current, Row[I] }] = Next;
            Count();
            Current = Row[I];
        }
        Put(Current);
        // A reader makes a string of every code but the first after a clear, this last
        // one too, and the end code comes at the width that string gives.
        if (CodesSinceClear > 1)
            Count();
    }
    Put(257);
    TBytes Out((Bits.size() + 7) / 8, 0);
    for (size_t I = 0; I < Bits.size(); ++I)
        if (Bits[I])
            Out[I / 8] |= static_cast<uint8_t>(0x80 >> (I % 8));
    return Out;
}

std::vector<std::string> LibTiffMessages;

void CollectMessage(const char* Module, const char* Format, va_list Args)
{
    char Text[512];
    std::vsnprintf(Text, sizeof Text, Format, Args);
    LibTiffMessages.push_back(std::string(Module ? Module : "") + ": " + Text);
}

struct TReadTiff {
    bool Opened = false;
    uint32_t Width = 0, Height = 0;
    uint16_t Compression = 0, Photometric = 0, Samples = 0, Predictor = 0;
    std::vector<TBytes> Rows;
};

TReadTiff ReadWithLibTiff(const QString& Name)
{
    LibTiffMessages.clear();
    TIFFSetWarningHandler(CollectMessage);
    TIFFSetErrorHandler(CollectMessage);
    TReadTiff R;
    TIFF* Tif = TIFFOpen(Name.toLocal8Bit().constData(), "r");
    if (!Tif)
        return R;
    R.Opened = true;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &R.Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &R.Height);
    TIFFGetField(Tif, TIFFTAG_COMPRESSION, &R.Compression);
    TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &R.Photometric);
    TIFFGetField(Tif, TIFFTAG_SAMPLESPERPIXEL, &R.Samples);
    if (R.Compression == COMPRESSION_LZW)
        TIFFGetField(Tif, TIFFTAG_PREDICTOR, &R.Predictor);
    for (uint32_t Row = 0; Row < R.Height; ++Row) {
        TBytes Bytes(size_t(4) * R.Width);
        if (TIFFReadEncodedStrip(Tif, Row, Bytes.data(), static_cast<tmsize_t>(Bytes.size())) < 0)
            Bytes.clear();
        R.Rows.push_back(Bytes);
    }
    TIFFClose(Tif);
    // The Predictor entry (1, none) is part of every file, but this reader knows the
    // tag only with a compression that uses it.
    if (R.Compression == COMPRESSION_NONE)
        std::erase(LibTiffMessages, "TIFFReadDirectory: Unknown field with tag 317 (0x13d) encountered");
    return R;
}

// Rows of B, G, R, A pixels with smooth runs, edges and noise, as rendered artwork has.
std::vector<TBytes> ArtworkRows(int Width, int Height, uint32_t Seed)
{
    std::mt19937 Random(Seed);
    std::vector<TBytes> Rows;
    for (int Y = 0; Y < Height; ++Y) {
        TBytes Row(size_t(4) * Width);
        for (int X = 0; X < Width; ++X) {
            const bool Noise = (X / 13 + Y / 7) % 5 == 0;
            Row[4 * X] = Noise ? static_cast<uint8_t>(Random()) : static_cast<uint8_t>(X);
            Row[4 * X + 1] = static_cast<uint8_t>(Y * 3);
            Row[4 * X + 2] = static_cast<uint8_t>(X < Width / 2 ? 255 : 40);
            Row[4 * X + 3] = 255;
        }
        Rows.push_back(Row);
    }
    return Rows;
}

TBytes AsWritten(TBytes Row, bool Rgb)
{
    if (Rgb)
        for (size_t I = 0; I < Row.size(); I += 4)
            std::swap(Row[I], Row[I + 2]);
    return Row;
}

bool WriteTiff(const QString& Name, int Width, const std::vector<TBytes>& Rows, int Photometric, bool Uncompressed,
    int32_t Numerator = 0, int32_t Denominator = 1)
{
    TTiffWriter32 Writer;
    if (!Writer.Begin(Name.toStdString(), Width, static_cast<int32_t>(Rows.size()), Numerator, Denominator, Photometric,
            Uncompressed))
        return false;
    for (TBytes Row : Rows)
        if (!Writer.WriteRow(Row))
            return false;
    return Writer.Finish();
}

} // namespace

TEST(LZW, EncodedBytesFollowTheFormat)
{
    // Clear 256, 7, string 258 (7 7), end 257: four 9-bit codes from the top bit down.
    EXPECT_EQ(Encoded({ 7, 7, 7 }), Hex("80 01 E0 50 10"));
    // A single byte: clear, the byte, end; the last byte only partly filled.
    EXPECT_EQ(Encoded({ 0x41 }), Hex("80 10 60 20"));
    EXPECT_EQ(Encoded({}), Hex("80 40 40"));
}

TEST(LZW, EveryRowDecodesExactlyUnderTheFormatsRules)
{
    std::mt19937 Random(7);
    TLZW Lzw;
    // Lengths across every width change and table restart, with noise (one string per
    // byte), runs (long strings) and a few values (a mix).
    for (size_t Length = 1; Length < 9000; Length += Length < 600 ? 1 : 37) {
        for (int Kind = 0; Kind < 3; ++Kind) {
            TBytes Row(Length);
            for (uint8_t& B : Row)
                B = static_cast<uint8_t>(Kind == 0 ? Random() : Kind == 1 ? 9 : Random() % 3);
            TBytes Out(TLZW::MaxEncodedLength(Length));
            Out.resize(Lzw.EncodeRow(Row.data(), Row.size(), Out.data()));
            ASSERT_LE(Out.size(), TLZW::MaxEncodedLength(Length));
            TBytes Decoded;
            ASSERT_TRUE(StrictDecode(Out, Decoded)) << "length " << Length << " kind " << Kind;
            ASSERT_EQ(Decoded, Row) << "length " << Length << " kind " << Kind;
        }
    }
}

TEST(LZW, GivesTheBytesOfAnEncoderWrittenFromTheRules)
{
    std::mt19937 Random(11);
    auto Noise = [&](size_t) { return static_cast<uint8_t>(Random()); };
    auto Flat = [](size_t) { return uint8_t(0); };
    auto FewValues = [&](size_t) { return static_cast<uint8_t>(Random() % 3); };
    // Runs of any byte and length, so that many strings of repeated bytes fill the
    // table and it restarts in the middle of a run as well as between runs.
    uint8_t RunByte = 0;
    size_t RunLeft = 0;
    auto Runs = [&](size_t) {
        if (RunLeft == 0) {
            RunByte = static_cast<uint8_t>(Random());
            RunLeft = 1 + Random() % 40;
        }
        --RunLeft;
        return RunByte;
    };
    // Differenced pixels: flat stretches of zeros, edges and a noisy gradient.
    auto Pixels = [&](size_t I) {
        const size_t X = I / 4;
        if (X % 700 < 500)
            return uint8_t(0);
        return I % 4 == 3 ? uint8_t(0) : static_cast<uint8_t>(X % 700 < 510 ? 200 : Random() % 5);
    };
    const std::vector<std::pair<const char*, std::function<uint8_t(size_t)>>> Kinds = {
        { "noise", Noise },
        { "flat", Flat },
        { "few values", FewValues },
        { "runs", Runs },
        { "pixels", Pixels },
    };
    TLZW Lzw;
    for (const auto& [Name, Byte] : Kinds)
        for (size_t Length : { 0, 1, 2, 3, 4, 100, 5000, 70000 }) {
            TBytes Row(Length);
            for (size_t I = 0; I < Length; ++I)
                Row[I] = Byte(I);
            TBytes Out(TLZW::MaxEncodedLength(Length));
            Out.resize(Lzw.EncodeRow(Row.data(), Row.size(), Out.data()));
            ASSERT_EQ(Out, ReferenceEncode(Row)) << Name << ", " << Length << " bytes";
        }
}

TEST(TiffWriter, UncompressedRgbFileHasItsFixedBytes)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("a.tif");
    const std::vector<TBytes> Rows = { Hex("01 02 03 04 05 06 07 08"), Hex("11 12 13 14 15 16 17 18") };
    ASSERT_TRUE(WriteTiff(Name, 2, Rows, 2, true));
    const TBytes Expected = Hex("49 49 2A 00 18 00 00 00"
                                "60 00 00 00 01 00 00 00 60 00 00 00 01 00 00 00"
                                "11 00"
                                "FE 00 04 00 01 00 00 00 00 00 00 00"
                                "00 01 03 00 01 00 00 00 02 00 00 00"
                                "01 01 03 00 01 00 00 00 02 00 00 00"
                                "02 01 03 00 01 00 00 00 08 00 00 00"
                                "03 01 03 00 01 00 00 00 01 00 00 00"
                                "06 01 03 00 01 00 00 00 02 00 00 00"
                                "0A 01 03 00 01 00 00 00 01 00 00 00"
                                "11 01 04 00 02 00 00 00 EA 00 00 00"
                                "12 01 03 00 01 00 00 00 01 00 00 00"
                                "15 01 03 00 01 00 00 00 04 00 00 00"
                                "16 01 03 00 01 00 00 00 01 00 00 00"
                                "17 01 04 00 02 00 00 00 F2 00 00 00"
                                "1A 01 05 00 01 00 00 00 08 00 00 00"
                                "1B 01 05 00 01 00 00 00 10 00 00 00"
                                "1C 01 03 00 01 00 00 00 01 00 00 00"
                                "3D 01 03 00 01 00 00 00 01 00 00 00"
                                "52 01 03 00 01 00 00 00 00 00 00 00"
                                "00 00 00 00"
                                "FA 00 00 00 02 01 00 00"
                                "08 00 00 00 08 00 00 00"
                                "03 02 01 04 07 06 05 08"
                                "13 12 11 14 17 16 15 18");
    EXPECT_EQ(FileBytes(Name), Expected);
    const TReadTiff Read = ReadWithLibTiff(Name);
    ASSERT_TRUE(Read.Opened);
    EXPECT_TRUE(LibTiffMessages.empty()) << LibTiffMessages.front();
}

TEST(TiffWriter, LzwStripsArePaddedToEvenOffsetsAndTheCmykTablesStartAt222)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("c.tif");
    // Row 0: C M Y K = 1 2 3 4 twice; differencing gives 1 2 3 4 0 0 0 0, which encodes
    // to clear, 1, 2, 3, 4, 0, 262 (0 0), 0, end: 9 codes of 9 bits, 11 bytes. Row 1:
    // 5 5 5 5 0 0 0 0 gives clear, 5, 258 (5 5), 5, 0, 261 (0 0), 0, end: 9 bytes.
    const std::vector<TBytes> Rows = { Hex("01 02 03 04 01 02 03 04"), Hex("05 05 05 05 05 05 05 05") };
    ASSERT_TRUE(WriteTiff(Name, 2, Rows, 5, false, 300000, 1000));
    const TBytes File = FileBytes(Name);
    ASSERT_GE(File.size(), 222u + 16u);
    EXPECT_EQ(
        TBytes(File.begin() + 8, File.begin() + 26), Hex("E0 93 04 00 E8 03 00 00 E0 93 04 00 E8 03 00 00 10 00"));
    // StripOffsets at 222, StripByteCounts at 230; strip 0 at 238 (11 bytes, padded to
    // 12), strip 1 at 250 (9 bytes, padded to 10).
    EXPECT_EQ(TBytes(File.begin() + 222, File.begin() + 238), Hex("EE 00 00 00 FA 00 00 00 0B 00 00 00 09 00 00 00"));
    EXPECT_EQ(TBytes(File.begin() + 238, File.end()),
        Hex("80 00 40 40 30 20 02 0C 00 80 80 00 80 01 60 40 50 04 14 01 01 00"));

    const TReadTiff Read = ReadWithLibTiff(Name);
    ASSERT_TRUE(Read.Opened);
    EXPECT_TRUE(LibTiffMessages.empty()) << LibTiffMessages.front();
    EXPECT_EQ(Read.Photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(Read.Compression, COMPRESSION_LZW);
    EXPECT_EQ(Read.Predictor, PREDICTOR_HORIZONTAL);
    EXPECT_EQ(Read.Rows, Rows);
}

TEST(TiffWriter, LibTiffReadsBackEveryShape)
{
    struct TCase {
        int Width;
        int Height;
        int Photometric;
        bool Uncompressed;
    };
    const TCase Cases[] = {
        { 1, 1, 2, false }, // one row: the strip values are stored in the entries
        { 1, 3, 2, false }, // one pixel per row: the worst case for the encoder
        { 257, 40, 2, false }, // noise and runs, every code width
        { 3000, 6, 5, false }, // long rows restart the string table
        { 70000, 2, 2, true }, // wider than a SHORT
    };
    QTemporaryDir Dir;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Width);
        const QString Name = Dir.filePath(QString::number(C.Width) + ".tif");
        const std::vector<TBytes> Rows = ArtworkRows(C.Width, C.Height, static_cast<uint32_t>(C.Width));
        ASSERT_TRUE(WriteTiff(Name, C.Width, Rows, C.Photometric, C.Uncompressed));
        const TReadTiff Read = ReadWithLibTiff(Name);
        ASSERT_TRUE(Read.Opened);
        EXPECT_TRUE(LibTiffMessages.empty()) << LibTiffMessages.front();
        EXPECT_EQ(Read.Width, static_cast<uint32_t>(C.Width));
        EXPECT_EQ(Read.Height, static_cast<uint32_t>(C.Height));
        EXPECT_EQ(Read.Samples, 4);
        ASSERT_EQ(Read.Rows.size(), Rows.size());
        for (size_t Y = 0; Y < Rows.size(); ++Y)
            ASSERT_EQ(Read.Rows[Y], AsWritten(Rows[Y], C.Photometric == 2)) << "row " << Y;
    }
}

TEST(TiffWriter, BadArgumentsAndUnfinishedFilesLeaveNoFile)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("x.tif");
    TTiffWriter32 Writer;
    EXPECT_FALSE(Writer.Begin("", 2, 2, 0, 1, 2, false));
    EXPECT_FALSE(Writer.Begin(Name.toStdString(), 0, 2, 0, 1, 2, false));
    EXPECT_FALSE(Writer.Begin(Name.toStdString(), 2, 0, 0, 1, 2, false));
    EXPECT_FALSE(Writer.Begin(Dir.filePath("no/such/x.tif").toStdString(), 2, 2, 0, 1, 2, false));
    EXPECT_NE(Writer.ErrorText(), "") << "the system's reason";
    TBytes Row(8, 1);
    EXPECT_FALSE(Writer.WriteRow(Row)) << "not begun";
    EXPECT_FALSE(Writer.Finish());

    ASSERT_TRUE(Writer.Begin(Name.toStdString(), 2, 2, 0, 1, 2, false));
    TBytes Short(7, 1);
    EXPECT_FALSE(Writer.WriteRow(Short));
    EXPECT_FALSE(Writer.Finish());
    EXPECT_FALSE(QFile::exists(Name));

    ASSERT_TRUE(Writer.Begin(Name.toStdString(), 2, 2, 0, 1, 2, false));
    EXPECT_TRUE(Writer.WriteRow(Row));
    EXPECT_FALSE(Writer.Finish()) << "a row is missing";
    EXPECT_FALSE(QFile::exists(Name));

    {
        TTiffWriter32 Abandoned;
        ASSERT_TRUE(Abandoned.Begin(Name.toStdString(), 2, 2, 0, 1, 2, false));
        EXPECT_TRUE(Abandoned.WriteRow(Row));
    }
    EXPECT_FALSE(QFile::exists(Name));

    ASSERT_TRUE(Writer.Begin(Name.toStdString(), 2, 1, 0, 1, 2, true));
    EXPECT_TRUE(Writer.WriteRow(Row));
    EXPECT_TRUE(Writer.WriteRow(Row)) << "rows beyond the height are ignored";
    EXPECT_TRUE(Writer.Finish());
    EXPECT_EQ(Writer.ErrorText(), "");
    EXPECT_EQ(FileBytes(Name).size(), 234u + 8u + 8u);
}

TEST(TiffWriter, AFileThatWouldPassItsLimitFailsAndKeepsTheOldOne)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("big.tif");
    {
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    TBytes Row(8, 1);
    // The 32-bit offsets end at 4 GiB; here the limit is lowered to the first strip.
    TTiffWriter32 Writer;
    Writer.MaxFileSize = 258;
    ASSERT_TRUE(Writer.Begin(Name.toStdString(), 2, 2, 0, 1, 2, true));
    EXPECT_TRUE(Writer.WriteRow(Row));
    EXPECT_FALSE(Writer.WriteRow(Row));
    const std::string TooLarge = "it would be larger than the 4 GiB a TIFF file can hold";
    EXPECT_EQ(Writer.ErrorText(), TooLarge);
    EXPECT_FALSE(Writer.Finish());
    EXPECT_EQ(Writer.ErrorText(), TooLarge) << "the first failure is kept";
    Writer.MaxFileSize = 200;
    EXPECT_FALSE(Writer.Begin(Name.toStdString(), 2, 2, 0, 1, 2, true)) << "the tables alone pass the limit";
    EXPECT_EQ(Writer.ErrorText(), TooLarge);
    EXPECT_EQ(FileBytes(Name), TBytes({ 'o', 'l', 'd' }));

    // A full disk: the process may write no more than a few bytes, and the system says
    // why a write fails.
    const std::vector<TBytes> Rows = ArtworkRows(2000, 40, 3);
    rlimit Old {};
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    Small.rlim_cur = 64 * 1024;
    auto* const OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &Small);
    TTiffWriter32 Limited;
    bool Written = Limited.Begin(Name.toStdString(), 2000, int32_t(Rows.size()), 0, 1, 2, true);
    for (TBytes Row : Rows)
        Written = Written && Limited.WriteRow(Row);
    Written = Written && Limited.Finish();
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(Written);
    EXPECT_EQ(Limited.ErrorText(), "File too large");
    EXPECT_EQ(FileBytes(Name), TBytes({ 'o', 'l', 'd' }));
}
