#pragma once

#include "IniFile.h"

#include <string>
#include <string_view>

// Locale-neutral number text. Files and settings always hold '.' decimals and ','
// thousands, while the user interface shows the user's own separators: every
// reader or writer of number text in files forces the neutral pair for its work
// with BeginNeutralFloat ... EndNeutralFloat (or a TNeutralFloatScope). Pairs nest;
// the outermost end puts back the user's separators saved at start-up, not those
// in force when it began. The separators are process-wide: GUI thread only.

// Forces '.' and ',' and opens one more level.
void BeginNeutralFloat();
// Closes one level; at the outermost level (or with none open) restores the user's
// separators.
void EndNeutralFloat();
// Puts back the saved user separators and closes every level.
void RestoreSystemSeparators();

// Takes the user's separators from the locale (the application object must exist)
// as the saved pair and forces the neutral pair, as at start-up; the program's main
// then calls RestoreSystemSeparators.
void SaveSystemSeparators();
// The same with the separators in force instead of the locale's.
void SaveSeparatorsInForce();

// Begin in the constructor, End in the destructor, so errors end the level too.
class TNeutralFloatScope {
public:
    TNeutralFloatScope() { BeginNeutralFloat(); }
    ~TNeutralFloatScope() { EndNeutralFloat(); }
    TNeutralFloatScope(const TNeutralFloatScope&) = delete;
    TNeutralFloatScope& operator=(const TNeutralFloatScope&) = delete;
};

// The general text of Value (15 significant digits) with a '.' decimal point.
std::string NeutralFloatToStr(double Value);
// Parses Text with a '.' decimal point; false (Value unchanged) when it is no number.
bool NeutralTryStrToFloat(std::string_view Text, float& Value);

// The settings ini file: it forces the '.' decimal separator when it is created and
// puts nothing back, so callers open it inside a neutral level whose outermost end
// restores the user's separators.
class TkxInifile : public plat::TMemIniFile {
public:
    explicit TkxInifile(std::string FileName);
};
