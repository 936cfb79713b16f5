#pragma once

#include "NumberText.h"

#include <initializer_list>
#include <string>
#include <string_view>

// Format text with '.' decimals and ',' thousands whatever the user's locale, for
// text that goes into files: the neutral pair is forced for the call and the user's
// pair is back afterwards. A format that is malformed or does not match its
// arguments gives the empty text.
std::string FormatInvariant(std::string_view Format, std::initializer_list<plat::FormatArg> Args);
