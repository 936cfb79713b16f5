/*
 * Loads and saves the job run options as named values in one settings section, with a
 * TNeutralFloatScope alive throughout each direction. Floats go as binary doubles and integers or
 * switches as integers. The readers throw a settings error on a value of the wrong kind.
 * LoadJobSettings reads into a copy and copies it back only when every read has succeeded, while
 * SaveJobSettings turns a settings error into the returned message.
 */
#include "JobSettingsClass.h"

#include "NeutralFloat.h"
#include "SettingsStore.h"

namespace {

// Floats are kept as 8-byte binary doubles; a value of any other kind is an error.
double ReadBinaryFloat(const plat::TSettingsStore& Store, const char* Name, double Default)
{
    const plat::TSettingsType Type = Store.GetDataType(DravikSettingsSection, Name);
    // Only an absent value (None) or a binary one goes on to ReadFloat; any other type, such as
    // text, throws first.
    if (Type != plat::TSettingsType::None && Type != plat::TSettingsType::Binary)
        throw plat::ESettingsTypeError(std::string(Name) + " is not a binary float");
    return Store.ReadFloat(DravikSettingsSection, Name, Default);
}

// Integers and switches may be stored as text; text that is no number gives the
// default. A binary value is an error.
int32_t ReadIntegerOr(const plat::TSettingsStore& Store, const char* Name, int32_t Default)
{
    // Binary is rejected up front; any other type goes to ReadInteger, whose type error becomes
    // the default.
    if (Store.GetDataType(DravikSettingsSection, Name) == plat::TSettingsType::Binary)
        throw plat::ESettingsTypeError(std::string(Name) + " is not an integer");
    try {
        return Store.ReadInteger(DravikSettingsSection, Name, Default);
    } catch (const plat::ESettingsTypeError&) {
        return Default;
    }
}

bool ReadBoolOr(const plat::TSettingsStore& Store, const char* Name, bool Default)
{
    // The default goes in as 1 or 0, and any non-zero value reads as true.
    return ReadIntegerOr(Store, Name, Default ? 1 : 0) != 0;
}

} // namespace

void LoadJobSettings(const plat::TSettingsStore& Store, TJobRunOptions& Options)
{
    TNeutralFloatScope Neutral;
    // Reading into a copy means a throw partway leaves Options whole. Example: a bad DOBC after a
    // good JXMM leaves XOffset unchanged.
    TJobRunOptions Read = Options;
    try {
        Read.XOffset = ReadBinaryFloat(Store, "JXMM", Options.XOffset);
        Read.YOffset = ReadBinaryFloat(Store, "JYMM", Options.YOffset);
        Read.SV = ReadIntegerOr(Store, "SV", Options.SV);
        Read.BC = ReadBinaryFloat(Store, "BC", Options.BC);
        Read.OC = ReadBinaryFloat(Store, "OC", Options.OC);
        Read.DoBC = ReadBoolOr(Store, "DOBC", Options.DoBC);
        Read.DoOC = ReadBoolOr(Store, "DOOC", Options.DoOC);
    } catch (const plat::ESettingsError&) {
        return;
    }
    Options = Read;
}

std::string SaveJobSettings(plat::TSettingsStore& Store, const TJobRunOptions& Options)
{
    TNeutralFloatScope Neutral;
    try {
        Store.WriteFloat(DravikSettingsSection, "JXMM", Options.XOffset);
        Store.WriteFloat(DravikSettingsSection, "JYMM", Options.YOffset);
        Store.WriteInteger(DravikSettingsSection, "SV", Options.SV);
        Store.WriteFloat(DravikSettingsSection, "BC", Options.BC);
        Store.WriteFloat(DravikSettingsSection, "OC", Options.OC);
        Store.WriteBool(DravikSettingsSection, "DOBC", Options.DoBC);
        Store.WriteBool(DravikSettingsSection, "DOOC", Options.DoOC);
    } catch (const plat::ESettingsError& Error) {
        // A write that throws ends the save there; the values written before it stay in the store.
        return Error.what();
    }
    return {};
}
