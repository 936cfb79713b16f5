#pragma once

#include "Affine2D_Utils.h"
#include "ByteStream.h"
#include "GeoCurveClass.h"
#include "LabelSlabClass.h"
#include "RipJobClass.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Small slab contents for drawing tests: a 20 x 10 mm document filled in one colour
// and its placements.

inline TRef<TcmfFile> FilledDocument(uint32_t Rgb)
{
    auto Doc = MakeRef<TcmfFile>();
    Doc->Bounds = MakeBounds2D(0, 0, 20, 10);
    auto Root = MakeRef<TcmfGroup>();
    auto Geo = MakeRef<TcmfGeo>();
    auto Curve = std::make_unique<TGeoCurve>();
    Curve->BeginPath(0.1f);
    Curve->AddRectangle(Doc->Bounds);
    Curve->EndPath();
    Geo->SetMainCurve(std::move(Curve));
    Geo->GetCommonBlock().FillValue = 0x10000000u | Rgb;
    Root->AddChild(std::move(Geo));
    Doc->SetRoot(std::move(Root));
    return Doc;
}

// The document as a job's artwork file at Path.
inline void WriteFilledDocument(const std::string& Path, uint32_t Rgb)
{
    plat::TFileStream File(Path, plat::TFileMode::Create);
    EXPECT_TRUE(TcmfWriter().WriteDocument(FilledDocument(Rgb).get(), File));
}

inline TRipJobPackedPos Placed(int32_t JobIndex, float X, float Y)
{
    const TBounds2D Job = MakeBounds2D(0, 0, 20, 10);
    TRipJobPackedPos Pos;
    Pos.JobIndex = JobIndex;
    Pos.Placed = MakeBounds2D(X, Y, X + 20, Y + 10);
    Pos.Placement = Affine2DFromFrames(Bounds2DToFrame2D(Job), Bounds2DToFrame2D(Pos.Placed));
    Pos.Frame = Frame2DTransform(Pos.Placement, Bounds2DToFrame2D(Job));
    return Pos;
}

// Gives the job a cut geometry of one rectangle (job coordinates).
inline void SetCutOutline(TRipfileData& Job, const TBounds2D& Outline)
{
    auto Curve = std::make_unique<TGeoCurve>();
    Curve->BeginPath(0.0001f);
    Curve->AddRectangle(Outline);
    Curve->EndPath();
    auto Geometry = MakeRef<TCompoundGeo>();
    Geometry->Add(std::move(Curve));
    Job.SetCutGeo(Geometry.Detach());
    Job.CutGeo = "outline.kxgeo";
}
