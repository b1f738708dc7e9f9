// A HandleLock holds exactly one lock on the record it points at, whichever HandleBase
// path changes or ends it.
#include <gtest/gtest.h>

#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/support/CacheFixture.h"

namespace {

using test::Note;
using HOI = HandleObjectInfo;

class HandleLockTest : public test::CacheFixture {};

} // namespace

TEST_F(HandleLockTest, EveryBasePathKeepsTheLockRight) {
    struct Row {
        const char* path;
        // Acts on a lock pointing at a through its base; b is another record.
        void (*act)(HandleLock<Note>& lock, HOI* b, ObjCacheMgr& cache);
        bool endsOnB; // the lock points at b afterwards (else at nothing)
    } rows[] = {
        {"base assignment", [](HandleLock<Note>& l, HOI* b, ObjCacheMgr&) { static_cast<HandleBase&>(l) = HandleBase(b); }, true},
        {"SetObjectInfo", [](HandleLock<Note>& l, HOI* b, ObjCacheMgr&) { static_cast<HandleBase&>(l).SetObjectInfo(b); }, true},
        {"AssignFromPtr", [](HandleLock<Note>& l, HOI* b, ObjCacheMgr&) { static_cast<HandleBase&>(l).AssignFromPtr(Ptr<HOI>(b)); }, true},
        {"SetObjectByAddress",
         [](HandleLock<Note>& l, HOI*, ObjCacheMgr&) {
             static_cast<HandleBase&>(l).SetObjectByAddress(ResourceAddress("b.note"), GetMetaClassDescription<Note>());
         },
         true},
        {"typed assignment", [](HandleLock<Note>& l, HOI* b, ObjCacheMgr&) { static_cast<Handle<Note>&>(l) = Handle<Note>(b); }, true},
        {"base Clear", [](HandleLock<Note>& l, HOI*, ObjCacheMgr&) { static_cast<HandleBase&>(l).Clear(); }, false},
        {"ReleaseHandle", [](HandleLock<Note>& l, HOI*, ObjCacheMgr& cache) { cache.ReleaseHandle(l); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Handle<Note> a(ResourceAddress("a.note"));
        Handle<Note> b(ResourceAddress("b.note"));
        HOI* ra = a.GetHandleObjectInfo();
        HOI* rb = b.GetHandleObjectInfo();
        ASSERT_TRUE(ra && rb);
        {
            HandleLock<Note> lock(a);
            EXPECT_EQ(ra->GetLockCount(), 1);
            row.act(lock, rb, *mCache);
            EXPECT_EQ(ra->GetLockCount(), 0);
            EXPECT_EQ(rb->GetLockCount(), row.endsOnB ? 1 : 0);
            EXPECT_EQ(lock.GetHandleObjectInfo(), row.endsOnB ? rb : nullptr);
        }
        EXPECT_EQ(ra->GetLockCount(), 0);
        EXPECT_EQ(rb->GetLockCount(), 0) << "the lock ends with the handle";
    }
}

TEST_F(HandleLockTest, DeletingThroughTheBaseReleasesTheLock) {
    Handle<Note> a(ResourceAddress("a.note"));
    HandleBase* base = new HandleLock<Note>(a);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 1);
    delete base;
    EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 0);
}

TEST_F(HandleLockTest, AssigningALockToItselfOrItsOwnRecordKeepsOneLock) {
    Handle<Note> a(ResourceAddress("a.note"));
    HandleLock<Note> lock(a);
    HandleLock<Note>& same = lock;
    lock = same;
    static_cast<HandleBase&>(lock) = a;
    static_cast<HandleBase&>(lock).SetObjectInfo(a.GetHandleObjectInfo());
    EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 1);
    HandleLock<Note> copy(lock);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetLockCount(), 2);
}
