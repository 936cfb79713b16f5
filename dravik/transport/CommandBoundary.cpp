#include "CommandBoundary.h"

bool EndsBetweenCommands(std::string_view Sent)
{
    const size_t Last = Sent.find_last_not_of(" \r\n");
    return Last == std::string_view::npos || Sent[Last] == ';';
}
