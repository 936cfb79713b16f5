#pragma once

#include "LabelSlabClass.h"

#include <string>

// Every job's artwork document of a slab, loaded for the length of a scope and
// dropped at its end on every way out. Whatever draws a slab's labels (its preview,
// its prints, the slab view) holds them through this, and all of them tell the user
// alike when one cannot be had.
class TSlabArtwork {
public:
    explicit TSlabArtwork(const TRipPackedSlab& Slab);
    ~TSlabArtwork();
    TSlabArtwork(const TSlabArtwork&) = delete;
    TSlabArtwork& operator=(const TSlabArtwork&) = delete;

    bool Loaded() const { return FFailure.empty(); }
    // Why not: the first job of the slab whose artwork (or job file) is missing or
    // cannot be read, by its number and name, with the file; empty when all loaded.
    const std::string& Failure() const { return FFailure; }

private:
    std::string Load() const;
    void Unload() const;

    const TRipPackedSlab& FSlab;
    std::string FFailure;
};
