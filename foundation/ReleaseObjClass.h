#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// Reference-counted objects and owning lists.
//
// The count of a TReleaseObj starts at 0, which stands for the one reference of
// its creator. Every further holder takes a reference (AddRef, or a TRef) and
// gives it back (Release); the release that takes the count below 0 destroys
// the object. Interface references (TRef) and explicit calls share the count.

// Root of every object that owning lists hold: reference-counted objects and
// plain objects alike.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // Destroys the object (null is ignored). A reference-counted object refuses
    // with an assertion failure before anything is torn down: it is destroyed
    // only by the release that drops its last reference.
    static void Free(TObject* Obj);

protected:
    // Runs before Free tears the object down; may throw to refuse.
    virtual void BeforeDestruction() { }
};

// The counting part of every interface. Interfaces derive from it virtually so
// that an object implementing several of them has one count.
class IInterface {
public:
    // Results of QueryInterface.
    static constexpr int32_t S_OK = 0;
    static constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

    virtual int32_t _AddRef() = 0;
    // Drops one reference; destroys the object when the count falls below 0.
    // Never call it again on an object once it returned a negative count.
    virtual int32_t _Release() = 0;

protected:
    ~IInterface() = default;
};

class TReleaseObj : public TObject, public virtual IInterface {
public:
    TReleaseObj() = default;
    // A copy is a new object: it starts with its own creator's reference.
    TReleaseObj(const TReleaseObj&)
        : TObject()
    {
    }
    TReleaseObj& operator=(const TReleaseObj&) { return *this; }

    int32_t _AddRef() override;
    int32_t _Release() override;

    // Takes a reference and returns the object, so that taking and storing is
    // one expression; null stays null.
    template <typename T> static T* AddRef(T* Obj)
    {
        if (Obj != nullptr)
            Obj->_AddRef();
        return Obj;
    }

    // Drops one reference and returns the new count (-1 when the object was
    // destroyed); null gives 0.
    template <typename T> static int32_t Release(T* Obj) { return Obj != nullptr ? Obj->_Release() : 0; }

    // Hands out interface I of this object with a reference taken for the caller:
    // S_OK, or E_NOINTERFACE with Obj null.
    template <typename I> int32_t QueryInterface(I*& Obj)
    {
        Obj = dynamic_cast<I*>(this);
        if (Obj == nullptr)
            return E_NOINTERFACE;
        Obj->_AddRef();
        return S_OK;
    }

    int32_t RefCount() const { return FRefCount.load(); }

protected:
    // Only the last release destroys the object. Free refuses before anything is torn
    // down; any other way (delete through a base pointer, an owning smart pointer of
    // a base) ends the program with the same assertion failure.
    ~TReleaseObj() override;

    void BeforeDestruction() override;

private:
    std::atomic<int32_t> FRefCount { 0 };
};

// The standard interfaced object: its count starts at 0 and the release that brings
// it back to 0 destroys it, so the object lives exactly as long as its interface
// references. Create it straight into one: TRef<IUserCmd> Cmd(new TUserCmd(...)).
class TInterfacedObject : public TObject, public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&)
        : TObject()
    {
    }
    TInterfacedObject& operator=(const TInterfacedObject&) { return *this; }

    int32_t _AddRef() override;
    int32_t _Release() override;

    int32_t RefCount() const { return FRefCount.load(); }

protected:
    ~TInterfacedObject() override = default;

private:
    std::atomic<int32_t> FRefCount { 0 };
};

class IRefObj : public virtual IInterface {
public:
    virtual int32_t GetID() const = 0;
    virtual void SetID(int32_t ID) = 0;

protected:
    ~IRefObj() = default;
};

class TRefObj : public TReleaseObj, public IRefObj {
public:
    int32_t GetID() const override { return FID; }
    void SetID(int32_t ID) override { FID = ID; }

protected:
    ~TRefObj() override = default;

private:
    int32_t FID = 0;
};

// An interface reference: holds one counted reference for as long as it points
// at the object. T is a reference-counted class or an interface.
template <typename T> class TRef {
public:
    TRef() = default;
    TRef(std::nullptr_t) { }
    // Takes a reference of its own, like assigning to an interface variable.
    TRef(T* Obj)
        : FObj(TReleaseObj::AddRef(Obj))
    {
    }
    TRef(const TRef& Other)
        : FObj(TReleaseObj::AddRef(Other.FObj))
    {
    }
    TRef(TRef&& Other) noexcept
        : FObj(std::exchange(Other.FObj, nullptr))
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> TRef(const TRef<U>& Other)
        : FObj(TReleaseObj::AddRef<T>(Other.get()))
    {
    }
    ~TRef() { TReleaseObj::Release(FObj); }

    TRef& operator=(TRef Other) noexcept
    {
        std::swap(FObj, Other.FObj);
        return *this;
    }

    // Takes over a reference the caller already holds (typically the creator's)
    // instead of taking a new one.
    static TRef Adopt(T* Obj)
    {
        TRef ref;
        ref.FObj = Obj;
        return ref;
    }

    // Gives the reference up without releasing it.
    T* Detach() { return std::exchange(FObj, nullptr); }
    void Reset() { *this = TRef(); }

    T* get() const { return FObj; }
    T* operator->() const { return FObj; }
    T& operator*() const { return *FObj; }
    explicit operator bool() const { return FObj != nullptr; }

    friend bool operator==(const TRef& A, const TRef& B) { return A.FObj == B.FObj; }

private:
    T* FObj = nullptr;
};

// Creates an object whose one reference the returned TRef holds, so that dropping
// the TRef destroys it: the creator's reference of a counted object, the first
// interface reference of an interfaced one.
template <typename T, typename... Args> TRef<T> MakeRef(Args&&... args)
{
    if constexpr (std::is_base_of_v<TInterfacedObject, T>)
        return TRef<T>(new T(std::forward<Args>(args)...));
    else
        return TRef<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A plain list of object pointers.
using TObjectPtrList = std::vector<TObject*>;

// A list that holds one reference per entry. It does not empty itself: its owner
// calls ReleaseAll before dropping it.
class TReleaseList : public TObjectPtrList {
public:
    using TObjectPtrList::TObjectPtrList;

    void ReleaseAll();
};

// From the last entry to the first: releases reference-counted entries and frees
// other objects, then empties the list. A null list is ignored.
template <typename T> void ReleaseListItems(std::vector<T*>* List)
{
    if (List == nullptr)
        return;
    for (auto it = List->rbegin(); it != List->rend(); ++it) {
        if (auto* counted = dynamic_cast<TReleaseObj*>(*it))
            TReleaseObj::Release(counted);
        else
            TObject::Free(*it);
    }
    List->clear();
}

// Frees every object of a plain list from the last to the first, then empties it.
// A null list is ignored.
template <typename T> void FreeListItems(std::vector<T*>* List)
{
    if (List == nullptr)
        return;
    for (auto it = List->rbegin(); it != List->rend(); ++it)
        TObject::Free(*it);
    List->clear();
}

// Frees the raw memory blocks (from std::malloc) of a list, last entry first,
// removing each entry as it goes. A null list is ignored.
void FreeListPointers(std::vector<void*>* List);
