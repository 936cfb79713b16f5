#pragma once

#include "Affine2D_Utils.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <span>

// Kind flags of a matrix (bits of one byte).
constexpr uint8_t MatrixKindPositiveDiagonal = 0x01; // M11 > 0 and M22 > 0, no off-diagonal part
constexpr uint8_t MatrixKindAxisAligned = 0x02; // no rotation or shear beyond quarter turns
constexpr uint8_t MatrixKindUnitScale = 0x04; // M11 and M22 are 1
constexpr uint8_t MatrixKindNoOffset = 0x08; // unit scale and no offset
constexpr uint8_t MatrixKindAxesSwapped = 0x40; // a quarter turn or a mirror on a diagonal

// The mapping that renderers, dialogs, slab building and cut preparation pass
// around: (x, y) goes to (x·M11 + y·M21 + DX, x·M12 + y·M22 + DY). Its elements
// are copied out in the order M11, M12, M21, M22, DX, DY. Derived values (scale,
// kind, rotation, skew) are cached and recomputed after every change.
class IMatrix : public virtual IInterface {
public:
    virtual TGPPointF TransformXY(float X, float Y) const = 0;
    virtual TGPPointF TransformPoint(const TGPPointF& P) const = 0;
    // A singular matrix (|determinant| < 1e-12) maps everything to (0, 0).
    virtual TGPPointF InverseTransformXY(float X, float Y) const = 0;
    virtual TGPPointF InverseTransformPoint(const TGPPointF& P) const = 0;
    // Mapped, each coordinate rounded half down.
    virtual TPoint TransformXYToPoint(float X, float Y) const = 0;
    virtual TPoint TransformPointToPoint(const TGPPointF& P) const = 0;
    // Bounds of the four mapped corners.
    virtual TBounds2D TransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const = 0;
    virtual TBounds2D TransformBounds(const TBounds2D& R) const = 0;
    virtual TBounds2D InverseTransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const = 0;
    virtual TBounds2D InverseTransformBounds(const TBounds2D& R) const = 0;
    virtual TRect TransformRectXYToRect(float MinX, float MinY, float MaxX, float MaxY) const = 0;
    virtual TRect TransformBoundsToRect(const TBounds2D& R) const = 0;
    virtual TRect TransformRect(const TRect& R) const = 0;
    virtual TRef<IMatrix> Clone() const = 0;
    // True when M holds exactly the same six elements; false for null.
    virtual bool SameAs(const IMatrix* M) const = 0;
    // The identity when the matrix is singular (|determinant| < 1e-12).
    virtual TRef<IMatrix> Inverse() const = 0;
    virtual TGPMatrix ToGPMatrix() const = 0;
    virtual TGPMatrix GetElements() const = 0;
    virtual TGPMatrix CopyElements() const = 0;
    virtual uint8_t GetKindFlags() const = 0;
    virtual float GetScale() const = 0;
    virtual float GetInvScale() const = 0;
    // Radians, 0 <= rotation < 2 pi.
    virtual float GetRotation() const = 0;
    virtual float GetSkew() const = 0;
    virtual void TransformPoints(std::span<TGPPointF> Points) const = 0;
    // Appends a rotation about the origin (radians).
    virtual void Rotate(float Angle) = 0;
    // Multiplies M11, M12 and DX by SX and M21, M22 and DY by SY.
    virtual void Scale(float SX, float SY) = 0;
    // Multiplies only M11 by SX and M22 by SY.
    virtual void ScaleAxes(float SX, float SY) = 0;
    // Always an assertion failure.
    virtual void Unimplemented(int32_t Value) = 0;
    virtual void Translate(float DX, float DY) = 0;
    virtual void SetOffset(float DX, float DY) = 0;

protected:
    ~IMatrix() = default;
};

class TMatrixObj : public TReleaseObj, public IMatrix {
public:
    TMatrixObj() = default;
    explicit TMatrixObj(const TGPMatrix& Elements)
        : FElements(Elements)
    {
    }

    static TRef<IMatrix> Create();
    static TRef<IMatrix> CreateScaleOffset(float SX, float SY, float DX, float DY);
    static TRef<IMatrix> CreateFromElements(const TGPMatrix& Elements);
    // M1 followed by M2; M1's elements unchanged when M2 is singular. A null
    // matrix is an assertion failure.
    static TRef<IMatrix> CreateProduct(const IMatrix* M1, const IMatrix* M2);

    TGPPointF TransformXY(float X, float Y) const override;
    TGPPointF TransformPoint(const TGPPointF& P) const override;
    TGPPointF InverseTransformXY(float X, float Y) const override;
    TGPPointF InverseTransformPoint(const TGPPointF& P) const override;
    TPoint TransformXYToPoint(float X, float Y) const override;
    TPoint TransformPointToPoint(const TGPPointF& P) const override;
    TBounds2D TransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const override;
    TBounds2D TransformBounds(const TBounds2D& R) const override;
    TBounds2D InverseTransformRectXY(float MinX, float MinY, float MaxX, float MaxY) const override;
    TBounds2D InverseTransformBounds(const TBounds2D& R) const override;
    TRect TransformRectXYToRect(float MinX, float MinY, float MaxX, float MaxY) const override;
    TRect TransformBoundsToRect(const TBounds2D& R) const override;
    TRect TransformRect(const TRect& R) const override;
    TRef<IMatrix> Clone() const override;
    bool SameAs(const IMatrix* M) const override;
    TRef<IMatrix> Inverse() const override;
    TGPMatrix ToGPMatrix() const override;
    TGPMatrix GetElements() const override;
    TGPMatrix CopyElements() const override;
    uint8_t GetKindFlags() const override;
    float GetScale() const override;
    float GetInvScale() const override;
    float GetRotation() const override;
    float GetSkew() const override;
    void TransformPoints(std::span<TGPPointF> Points) const override;
    void Rotate(float Angle) override;
    void Scale(float SX, float SY) override;
    void ScaleAxes(float SX, float SY) override;
    void Unimplemented(int32_t Value) override;
    void Translate(float DX, float DY) override;
    void SetOffset(float DX, float DY) override;

protected:
    ~TMatrixObj() override = default;

private:
    void Changed() { FDirty = true; }
    void RefreshCache() const;

    TGPMatrix FElements;
    mutable uint8_t FKindFlags = 0;
    mutable float FScale = 1.0f;
    mutable float FInvScale = 1.0f;
    mutable bool FDirty = true;
    mutable float FRotation = 0.0f;
    mutable float FSkew = 0.0f;
};

TRef<IMatrix> Affine2DToIMatrix(const TAffine2D& A);
// The identity record for a null matrix.
TAffine2D IMatrixToAffine2D(const IMatrix* M);
