#pragma once

#include "Vector2D_Utils.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The Marq job file: the one document that passes from the label job program to the
// cutter controller for every printed slab. A small 8-bit text of two sections:
// "[PARAMS]" with key=value lines (slab number, page size, mark command text, file
// names, mark and full bounds) and "[PLTDATA]" with the mark frame line and the cut
// contours as plot lines in 1/40 mm, feed coordinate first. Every line ends with
// CR LF; numbers use '.' whatever the locale.

// Largest size, in either direction, that a page, a bounds value or a shift may have;
// anything larger is no slab.
constexpr float MarqMaxSizeMM = 100000.0f;
// Largest blade offset a file may ask for, the job window's own limit (mm).
constexpr float MarqMaxBladeOffsetMM = 2.0f;
// Largest file the reader takes.
constexpr size_t MarqMaxFileBytes = 64u * 1024u * 1024u;

// The file name of slab N: "PackedJob_%.4d.MarqData".
std::string MarqJobFileName(int32_t SlabNumber);

// One plot coordinate: millimetres times 40, rounded half away from zero. Throws
// std::out_of_range for a value that is not finite or beyond 32 bits.
int32_t MarqPlotUnits(float MM);
// "PU;PA" a "," b ";" and "PD" a "," b ";" for a slab point (X across, Y along the
// feed, mm from the mark box's top-left corner): the feed coordinate comes first.
std::string MarqPenUpLine(const TGPPointF& P);
std::string MarqPenDownLine(const TGPPointF& P);
// The plot lines of polylines in slab millimetres, one pen-up move and then pen-down
// cuts each, preceded by the 1 mm start stroke along the feed at the origin when
// there is at least one polyline.
std::vector<std::string> MarqPlotLinesOf(const std::vector<std::vector<TGPPointF>>& Polylines);

// Keys that the cutter controller's two readers require as numbers.
inline constexpr std::array<std::string_view, 2> MarqDetectionReaderKeys = { "PW", "PH" };
inline constexpr std::array<std::string_view, 4> MarqJobReaderKeys = { "PW", "PH", "EW", "EH" };

// The Marq job file of one slab.
class TMarqJobFile {
public:
    // The slab number: "JN=JOB n" and "JID=n".
    int32_t JobID = 0;
    // Distance across from the plot origin to the far mark row's centre line, and the
    // page height (mm).
    float PW = 0;
    float PH = 0;
    // Blade compensation, overcut and extra marks as read (0 when missing); the writer
    // always writes 0, 2, 0 and 0.
    float BC = 0;
    float OC = 0;
    float EW = 0;
    float EH = 0;
    std::string MarkCmd;
    std::string PrevFilename;
    std::string PrnFilename;
    // Marks on both sides: the plot is shifted by "PLT_SHIFT_X=3.75" and "PLT_SHIFT_Y=0".
    bool DoubleMarks = false;
    float PlotShiftX = 0;
    float PlotShiftY = 0;
    TBounds2D MarkBoundsMM;
    TBounds2D FullBoundsMM;
    // The plot lines of the cut contours (the mark frame line is made from PW and PH).
    std::vector<std::string> PlotLines;

    // As read: "JN" and every non-empty line of "[PARAMS]" in order (the cutter
    // controller keeps them as the job's parameter list).
    std::string JobName;
    std::vector<std::string> ParamLines;

    // The values the file takes from a slab: PW is the mark box width + 3.75, and 3.75
    // more with double marks; PH the box height.
    static TMarqJobFile FromSlab(int32_t SlabNumber, const TBounds2D& MarkBoundsMM, const TBounds2D& FullBoundsMM,
        bool DoubleMarks, std::string MarkCmd, std::string PrevFilename, std::string PrnFilename,
        std::vector<std::string> PlotLines);

    // What follows the file names: the shift lines and both bounds blocks of the job
    // file, or, in the cut check text of the debug page, only the mark box minimum as
    // "MARKB_MINX" and "MARKB_MINY" right before "[PLTDATA]".
    enum class TBoundsLines { Full, MarkBoxMinimum };

    // The file's lines, without line ends, and its bytes with CR LF after every line.
    // Throw std::out_of_range when PW or PH has no plot number (not finite, too large).
    std::vector<std::string> SaveToLines(TBoundsLines Bounds = TBoundsLines::Full) const;
    std::string SaveToText() const;
    // Writes the file whole; false when it cannot be written or PW or PH has no plot
    // number (an old file stays).
    bool SaveToFile(const std::string& FileName) const;

    // Reads a file's text. On failure returns false with the reason in Error and
    // leaves this object unchanged. RequiredKeys name the keys that must hold numbers.
    bool LoadFromText(std::string_view Text, std::string& Error,
        std::span<const std::string_view> RequiredKeys = MarqDetectionReaderKeys);
    bool LoadFromFile(const std::string& FileName, std::string& Error,
        std::span<const std::string_view> RequiredKeys = MarqDetectionReaderKeys);
};

// The bytes of a Marq job file. On failure returns false with the reason in Error: the
// file cannot be read, or it is larger than any job file.
bool ReadMarqJobFileBytes(const std::string& FileName, std::string& Bytes, std::string& Error);
