#pragma once

#include "GPPath.h"

#include <string_view>

// Filled outlines of a line of text, as the design's text paths: the origin is the
// top-left corner of the text's layout box, so the baseline lies one ascent below it.
// Outlines are taken unhinted at a large size and scaled, so that every size has the
// same shapes. "Arial" is drawn with Liberation Sans, which has the same metrics.
// Needs the application object (fonts).

// The outline of Text (UTF-8) in the font family's regular style with the given em
// size, starting at Origin; an empty path for an empty text or a size that is not
// positive.
TGPPath TextOutlinePath(std::string_view Text, std::string_view Family, float EmSize, const TGPPointF& Origin);
