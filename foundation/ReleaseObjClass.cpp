/*
 * Implements the two reference counts and the list helpers. A counted object is destroyed when its
 * count drops below 0, and an interfaced one when its count returns to 0. The destructor and
 * BeforeDestruction of a counted object both require a negative count, so only its final release
 * may destroy it.
 */
#include "ReleaseObjClass.h"

#include "Assertion.h"

#include <cstdio>
#include <cstdlib>

void TObject::Free(TObject* Obj)
{
    if (Obj == nullptr)
        return;
    Obj->BeforeDestruction();
    delete Obj;
}

int32_t TReleaseObj::_AddRef()
{
    return FRefCount.fetch_add(1) + 1;
}

int32_t TReleaseObj::_Release()
{
    const int32_t count = FRefCount.fetch_sub(1) - 1;
    // fetch_sub returns the old value. From a count of 0, which is the creator's reference alone,
    // one release gives -1 and deletes the object.
    if (count < 0)
        delete this;
    return count;
}

TReleaseObj::~TReleaseObj()
{
    // Too late to refuse: a destructor cannot throw, so the failure ends the program.
    if (FRefCount.load() >= 0) {
        std::fprintf(stderr, "%s\n", plat::EAssertionFailed("ReleaseObjClass", 184).what());
        std::abort();
    }
}

void TReleaseObj::BeforeDestruction()
{
    plat::Assert(FRefCount.load() < 0, "ReleaseObjClass", 184);
}

int32_t TInterfacedObject::_AddRef()
{
    return FRefCount.fetch_add(1) + 1;
}

int32_t TInterfacedObject::_Release()
{
    const int32_t count = FRefCount.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

void TReleaseList::ReleaseAll()
{
    ReleaseListItems(static_cast<TObjectPtrList*>(this));
}

void FreeListPointers(std::vector<void*>* List)
{
    if (List == nullptr)
        return;
    while (!List->empty()) {
        // Entries must come from std::malloc. Each entry is removed only after it is freed.
        std::free(List->back());
        List->pop_back();
    }
}
