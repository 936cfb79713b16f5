/*
 * Runs the platform formatter under the neutral number scope and turns a format error into empty
 * text.
 */
#include "FormatInvariant.h"

#include "NeutralFloat.h"

std::string FormatInvariant(std::string_view Format, std::initializer_list<plat::FormatArg> Args)
{
    TNeutralFloatScope Neutral;
    try {
        return plat::Format(Format, Args);
    } catch (const plat::EFormatError&) {
        return {};
    }
}
