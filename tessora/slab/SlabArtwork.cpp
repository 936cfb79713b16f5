#include "SlabArtwork.h"

#include "Paths.h"
#include "RipJobClass.h"

namespace {

// A job as the user knows it in the job list.
std::string JobNoAndName(const TRipfileData& Job)
{
    return "Job No " + std::to_string(Job.FJobID) + " (" + Job.JobName + ")";
}

// Why a slot of the slab has no job, naming the job by what its file still tells and
// the file that is missing or cannot be read.
std::string UnloadedJobText(const TRipfileData* Unloaded)
{
    if (!Unloaded || Unloaded->FileName.empty())
        return "A job of the slab has no job file";
    if (!plat::FileExists(Unloaded->FileName))
        return "The job file " + Unloaded->FileName + " of the slab is missing";
    return JobNoAndName(*Unloaded) + " of the slab cannot be loaded (" + Unloaded->LoadError() + ")";
}

} // namespace

TSlabArtwork::TSlabArtwork(const TRipPackedSlab& Slab)
    : FSlab(Slab)
{
    try {
        FFailure = Load();
    } catch (...) {
        Unload();
        throw;
    }
}

TSlabArtwork::~TSlabArtwork()
{
    Unload();
}

std::string TSlabArtwork::Load() const
{
    for (int I = 0; I < FSlab.JobCount(); ++I) {
        TRipfileData* Job = FSlab.GetJob(I);
        if (!Job)
            return UnloadedJobText(FSlab.UnloadedJob(I));
        if (!Job->LoadSrcDoc())
            return "The artwork of " + JobNoAndName(*Job) + " could not be loaded (" + Job->LoadError() + ")";
    }
    return {};
}

void TSlabArtwork::Unload() const
{
    for (int I = 0; I < FSlab.JobCount(); ++I)
        if (TRipfileData* Job = FSlab.GetJob(I))
            Job->UnloadSrcDoc();
}
