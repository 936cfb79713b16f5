#pragma once

#include <string_view>

// The releases of the controller, built from the same sources: each executable
// chooses its release before it opens a window, and everything that differs between
// releases asks the release in force.
struct TDravikRelease {
    std::string_view Name;
    // The job window's caption.
    std::string_view JobWindowCaption;
    // The "System Log" tab lists the float spin edits.
    bool ListsFloatEdits;
    // The wait after every page command ("!PG;"); 0 goes on at once.
    int PagePauseMs;
};

inline constexpr TDravikRelease DravikRelease104 { "1.04", "Tessora V1.04", true, 1000 };
inline constexpr TDravikRelease DravikRelease103 { "1.03", "Tessora V1.03", false, 0 };

// The release in force: 1.04 until an executable chooses another.
const TDravikRelease& DravikRelease();
void UseDravikRelease(const TDravikRelease& Release);
