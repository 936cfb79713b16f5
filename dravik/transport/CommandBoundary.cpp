#include "CommandBoundary.h"

bool EndsBetweenCommands(std::string_view Sent)
{
    const size_t Last = Sent.find_last_not_of(" \r\n");
    if (Last == std::string_view::npos)
        return true;
    const std::string_view Text = Sent.substr(0, Last + 1);
    if (Text.back() == ';')
        return true;
    // "MS" is whole once its two letters are in: a line scan ends with it, unclosed.
    return Text.ends_with("MS") && (Text.size() == 2 || Text[Text.size() - 3] == ';');
}
