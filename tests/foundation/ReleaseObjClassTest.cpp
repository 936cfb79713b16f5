/*
 * Tests reference counting of TRefObj. A new object starts at count 0, which stands for its
 * creator's own reference; AddRef raises the count, and Release lowers it, or destroys the object
 * and returns -1 when called at 0. TRef and MakeRef hold references on the same count.
 * TObject::Free and deleting through the base refuse counted objects with an assertion.
 * TReleaseList and the list helpers release or free entries from the last to the first, and TProbe
 * logs its destruction so the tests see exactly when it happens.
 */
#include "ReleaseObjClass.h"

#include "Assertion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// Records its destruction in a log shared by a test.
class TProbe : public TRefObj {
public:
    TProbe(TLog& log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
    }

protected:
    // Protected, so outside code cannot delete a probe by its own type and Release does the
    // destroying.
    ~TProbe() override { log_.push_back(name_); }

private:
    // A reference, so the log must outlive every probe that writes to it.
    TLog& log_;
    std::string name_;
};

class TPlainProbe : public TObject {
public:
    TPlainProbe(TLog& log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
    }
    // Public, because a plain TObject has no count and is freed directly.
    ~TPlainProbe() override { log_.push_back(name_); }

private:
    TLog& log_;
    std::string name_;
};

// An interface TProbe does not implement, used to make QueryInterface fail.
class IOther : public virtual IInterface {
protected:
    ~IOther() = default;
};

} // namespace

TEST(ReleaseObj, CountStartsAtZeroForTheCreator)
{
    TLog log;
    auto* fresh = new TProbe(log, "fresh");
    EXPECT_EQ(fresh->RefCount(), 0);
    // Release at count 0 destroys the object and returns -1.
    EXPECT_EQ(TRefObj::Release(fresh), -1);
    EXPECT_EQ(log, TLog { "fresh" });

    auto* shared = new TProbe(log, "shared");
    EXPECT_EQ(TRefObj::AddRef(shared), shared);
    EXPECT_EQ(shared->RefCount(), 1);
    // Release returns the new count, so going from 1 down to 0 leaves the object alive.
    EXPECT_EQ(TRefObj::Release(shared), 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(TRefObj::Release(shared), -1);
    EXPECT_EQ(log.back(), "shared");
}

TEST(ReleaseObj, NullIsAccepted)
{
    TRefObj* none = nullptr;
    EXPECT_EQ(TRefObj::AddRef(none), nullptr);
    // Release of null returns 0, not -1, since nothing is destroyed.
    EXPECT_EQ(TRefObj::Release(none), 0);
    EXPECT_NO_THROW(TObject::Free(nullptr));
}

TEST(ReleaseObj, InterfaceReferencesShareTheCount)
{
    TLog log;
    auto* obj = new TProbe(log, "obj");
    {
        TRef<IRefObj> ref = obj;
        EXPECT_EQ(obj->RefCount(), 1);
        TRef<IRefObj> copy = ref;
        EXPECT_EQ(obj->RefCount(), 2);
        TRef<IRefObj> moved = std::move(copy);
        // A move hands the reference over, so the count stays 2 and the source becomes empty.
        EXPECT_EQ(obj->RefCount(), 2);
        EXPECT_FALSE(copy);
        ref->SetID(7);
    }
    // The interface references are gone; the creator's reference keeps it alive.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(obj->RefCount(), 0);
    EXPECT_EQ(obj->GetID(), 7);
    EXPECT_EQ(TRefObj::Release(obj), -1);
    EXPECT_EQ(log, TLog { "obj" });
}

TEST(ReleaseObj, MakeRefHoldsTheCreatorsReference)
{
    TLog log;
    {
        // MakeRef keeps the creator's reference inside the TRef, so the count reads 0 and the
        // object dies when the last TRef leaves scope.
        TRef<TProbe> owner = MakeRef<TProbe>(log, "made");
        EXPECT_EQ(owner->RefCount(), 0);
        TRef<TRefObj> base = owner;
        EXPECT_EQ(owner->RefCount(), 1);
        base.Reset();
        EXPECT_EQ(owner->RefCount(), 0);
        TRef<TProbe> reassigned;
        reassigned = owner;
        // Assigning takes one more reference on the same object, and the log shows the probe
        // destroyed only once when both TRefs let go.
        EXPECT_TRUE(reassigned == owner);
    }
    EXPECT_EQ(log, TLog { "made" });
}

TEST(ReleaseObj, QueryInterfaceTakesAReference)
{
    TLog log;
    auto* obj = new TProbe(log, "obj");
    IRefObj* asRefObj = nullptr;
    // A successful query hands out one more reference, which the caller must release.
    EXPECT_EQ(obj->QueryInterface(asRefObj), IInterface::S_OK);
    EXPECT_EQ(asRefObj, static_cast<IRefObj*>(obj));
    EXPECT_EQ(obj->RefCount(), 1);
    IOther* other = nullptr;
    EXPECT_EQ(obj->QueryInterface(other), IInterface::E_NOINTERFACE);
    EXPECT_EQ(TReleaseObj::Release(asRefObj), 0);
    EXPECT_EQ(TReleaseObj::Release(obj), -1);
}

TEST(ReleaseObj, CopyStartsWithItsOwnCount)
{
    TLog log;
    auto* obj = new TProbe(log, "obj");
    TRefObj::AddRef(obj);
    obj->SetID(3);
    // The copy constructor copies the ID but starts the copy at its own count of 0.
    auto* copy = new TProbe(*obj);
    EXPECT_EQ(copy->RefCount(), 0);
    EXPECT_EQ(copy->GetID(), 3);
    EXPECT_EQ(TRefObj::Release(copy), -1);
    EXPECT_EQ(TRefObj::Release(obj), 0);
    EXPECT_EQ(TRefObj::Release(obj), -1);
}

TEST(ReleaseObj, FreeingDirectlyIsAnAssertionFailure)
{
    TLog log;
    auto* obj = new TProbe(log, "obj");
    try {
        TObject::Free(obj);
        FAIL() << "no assertion failure";
    } catch (const plat::EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "ReleaseObjClass");
        EXPECT_EQ(e.Line(), 184);
    }
    // Refused before anything was torn down: the object is still usable.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(obj->GetID(), 0);
    EXPECT_EQ(TRefObj::Release(obj), -1);

    // A plain TObject has no count, so Free destroys it at once.
    TObject::Free(new TPlainProbe(log, "plain"));
    EXPECT_EQ(log, (TLog { "obj", "plain" }));
}

// The base's public destructor must not open a way around the count.
TEST(ReleaseObjDeathTest, DeletingThroughTheBaseIsAnAssertionFailure)
{
    // The threadsafe style re-runs the test binary in the child, so the dying call starts from a
    // fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TLog log;
    EXPECT_DEATH(delete static_cast<TObject*>(new TProbe(log, "obj")), "Assertion failure.*ReleaseObjClass.*184");
    // A unique_ptr over the base deletes through the same destructor and must fail the same way.
    EXPECT_DEATH(std::unique_ptr<TObject>(new TProbe(log, "obj")), "Assertion failure.*ReleaseObjClass.*184");
}

TEST(ReleaseObj, CountIsThreadSafe)
{
    TLog log;
    auto* obj = new TProbe(log, "obj");
    std::vector<std::thread> threads;
    // Four threads pair each AddRef with a Release, so the count must end at 0 with no destruction
    // along the way.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([obj] {
            for (int i = 0; i < 10000; ++i) {
                TRefObj::AddRef(obj);
                TRefObj::Release(obj);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(obj->RefCount(), 0);
    EXPECT_TRUE(log.empty());
    // The creator's reference is dropped last and destroys the probe.
    TRefObj::Release(obj);
}

TEST(ReleaseList, ReleasesCountedEntriesAndFreesOthersLastFirst)
{
    TLog log;
    auto* alone = new TProbe(log, "alone");
    auto* plain = new TPlainProbe(log, "plain");
    auto* shared = TRefObj::AddRef(new TProbe(log, "shared"));
    // ReleaseAll works from the last entry back: shared drops from 1 to 0 and survives, plain is
    // freed, and alone is released at 0 and destroyed. That gives the log order plain, then alone.
    TReleaseList list { alone, plain, shared };
    list.ReleaseAll();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(log, (TLog { "plain", "alone" }));
    EXPECT_EQ(shared->RefCount(), 0);
    TRefObj::Release(shared);
}

TEST(ReleaseList, HelpersIgnoreNullAndEmptyLists)
{
    // Each helper takes a null list and does nothing.
    ReleaseListItems(static_cast<TObjectPtrList*>(nullptr));
    FreeListItems(static_cast<TObjectPtrList*>(nullptr));
    FreeListPointers(nullptr);
    TReleaseList released;
    released.ReleaseAll();
    TObjectPtrList objects;
    FreeListItems(&objects);
    std::vector<void*> blocks;
    FreeListPointers(&blocks);
    EXPECT_TRUE(released.empty() && objects.empty() && blocks.empty());
}

TEST(ReleaseList, FreeHelpersEmptyTheirLists)
{
    TLog log;
    // The null entry in the middle is skipped, and the probes are freed last first.
    std::vector<TPlainProbe*> objects { new TPlainProbe(log, "first"), nullptr, new TPlainProbe(log, "last") };
    FreeListItems(&objects);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(log, (TLog { "last", "first" }));

    // Raw malloc blocks go to FreeListPointers, which also empties the vector.
    std::vector<void*> blocks { std::malloc(16), std::malloc(32) };
    FreeListPointers(&blocks);
    EXPECT_TRUE(blocks.empty());
}
