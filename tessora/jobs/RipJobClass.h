#pragma once

#include "GR32_Cache_Utils.h"
#include "GeoCurveClass.h"
#include "IntGeometry.h"
#include "ReleaseObjClass.h"
#include "RipColorUtils.h"
#include "Vector2D_Utils.h"
#include "cmf_class.h"
#include "kxRipMarkClass.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QPainter;

// The small pixel copy of a job's preview that the job lists show: premultiplied
// ARGB pixels row by row. Valid when both sizes are positive and every pixel is there.
class TJobPreview : public TRefObj {
public:
    TJobPreview() = default;
    // Copies the image's size and pixels; a null or empty image, or one whose pixels
    // cannot be had, leaves an empty preview.
    explicit TJobPreview(const QImage* Image);

    bool IsValid() const;

    // A preview of a picture file (JPEG, or any image Qt reads): the file name, the
    // picture's size and its aspect (width / height), no pixel copy yet. Null when
    // the name is empty, the file is missing or no image, or a side is 0. The
    // caller holds the one reference.
    static TJobPreview* CreateFromFile(const std::string& FileName);
    // True when the pixel copy is valid, making the thumbnail of about 4096 pixels
    // from the picture first when there is none.
    bool EnsureThumbnail();
    // The thumbnail scaled to fit and centred in Rect; nothing when Rect is under
    // 10 x 10 pixels or no thumbnail can be made.
    void DrawInRect(QPainter& Canvas, const TRect& Rect);
    // The decoded picture file, decoded once and then kept in the bitmap cache; null
    // without a file or when it cannot be read. Every LockPicture is paired with an
    // UnlockPicture.
    TBitmap32* LockPicture();
    void UnlockPicture(TBitmap32*& Picture);

    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    std::string FileName;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    float Aspect = 0.0f;

protected:
    ~TJobPreview() override = default;

private:
    TRef<ISharedCachedBM32> FPicture;
};

// Queue folders of the jobs folder.
enum TRipQueue : int32_t {
    rqCurrent = 0,
    rqPackingList = 1,
    rqDone = 2,
    rqRepeats = 3,
    rqDeleted = 4,
};

// One label job: artwork imported once, ordered, packed and printed many times. Its
// state is the ".RipJob" ini file in the jobs folder, beside the files it names. The
// artwork document and the cut contours are loaded when first needed and, like the
// job's print marks, shared by reference with copies of the job.
class TRipfileData : public TRefObj {
public:
    TRipfileData();

    // True when SrcFile resolves to an existing file.
    virtual bool SrcFileExists() const;
    // Hooks for derived jobs: run at the end of Assign, after reading and writing the
    // keys, and at the end of the constructor. A false ReadExtra fails the load.
    virtual void AssignExtra(const TRipfileData* Source);
    virtual bool ReadExtra(const TkxInifile& Ini);
    virtual bool WriteExtra(TkxInifile& Ini);
    virtual void InitDefaults();
    // The job's extent in mm: the scaled clip bounds, with the print marks when they
    // have any extent.
    virtual TBounds2D GetBounds() const;
    // Makes this job a copy of Source with no file of its own; the document, the cut
    // contours and the marks are shared, not copied.
    virtual void Assign(const TRipfileData* Source);
    // Builds the crop marks, the tile text and the job text that the settings ask for;
    // does nothing once the marks exist.
    virtual void BuildPrintMarks();

    // Reads a ".RipJob" file. False when it does not exist, when the source file does
    // not resolve, when ReadExtra fails or when the scaled clip bounds are empty, and
    // LoadError says why; the keys read stay set. With valid bounds the print marks
    // are built.
    bool LoadFromFile(const std::string& Path);
    // Writes every key to Path, which becomes FileName; keys of the file that this
    // writer does not know stay. Throws std::runtime_error when it cannot write.
    bool SaveToFile(const std::string& Path);
    // The file a stored name stands for (as stored, or its bare name beside the job
    // file, whatever folders it names) when that file exists, else empty.
    std::string ResolvePath(const std::string& Name) const;

    // The artwork document: true when it is held or was read now from the ".cmf" file
    // SrcFile resolves to. On false LoadError says why.
    bool LoadSrcDoc();
    // Drops the job's reference to the document, to free memory after output.
    void UnloadSrcDoc();
    // Takes over the caller's reference (none is added) and releases the held
    // document when it is another.
    void SetSrcDoc(TcmfFile* Document);
    // The cut contours: true when they are held or were read now from the contour file
    // CutGeo resolves to. On false LoadError says why.
    bool LoadCutGeo();
    // Same reference rule as SetSrcDoc.
    void SetCutGeo(TCompoundGeo* Geometry);
    // Why the last LoadFromFile, LoadSrcDoc or LoadCutGeo failed; empty after a success.
    const std::string& LoadError() const { return FLoadError; }

    // Same reference rule as SetSrcDoc.
    void SetPreview(TJobPreview* Preview);
    TJobPreview* GetPreview() const { return JobPreview; }

    float GetWidth() const;
    float GetHeight() const;
    TGPPointF GetSize() const;
    bool HasCutGeo() const { return !CutGeo.empty(); }

    TRef<TcmfFile> SrcDoc;
    TRef<TCompoundGeo> CutGeometry;
    TRef<TPrintMarks> PrintMarks;
    std::string FileName;
    bool Changed = false;
    TBounds2D ScaledClipBounds;
    int32_t RipQueID = rqCurrent;
    int32_t FZOrder = 0;
    int32_t FJobID = 0;
    int32_t Copies = 0;
    int32_t QtyDone = 0;
    float ScaleY = 1.0f;
    float ScaleX = 1.0f;
    float JobBleed = 0.0f;
    std::string SrcFile;
    std::string JobName;
    std::string Preview;
    std::string CutGeo;
    std::string FullPrev;
    bool UseCropMarks = false;
    bool UseJobText = false;
    // UTF-8.
    std::string JobText;
    // Days since 30 December 1899, the time of day as the fraction.
    double Date = 0.0;
    bool IsClipped = false;
    bool UseTileNums = false;
    int32_t TileColNo = 0;
    int32_t TileRowNo = 0;
    TBounds2D FullBounds;
    TBounds2D ClipBounds;
    int32_t TileNo = 0;
    bool IsTiled = false;
    TRGBCorrection RGBCorrection;
    TSpotFlags SpotFlags;
    // Contour-cut and colour settings of the file format, kept and written back.
    std::string ContrastCrv;
    bool WeedBorder = false;
    bool IsContourCut = false;
    int32_t CutJID = 0;
    int32_t YCount = 0;
    int32_t XCount = 0;
    float GapY = 0.0f;
    float GapX = 0.0f;
    float Padding = 0.0f;
    float WBGap = 0.0f;
    std::string RegMrk;
    bool IsRawCmykData = false;

protected:
    ~TRipfileData() override;

private:
    void ReadKeys(const TkxInifile& Ini);
    void WriteKeys(TkxInifile& Ini) const;
    void ComputeScaledClipBounds();
    std::string JobTextToPrint() const;
    bool FailLoad(std::string Text);
    std::string MissingArtworkText() const;

    TJobPreview* JobPreview = nullptr;
    std::string FLoadError;
};

// The job file's date text and back. Written as "yyyy-mm-dd hh:nn:ss"; read from that
// or from the user's short date and long (or short) time; false when neither fits.
std::string JobDateToText(double Date);
bool JobTextToDate(const std::string& Text, double& Date);
double JobDateNow();
