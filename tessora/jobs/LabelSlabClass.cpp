/*
 * Reads and writes a slab's ini file, and converts each placement between its struct, 100 raw
 * bytes and 200 hex digits. LoadFromFile clears the slab's slots and lists, resolves the names
 * stored in the file against the slab file's location, and then fills the job slots and
 * placements. SaveToFile writes the same sections back. Jobs and FUnloaded are parallel vectors
 * with one entry per slot, so a placement's JobIndex stays valid even when its job's file does not
 * load.
 */
#include "LabelSlabClass.h"

#include "NumberText.h"
#include "Paths.h"

#include <QDir>
#include <QString>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

// Upper bounds for the declared job count and for the placement and mark counts; a larger count is
// read as none.
constexpr int32_t MaxJobCount = 999;
constexpr int32_t MaxListCount = 9999;
constexpr const char* InfoSection = "Info";
constexpr const char* JobsSection = "Jobs";
// PositionsSection holds the hex placement records and MarksSection the mark positions, each with
// its own Count key.
constexpr const char* PositionsSection = "RPA";
constexpr const char* MarksSection = "ZPA";

// Stores Value's bytes at Offset in memory order; the record is little-endian, as
// is every machine the programs run on.
template <typename T> void Put(TPackedPosBytes& Bytes, size_t Offset, const T& Value)
{
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}

// Reads by memcpy rather than through a cast, since offsets such as 61 are not aligned for float.
template <typename T> T Get(const TPackedPosBytes& Bytes, size_t Offset)
{
    T Value;
    std::memcpy(&Value, Bytes.data() + Offset, sizeof(T));
    return Value;
}

// Value of one hexadecimal digit of either case, or -1 for any other character: 'b' gives 11.
int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

// A missing key reads as 0, and a negative or too large count also gives 0: JobCount=1000 with Max
// 999 loads no jobs rather than a partial list.
int32_t ReadCount(const TkxInifile& Ini, const char* Section, const char* Key, int32_t Max)
{
    int32_t Count = Ini.ReadInteger(Section, Key, 0);
    return Count < 0 || Count > Max ? 0 : Count;
}

// Stem followed by at least three digits: ("Job", 7) gives "Job007", and 1234 gives "Job1234".
std::string NumberedKey(const char* Stem, int Index)
{
    return plat::Format("%s%.3d", { Stem, Index });
}

// Each corner falls back to Current's value, so a key missing from the file keeps what the slab
// held.
TBounds2D ReadBounds(const TkxInifile& Ini, const char* Section, const TBounds2D& Current)
{
    auto Read = [&](const char* Key, float Value) { return Ini.ReadSingle(Section, Key, Value); };
    return { Read("MinX", Current.MinX), Read("MinY", Current.MinY), Read("MaxX", Current.MaxX),
        Read("MaxY", Current.MaxY) };
}

void WriteBounds(TkxInifile& Ini, const char* Section, const TBounds2D& Bounds)
{
    Ini.WriteFloat(Section, "MinX", Bounds.MinX);
    Ini.WriteFloat(Section, "MinY", Bounds.MinY);
    Ini.WriteFloat(Section, "MaxX", Bounds.MaxX);
    Ini.WriteFloat(Section, "MaxY", Bounds.MaxY);
}

} // namespace

TPackedPosBytes PackedPosToBytes(const TRipJobPackedPos& Pos)
{
    // Value-initialised, so the gaps the layout leaves (20..35, 85..87, 92..99) stay zero, and the
    // bool is stored as one byte of 0 or 1.
    TPackedPosBytes Bytes {};
    Put(Bytes, 0, Pos.JobIndex);
    Put(Bytes, 4, Pos.Placed);
    Put(Bytes, 36, Pos.Frame);
    Bytes[60] = Pos.Rotated ? 1 : 0;
    Put(Bytes, 61, Pos.Placement);
    Put(Bytes, 88, Pos.Zone);
    return Bytes;
}

TRipJobPackedPos PackedPosFromBytes(const TPackedPosBytes& Bytes)
{
    TRipJobPackedPos Pos;
    Pos.JobIndex = Get<int32_t>(Bytes, 0);
    Pos.Placed = Get<TBounds2D>(Bytes, 4);
    Pos.Frame = Get<TFrame2D>(Bytes, 36);
    // Any non-zero byte counts as rotated.
    Pos.Rotated = Bytes[60] != 0;
    Pos.Placement = Get<TAffine2D>(Bytes, 61);
    Pos.Zone = Get<int32_t>(Bytes, 88);
    return Pos;
}

std::string PackedPosToHex(const TRipJobPackedPos& Pos)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(PackedPosBytes * 2);
    // Each byte becomes two digits, high nibble first: 0xAB gives "AB".
    for (uint8_t Byte : PackedPosToBytes(Pos)) {
        Text += Digits[Byte >> 4];
        Text += Digits[Byte & 0x0F];
    }
    return Text;
}

bool PackedPosFromHex(std::string_view Text, TRipJobPackedPos& Pos)
{
    // Exactly two digits per byte, 200 in all; any other length fails before Pos is touched.
    if (Text.size() != PackedPosBytes * 2)
        return false;
    TPackedPosBytes Bytes {};
    for (size_t I = 0; I < PackedPosBytes; ++I) {
        int High = HexDigit(Text[2 * I]);
        int Low = HexDigit(Text[2 * I + 1]);
        // One bad digit fails the whole record and leaves Pos unchanged, since Pos is only
        // assigned after the loop.
        if (High < 0 || Low < 0)
            return false;
        Bytes[I] = static_cast<uint8_t>(High * 16 + Low);
    }
    Pos = PackedPosFromBytes(Bytes);
    return true;
}

std::string PackedSlabFileName(int32_t SlabNumber)
{
    // The slab number is zero-padded to four digits: 12 gives "PackedJob_0012.PackedSlab".
    return plat::Format("PackedJob_%.4d.PackedSlab", { SlabNumber });
}

TRipPackedSlab::~TRipPackedSlab()
{
    ReleaseJobs();
}

TRipfileData* TRipPackedSlab::GetJob(int Index) const
{
    // Null both for an index outside the slots and for a slot whose job did not load.
    return Index >= 0 && Index < JobCount() ? Jobs[Index] : nullptr;
}

const TRipfileData* TRipPackedSlab::UnloadedJob(int Index) const
{
    // Bounded by JobCount because FUnloaded has one entry per slot of Jobs.
    return Index >= 0 && Index < JobCount() ? FUnloaded[Index].get() : nullptr;
}

int TRipPackedSlab::LoadedJobCount() const
{
    int Count = 0;
    for (const TRipfileData* Job : Jobs)
        Count += Job != nullptr ? 1 : 0;
    return Count;
}

void TRipPackedSlab::AddJob(TRipfileData* Job)
{
    AddSlot(Job, nullptr);
}

void TRipPackedSlab::AddSlot(TRipfileData* Job, TRef<TRipfileData> Unloaded)
{
    // Both vectors grow together and keep the same length, so a slot index is valid in each.
    Jobs.push_back(AddRef(Job));
    FUnloaded.push_back(std::move(Unloaded));
}

void TRipPackedSlab::ReleaseJobs()
{
    // Gives up each slot's reference, last slot first, then empties both vectors together so they
    // stay parallel.
    for (auto It = Jobs.rbegin(); It != Jobs.rend(); ++It)
        Release(*It);
    Jobs.clear();
    FUnloaded.clear();
}

std::string TRipPackedSlab::ResolvePath(const std::string& Name) const
{
    // An empty name stays empty, so callers can test for no file.
    if (Name.empty())
        return {};
    // Only a slab read from its file has a folder that bare names can be beside.
    if (!Name.starts_with('\\') && !plat::FileExists(FileName))
        return Name;
    std::string Resolved = plat::ResolveStoredFileName(Name, FileName);
    // Stored names may climb folders ("\..\"): use them in their plain form.
    return QDir::cleanPath(QString::fromStdString(Resolved)).toStdString();
}

bool TRipPackedSlab::LoadFromFile(const std::string& Path)
{
    // Checked before anything is cleared, so a missing file leaves the slab as it was.
    if (!plat::FileExists(Path))
        return false;
    // The slots and lists are emptied but the Info values are not: ReadKeys uses them as defaults,
    // so a key missing from the new file keeps the old value.
    ReleaseJobs();
    Positions.clear();
    MarkPositions.clear();
    // Set before reading, since ResolvePath resolves stored names against FileName.
    FileName = Path;
    {
        TNeutralFloatScope Neutral;
        TkxInifile Ini(Path);
        ReadKeys(Ini);
        ReadJobs(Ini);
        ReadPositions(Ini);
    }
    // False can also follow a file that was read; the slab then still holds whatever slots and
    // placements it found.
    return !Positions.empty() && LoadedJobCount() > 0;
}

void TRipPackedSlab::ReadKeys(const TkxInifile& Ini)
{
    Zorder = Ini.ReadInteger(InfoSection, "Zorder", Zorder);
    JobID = Ini.ReadInteger(InfoSection, "JobID", JobID);
    RepeatCount = Ini.ReadInteger(InfoSection, "RepeatCount", RepeatCount);
    PrnFilename = Ini.ReadString(InfoSection, "PrnFilename", PrnFilename);
    MarkCmdStr = Ini.ReadString(InfoSection, "MarkCmdStr", MarkCmdStr);
    PrevFilename = Ini.ReadString(InfoSection, "PrevFilename", PrevFilename);
    MarkBoundsMM = ReadBounds(Ini, "MarkBoundsMM", MarkBoundsMM);
    FullBoundsMM = ReadBounds(Ini, "FullBoundsMM", FullBoundsMM);
    DoubleMarks = Ini.ReadBool(InfoSection, "DoubleMarks", DoubleMarks);

    // The stored preview name is resolved first; if that file is missing, the same file name
    // beside the slab file is tried and kept only if it exists.
    PrevFilename = ResolvePath(PrevFilename);
    if (!PrevFilename.empty() && !plat::FileExists(PrevFilename)) {
        std::string Beside = ResolvePath("\\" + plat::ExtractFileName(PrevFilename));
        if (plat::FileExists(Beside))
            PrevFilename = Beside;
    }
}

void TRipPackedSlab::ReadJobs(const TkxInifile& Ini)
{
    const int32_t Count = ReadCount(Ini, JobsSection, "JobCount", MaxJobCount);
    for (int32_t I = 0; I < Count; ++I) {
        // A missing key gives an empty name, which still takes a slot as an unloaded job.
        const std::string JobFile = ResolvePath(Ini.ReadString(JobsSection, NumberedKey("Job", I), ""));
        TRef<TRipfileData> Job = MakeRef<TRipfileData>();
        // A job that does not load keeps its slot, so later placements still find theirs,
        // and what could be read of it, so that messages name it.
        if (!JobFile.empty() && Job->LoadFromFile(JobFile))
            AddSlot(Job.get(), nullptr);
        else
            AddSlot(nullptr, Job);
    }
}

void TRipPackedSlab::ReadPositions(const TkxInifile& Ini)
{
    const int32_t Count = ReadCount(Ini, PositionsSection, "Count", MaxListCount);
    // Resized first so every placement has default values before its record is parsed.
    Positions.resize(Count);
    for (int32_t I = 0; I < Count; ++I) {
        if (!PackedPosFromHex(Ini.ReadString(PositionsSection, NumberedKey("Pos", I), ""), Positions[I])) {
            // A zero record would claim the first job; an unreadable one claims none.
            Positions[I].JobIndex = -1;
        }
    }
    const int32_t MarkCount = ReadCount(Ini, MarksSection, "Count", MaxListCount);
    MarkPositions.resize(MarkCount);
    for (int32_t I = 0; I < MarkCount; ++I)
        MarkPositions[I] = Ini.ReadSingle(MarksSection, NumberedKey("ZonePos", I), -1.0f);
}

bool TRipPackedSlab::SaveToFile(const std::string& Path)
{
    // An empty Path writes to the file the slab was last loaded from or saved to.
    if (!Path.empty())
        FileName = Path;
    TNeutralFloatScope Neutral;
    TkxInifile Ini(FileName);
    WriteKeys(Ini);
    // SaveToFile either returns true or throws, so callers never see false.
    if (!Ini.UpdateFile())
        throw std::runtime_error("Cannot write the slab file " + FileName);
    return true;
}

void TRipPackedSlab::WriteKeys(TkxInifile& Ini) const
{
    Ini.WriteInteger(InfoSection, "Zorder", Zorder);
    Ini.WriteInteger(InfoSection, "JobID", JobID);
    Ini.WriteInteger(InfoSection, "RepeatCount", RepeatCount);
    Ini.WriteString(InfoSection, "PrnFilename", PrnFilename);
    Ini.WriteString(InfoSection, "MarkCmdStr", MarkCmdStr);
    Ini.WriteString(InfoSection, "PrevFilename", PrevFilename);
    WriteBounds(Ini, "MarkBoundsMM", MarkBoundsMM);
    WriteBounds(Ini, "FullBoundsMM", FullBoundsMM);
    Ini.WriteBool(InfoSection, "DoubleMarks", DoubleMarks);
    Ini.WriteInteger(JobsSection, "JobCount", JobCount());
    for (int I = 0; I < JobCount(); ++I)
        Ini.WriteString(JobsSection, NumberedKey("Job", I), Jobs[I] != nullptr ? Jobs[I]->FileName : std::string());
    Ini.WriteInteger(PositionsSection, "Count", static_cast<int32_t>(Positions.size()));
    for (size_t I = 0; I < Positions.size(); ++I)
        Ini.WriteString(PositionsSection, NumberedKey("Pos", static_cast<int>(I)), PackedPosToHex(Positions[I]));
    Ini.WriteInteger(MarksSection, "Count", static_cast<int32_t>(MarkPositions.size()));
    for (size_t I = 0; I < MarkPositions.size(); ++I)
        Ini.WriteFloat(MarksSection, NumberedKey("ZonePos", static_cast<int>(I)), MarkPositions[I]);
}
