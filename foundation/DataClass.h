#pragma once

#include "NumberText.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace plat {
class TStream;
}

// A small typed value: the payload of a user command. ID is the property the value
// belongs to. Comparisons answer -2 when the values cannot be compared; updates answer
// 1 when they changed the target.
class TData : public TObject {
public:
    static constexpr int32_t StreamMagic = 12345678;
    static constexpr int32_t TypeData = 101;
    static constexpr int32_t TypeInt = 102;
    static constexpr int32_t TypeBool = 103;

    explicit TData(int32_t id)
        : id_(id)
    {
    }

    int32_t ID() const { return id_; }
    int32_t Aux() const { return aux_; }
    void SetAux(int32_t aux) { aux_ = aux; }
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    // Reads one value written by WriteToStream; the header picks the class. Null when
    // the bytes are not a value: wrong magic number, unknown type, or counts that
    // disagree with each other or with the bytes left in the stream.
    static std::unique_ptr<TData> CreateFromStream(plat::TStream& stream);
    // Header (magic number, type code, byte count), ID, Text as UTF-16 with its
    // character count, then the typed value.
    void WriteToStream(plat::TStream& stream) const;

    virtual std::string GetAsText() const { return {}; }
    virtual std::unique_ptr<TData> Clone() const { return nullptr; }
    // Takes the value of source in this value's own type; false (and nothing changed)
    // when source is null or has no such value.
    virtual bool AssignFrom(const TData* source);
    virtual bool GetAsInteger(int32_t& value) const;
    virtual bool GetAsBoolean(bool& value) const;
    virtual int CompareWith(const TData* other) const;
    virtual int CompareInteger(int32_t value) const;
    virtual int CompareBoolean(bool value) const;
    virtual int CompareSingle(float value) const;
    virtual int UpdateInteger(int32_t& target) const;
    virtual int UpdateBoolean(bool& target) const;

protected:
    virtual int32_t TypeCode() const { return TypeData; }
    virtual int32_t PayloadSize() const { return 0; }
    virtual void WritePayload(plat::TStream&) const { }
    virtual bool ReadPayload(plat::TStream&) { return true; }
    void CopyIdentityTo(TData& target) const;

private:
    // Reads ID, Text and the typed value, which must fill exactly bodySize bytes.
    bool ReadBody(plat::TStream& stream, int64_t bodySize);

    int32_t id_;
    int32_t aux_ = 0;
    std::string text_;
};

class TDataInt : public TData {
public:
    TDataInt(int32_t id, int32_t value)
        : TData(id)
        , value_(value)
    {
    }

    int32_t Value() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

    std::string GetAsText() const override;
    std::unique_ptr<TData> Clone() const override;
    bool AssignFrom(const TData* source) override;
    bool GetAsInteger(int32_t& value) const override;
    int CompareWith(const TData* other) const override;
    int CompareInteger(int32_t value) const override;
    int UpdateInteger(int32_t& target) const override;

protected:
    int32_t TypeCode() const override { return TypeInt; }
    int32_t PayloadSize() const override { return 4; }
    void WritePayload(plat::TStream& stream) const override;
    bool ReadPayload(plat::TStream& stream) override;

private:
    int32_t value_;
};

class TDataBool : public TData {
public:
    TDataBool(int32_t id, bool value)
        : TData(id)
        , value_(value)
    {
    }

    bool Value() const { return value_; }
    void SetValue(bool value) { value_ = value; }

    std::string GetAsText() const override;
    std::unique_ptr<TData> Clone() const override;
    bool AssignFrom(const TData* source) override;
    bool GetAsBoolean(bool& value) const override;
    int CompareWith(const TData* other) const override;
    int CompareBoolean(bool value) const override;
    int UpdateBoolean(bool& target) const override;

protected:
    int32_t TypeCode() const override { return TypeBool; }
    int32_t PayloadSize() const override { return 1; }
    void WritePayload(plat::TStream& stream) const override;
    bool ReadPayload(plat::TStream& stream) override;

private:
    bool value_;
};

// The command a tool button submits: who sent it, which tool and control, and the
// value it carries, which the command owns.
class IUserCmd : public virtual IInterface {
public:
    virtual int32_t GetOwnerID() const = 0;
    virtual const TData* GetData() const = 0;
    virtual int32_t GetToolID() const = 0;
    virtual int32_t GetCtrlID() const = 0;
    virtual int32_t GetParamA() const = 0;
    virtual int32_t GetParamB() const = 0;
    virtual void SetParamB(int32_t value) = 0;
    virtual int32_t GetStateC() const = 0;
    virtual void SetStateC(int32_t value) = 0;
    virtual uint8_t GetByteA() const = 0;
    virtual uint8_t GetByteB() const = 0;
    virtual uint16_t GetWordA() const = 0;
    virtual void SetWordA(uint16_t value) = 0;
    virtual void SetStateA(int32_t value) = 0;
    virtual int32_t GetStateA() const = 0;
    virtual void SetStateB(int32_t value) = 0;
    virtual int32_t GetStateB() const = 0;
    virtual void SetToolID(int32_t value) = 0;
    virtual void SetCtrlID(int32_t value) = 0;
    virtual void SetParamA(int32_t value) = 0;

protected:
    ~IUserCmd() = default;
};

// An interfaced object: it lives as long as its interface references, so
// TRef<IUserCmd> Cmd(new TUserCmd(...)) and MakeRef<TUserCmd>(...) both free it and
// its Data when the last reference goes.
class TUserCmd : public TInterfacedObject, public IUserCmd {
public:
    TUserCmd(int32_t ownerID, std::unique_ptr<TData> data, int32_t toolID, int32_t ctrlID, int32_t paramA,
        int32_t paramB, uint8_t byteA, uint8_t byteB, uint16_t wordA);

    int32_t GetOwnerID() const override { return ownerID_; }
    const TData* GetData() const override { return data_.get(); }
    int32_t GetToolID() const override { return toolID_; }
    int32_t GetCtrlID() const override { return ctrlID_; }
    int32_t GetParamA() const override { return paramA_; }
    int32_t GetParamB() const override { return paramB_; }
    void SetParamB(int32_t value) override { paramB_ = value; }
    int32_t GetStateC() const override { return stateC_; }
    void SetStateC(int32_t value) override { stateC_ = value; }
    uint8_t GetByteA() const override { return byteA_; }
    uint8_t GetByteB() const override { return byteB_; }
    uint16_t GetWordA() const override { return wordA_; }
    void SetWordA(uint16_t value) override { wordA_ = value; }
    void SetStateA(int32_t value) override { stateA_ = value; }
    int32_t GetStateA() const override { return stateA_; }
    void SetStateB(int32_t value) override { stateB_ = value; }
    int32_t GetStateB() const override { return stateB_; }
    void SetToolID(int32_t value) override { toolID_ = value; }
    void SetCtrlID(int32_t value) override { ctrlID_ = value; }
    void SetParamA(int32_t value) override { paramA_ = value; }

protected:
    ~TUserCmd() override = default;

private:
    int32_t ownerID_;
    std::unique_ptr<TData> data_;
    int32_t toolID_;
    int32_t ctrlID_;
    int32_t paramA_;
    int32_t paramB_;
    uint8_t byteA_;
    uint8_t byteB_;
    uint16_t wordA_;
    int32_t stateA_ = 1;
    int32_t stateB_ = 0x7777;
    int32_t stateC_ = -1;
};

// Where a command comes from; tool buttons pass 1.
using TCmdContext = uint8_t;
// Receives a command; a handler that keeps the command keeps its TRef.
using TCmdProc = std::function<void(const TRef<IUserCmd>& cmd, TCmdContext context)>;

// Display texts pass through here unchanged.
std::string KeepText(const std::string& text);
// The formatted text, or "RawFmtErr: " and the format when formatting fails.
std::string SafeWideFormat(std::string_view format, std::initializer_list<plat::FormatArg> args);
// A control's short and long hint kept in one text: "short|long".
std::string JoinHints(const std::string& shortHint, const std::string& longHint);
