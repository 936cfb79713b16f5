/*
 * Reads and writes the job-run options as keys of the Dravik settings section, each inside a
 * TNeutralFloatScope. Loading is all or nothing: a settings error leaves the caller's options as
 * they were.
 */
#include "JobSettingsClass.h"

#include "NeutralFloat.h"
#include "SettingsStore.h"

namespace {

// Integers and switches may be stored as text; text that is no number gives the default.
int32_t ReadIntegerOr(const plat::TSettingsStore& Store, const char* Name, int32_t Default)
{
    // Text that is no number makes ReadInteger throw a type error. Catching it here keeps one bad
    // key from abandoning the whole load.
    try {
        return Store.ReadInteger(DravikSettingsSection, Name, Default);
    } catch (const plat::ESettingsTypeError&) {
        return Default;
    }
}

bool ReadBoolOr(const plat::TSettingsStore& Store, const char* Name, bool Default)
{
    // Any nonzero stored integer reads as true, so 2 gives true. The default goes in as 1 or 0.
    return ReadIntegerOr(Store, Name, Default ? 1 : 0) != 0;
}

} // namespace

void LoadJobSettings(const plat::TSettingsStore& Store, TJobRunOptions& Options)
{
    TNeutralFloatScope Neutral;
    // Each key defaults to the option's current value. The copy is committed only after every read
    // has succeeded.
    TJobRunOptions Read = Options;
    try {
        Read.XOffset = Store.ReadFloat(DravikSettingsSection, "JXMM", Options.XOffset);
        Read.YOffset = Store.ReadFloat(DravikSettingsSection, "JYMM", Options.YOffset);
        Read.SV = ReadIntegerOr(Store, "SV", Options.SV);
        Read.BC = Store.ReadFloat(DravikSettingsSection, "BC", Options.BC);
        Read.OC = Store.ReadFloat(DravikSettingsSection, "OC", Options.OC);
        Read.DoBC = ReadBoolOr(Store, "DOBC", Options.DoBC);
        Read.DoOC = ReadBoolOr(Store, "DOOC", Options.DoOC);
    } catch (const plat::ESettingsError&) {
        return;
    }
    Options = Read;
}

void SaveJobSettings(plat::TSettingsStore& Store, const TJobRunOptions& Options)
{
    TNeutralFloatScope Neutral;
    // The first failing write skips the keys after it and is not reported. Nothing here undoes the
    // writes made before it.
    try {
        Store.WriteFloat(DravikSettingsSection, "JXMM", Options.XOffset);
        Store.WriteFloat(DravikSettingsSection, "JYMM", Options.YOffset);
        Store.WriteInteger(DravikSettingsSection, "SV", Options.SV);
        Store.WriteFloat(DravikSettingsSection, "BC", Options.BC);
        Store.WriteFloat(DravikSettingsSection, "OC", Options.OC);
        Store.WriteBool(DravikSettingsSection, "DOBC", Options.DoBC);
        Store.WriteBool(DravikSettingsSection, "DOOC", Options.DoOC);
    } catch (const plat::ESettingsError&) {
    }
}
