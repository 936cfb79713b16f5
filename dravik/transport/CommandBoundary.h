#pragma once

#include <string_view>

// Whether the bytes that went out of a text end between two commands: nothing went
// out, or, blanks and line breaks after it aside, the last byte out ends a command
// with its ';', or ends an "MS", which needs none. Otherwise the cutter holds part of a command, perhaps with the blade
// down, and waits for the rest of it.
bool EndsBetweenCommands(std::string_view Sent);
