#pragma once

#include "MarqJobFile.h"
#include "RawCutGeo.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

// A Marq job file as the cutter controller cuts it: the file's values and its cut
// contours, moved by the file's plot shift.
struct TMarqJob {
    TMarqJobFile File;
    std::unique_ptr<TSimpleContourList> Contours;
    // The file's bytes as they were read.
    std::string Bytes;
};

// Most contours a job may hold, far above real jobs (a few thousand at most).
constexpr int MarqMaxJobContours = 100000;

// Reads the Marq job file at Path, whose RequiredKeys must hold numbers, and makes its
// plot lines into contours. On failure returns false with the reason in Error and
// leaves Job unchanged.
bool ReadMarqJob(
    const std::string& Path, std::span<const std::string_view> RequiredKeys, TMarqJob& Job, std::string& Error);
