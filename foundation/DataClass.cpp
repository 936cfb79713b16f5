#include "DataClass.h"

#include "NumberText.h"

// Order of two values as the comparisons report it: 0 equal, 1 when own < other, else -1.
template <typename T>
static int CompareOrdered(T own, T other)
{
    if (own == other)
        return 0;
    return own < other ? 1 : -1;
}

template <typename T>
static int UpdateTarget(T own, T& target)
{
    if (target == own)
        return 0;
    target = own;
    return 1;
}

bool TData::AssignFrom(const TData*)
{
    return false;
}

bool TData::GetAsInteger(int32_t&) const
{
    return false;
}

bool TData::GetAsBoolean(bool&) const
{
    return false;
}

int TData::CompareWith(const TData*) const
{
    return -2;
}

int TData::CompareInteger(int32_t) const
{
    return -2;
}

int TData::CompareBoolean(bool) const
{
    return -2;
}

int TData::CompareSingle(float) const
{
    return -2;
}

int TData::UpdateInteger(int32_t&) const
{
    return 0;
}

int TData::UpdateBoolean(bool&) const
{
    return 0;
}

void TData::CopyIdentityTo(TData& target) const
{
    target.aux_ = aux_;
}

std::string TDataInt::GetAsText() const
{
    return plat::IntToStr(value_);
}

std::unique_ptr<TData> TDataInt::Clone() const
{
    auto copy = std::make_unique<TDataInt>(ID(), value_);
    CopyIdentityTo(*copy);
    return copy;
}

bool TDataInt::AssignFrom(const TData* source)
{
    return source && source->GetAsInteger(value_);
}

bool TDataInt::GetAsInteger(int32_t& value) const
{
    value = value_;
    return true;
}

int TDataInt::CompareWith(const TData* other) const
{
    int32_t value = 0;
    if (!other || !other->GetAsInteger(value))
        return -2;
    return CompareInteger(value);
}

int TDataInt::CompareInteger(int32_t value) const
{
    return CompareOrdered(value_, value);
}

int TDataInt::UpdateInteger(int32_t& target) const
{
    return UpdateTarget(value_, target);
}

std::string TDataBool::GetAsText() const
{
    return value_ ? "True" : "False";
}

std::unique_ptr<TData> TDataBool::Clone() const
{
    auto copy = std::make_unique<TDataBool>(ID(), value_);
    CopyIdentityTo(*copy);
    return copy;
}

bool TDataBool::AssignFrom(const TData* source)
{
    return source && source->GetAsBoolean(value_);
}

bool TDataBool::GetAsBoolean(bool& value) const
{
    value = value_;
    return true;
}

int TDataBool::CompareWith(const TData* other) const
{
    bool value = false;
    if (!other || !other->GetAsBoolean(value))
        return -2;
    return CompareBoolean(value);
}

int TDataBool::CompareBoolean(bool value) const
{
    return CompareOrdered(value_, value);
}

int TDataBool::UpdateBoolean(bool& target) const
{
    return UpdateTarget(value_, target);
}

TUserCmd::TUserCmd(int32_t ownerID, std::unique_ptr<TData> data, int32_t toolID, int32_t ctrlID, int32_t paramA,
                   int32_t paramB, uint8_t byteA, uint8_t byteB, uint16_t wordA)
    : ownerID_(ownerID), data_(std::move(data)), toolID_(toolID), ctrlID_(ctrlID), paramA_(paramA),
      paramB_(paramB), byteA_(byteA), byteB_(byteB), wordA_(wordA)
{
}

std::string KeepText(const std::string& text)
{
    return text;
}

std::string SafeWideFormat(std::string_view format, std::initializer_list<plat::FormatArg> args)
{
    try {
        return plat::Format(format, args);
    } catch (const plat::EFormatError&) {
        return "RawFmtErr: " + std::string(format);
    }
}

std::string JoinHints(const std::string& shortHint, const std::string& longHint)
{
    if (longHint.empty())
        return shortHint;
    if (shortHint.empty())
        return longHint;
    return shortHint + "|" + longHint;
}
