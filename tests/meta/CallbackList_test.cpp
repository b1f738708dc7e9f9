#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/CallbackList.h"
#include "core/ScriptCallbackMaker.h"
#include "meta/FunctionImpl.h"
#include "meta/MethodComplexImpl.h"
#include "meta/MethodOptimizedImpl.h"

namespace {

// A listener that records its calls into a shared log and may act on the list while
// being called.
struct Listener {
    std::string name;
    std::string* log = nullptr;
    std::function<void()> onCall;
    void Hit(int* value) {
        *log += name;
        if (value) *log += std::to_string(*value);
        if (onCall) onCall();
    }
    void Other(int*) {}
};

// Counts deletions so a test sees which callbacks the list freed.
int gDeleted = 0;
template <class C, class F> struct CountedMethod final : FunctionBase {
    MethodOptimizedImpl<C, F> inner;
    CountedMethod(C* c, typename MethodOptimizedImpl<C, F>::Member m) : inner(c, m) {}
    ~CountedMethod() override { ++gDeleted; }
    bool Equals(const FunctionBase& o) const override {
        auto* other = dynamic_cast<const CountedMethod*>(&o);
        return other ? inner.Equals(other->inner) : inner.Equals(o);
    }
    void* GetTarget() const override { return inner.GetTarget(); }
    void Call1(void* v, const MetaClassDescription* d) override { inner.Call1(v, d); }
};
using Counted = CountedMethod<Listener, void (*)(int*)>;

class CallbackListTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDeleted = 0;
        for (int i = 0; i < 5; ++i) listeners[i] = Listener{std::string(1, char('A' + i)), &log, {}};
    }
    FunctionBase* Make(int i) { return new Counted(&listeners[i], &Listener::Hit); }
    // A probe equal to listener i's callback; the caller owns it.
    MethodOptimizedImpl<Listener, void (*)(int*)> Probe(int i) { return {&listeners[i], &Listener::Hit}; }
    std::string CallAll() {
        log.clear();
        list.CallAll(nullptr, nullptr);
        return log;
    }

    std::string log;
    Listener listeners[5];
    CallbackList list;
};

TEST_F(CallbackListTest, EmptyListCallsNothing) {
    EXPECT_EQ(list.CallAll(nullptr, nullptr), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Remove(Probe(0)));
    EXPECT_EQ(list.RemoveForObject(&listeners[0]), 0);
    EXPECT_FALSE(list.Add(nullptr));
}

TEST_F(CallbackListTest, CallsInAddOrderWithTheValue) {
    for (int i = 0; i < 3; ++i) list.Add(Make(i));
    int v = 7;
    log.clear();
    EXPECT_EQ(list.CallAll(&v, nullptr), 3);
    EXPECT_EQ(log, "A7B7C7");
}

TEST_F(CallbackListTest, RemoveKeepsOrderAndTheLastElement) {
    // Each row removes one more from A,B,C and then checks the order and that an
    // added element still lands at the end (the last pointer moved correctly).
    struct Row {
        int remove;
        const char* after;
        const char* afterAdd;
    };
    const Row rows[] = {
        {1, "AC", "ACD"},  // middle
        {2, "A", "AD"},    // last: the first becomes the last
        {0, "", "D"},      // first and only: the list empties
    };
    for (int i = 0; i < 3; ++i) list.Add(Make(i));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.remove);
        const int deletedBefore = gDeleted;
        EXPECT_TRUE(list.Remove(Probe(row.remove)));
        EXPECT_EQ(gDeleted, deletedBefore + 1);
        EXPECT_EQ(CallAll(), row.after);
        EXPECT_FALSE(list.Contains(Probe(row.remove)));
        list.Add(Make(3));
        EXPECT_EQ(CallAll(), row.afterAdd);
        EXPECT_TRUE(list.Remove(Probe(3)));
    }
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(CallbackListTest, RemoveOfAnUnknownCallbackDeletesNothing) {
    list.Add(Make(0));
    list.Add(Make(1));
    EXPECT_FALSE(list.Remove(Probe(2)));
    EXPECT_FALSE(list.Remove(MethodOptimizedImpl<Listener, void (*)(int*)>(&listeners[0], &Listener::Other)));
    EXPECT_EQ(gDeleted, 0);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(CallbackListTest, RemoveTakesOnlyTheFirstEqualElement) {
    list.Add(Make(0));
    list.Add(Make(1));
    list.Add(Make(0));
    EXPECT_TRUE(list.Remove(Probe(0)));
    EXPECT_EQ(CallAll(), "BA");
}

TEST_F(CallbackListTest, RemoveForObjectDeletesEveryCallbackOfThatObject) {
    list.Add(Make(0));
    list.Add(Make(1));
    list.Add(new Counted(&listeners[0], &Listener::Other));
    list.Add(Make(2));
    list.Add(Make(0));
    EXPECT_EQ(list.RemoveForObject(&listeners[0]), 3);
    EXPECT_EQ(gDeleted, 3);
    EXPECT_EQ(CallAll(), "BC");
    EXPECT_EQ(list.RemoveForObject(&listeners[0]), 0);
}

TEST_F(CallbackListTest, CallAllForObjectAndForObjectsIn) {
    for (int i = 0; i < 4; ++i) list.Add(Make(i));
    list.Add(Make(1));
    log.clear();
    EXPECT_EQ(list.CallAllForObject(&listeners[1], nullptr, nullptr), 2);
    EXPECT_EQ(log, "BB");
    log.clear();
    std::set<uintptr_t> keys = {reinterpret_cast<uintptr_t>(&listeners[0]), reinterpret_cast<uintptr_t>(&listeners[3])};
    EXPECT_EQ(list.CallAllForObjectsIn(keys, nullptr, nullptr), 2);
    EXPECT_EQ(log, "AD");
    EXPECT_EQ(list.CallAllForObjectsIn(std::set<uintptr_t>{}, nullptr, nullptr), 0);
}

TEST_F(CallbackListTest, DestructorAndDeleteAllDeleteWithoutCalling) {
    {
        CallbackList local;
        local.Add(Make(0));
        local.Add(Make(1));
    }
    EXPECT_EQ(gDeleted, 2);
    list.Add(Make(0));
    list.Add(Make(1));
    list.Clear();
    EXPECT_EQ(gDeleted, 4);
    EXPECT_EQ(CallAll(), "");
    EXPECT_EQ(log, "");
}

// Changes made by a callback while the list is being walked.
TEST_F(CallbackListTest, ACallbackThatRemovesItselfDoesNotStopTheWalk) {
    for (int i = 0; i < 3; ++i) list.Add(Make(i));
    listeners[1].onCall = [this] { EXPECT_TRUE(list.Remove(Probe(1))); };
    log.clear();
    EXPECT_EQ(list.CallAll(nullptr, nullptr), 3);
    EXPECT_EQ(log, "ABC");
    EXPECT_EQ(gDeleted, 1);  // deleted once the walk ended, not under its own call
    EXPECT_EQ(CallAll(), "AC");
}

TEST_F(CallbackListTest, RemovalsDuringAWalkAreSafeWhereverTheyPoint) {
    // Row: which callback acts, which it removes, what the walk calls, what stays.
    struct Row {
        int actor;
        std::vector<int> removes;
        const char* walk;
        const char* after;
    };
    const Row rows[] = {
        {0, {1}, "AC", "AC"},        // the next one
        {1, {2}, "AB", "AB"},        // the last, from its predecessor
        {2, {2}, "ABC", "AB"},       // the last, itself
        {2, {0}, "ABC", "BC"},       // one already called
        {0, {0, 1, 2}, "A", ""},     // everything, itself included
        {1, {0, 2}, "AB", "B"},      // both neighbours
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.walk);
        list.DeleteAll();
        gDeleted = 0;
        for (int i = 0; i < 3; ++i) {
            listeners[i].onCall = nullptr;
            list.Add(Make(i));
        }
        listeners[row.actor].onCall = [this, &row] {
            for (int r : row.removes) EXPECT_TRUE(list.Remove(Probe(r)));
            EXPECT_EQ(list.Count(), 3 - int(row.removes.size()));
        };
        EXPECT_EQ(CallAll(), row.walk);
        EXPECT_EQ(gDeleted, int(row.removes.size()));
        listeners[row.actor].onCall = nullptr;
        EXPECT_EQ(CallAll(), row.after);
    }
}

TEST_F(CallbackListTest, ClearingTheListDuringAWalkStopsFurtherCalls) {
    for (int i = 0; i < 3; ++i) list.Add(Make(i));
    listeners[0].onCall = [this] { list.Clear(); };
    EXPECT_EQ(CallAll(), "A");
    EXPECT_EQ(gDeleted, 3);
    EXPECT_EQ(list.Count(), 0);
    list.Add(Make(3));
    EXPECT_EQ(CallAll(), "D");
}

TEST_F(CallbackListTest, AnAppendedCallbackRunsInTheWalkUnlessAddedByTheLast) {
    list.Add(Make(0));
    list.Add(Make(1));
    listeners[0].onCall = [this] {
        listeners[0].onCall = nullptr;
        list.Add(Make(2));
    };
    EXPECT_EQ(CallAll(), "ABC");  // appended while A (not the last) ran

    listeners[2].onCall = [this] {
        listeners[2].onCall = nullptr;
        list.Add(Make(3));
    };
    EXPECT_EQ(CallAll(), "ABC");  // appended while C (the last) ran: next walk only
    EXPECT_EQ(CallAll(), "ABCD");
}

TEST_F(CallbackListTest, NestedWalksDeleteOnlyWhenTheOutermostEnds) {
    for (int i = 0; i < 3; ++i) list.Add(Make(i));
    int depth = 0;
    listeners[0].onCall = [&] {
        if (depth++ > 0) return;
        list.CallAll(nullptr, nullptr);  // inner walk: A B C, B removes C
        EXPECT_EQ(gDeleted, 0);
    };
    listeners[1].onCall = [this] { list.Remove(Probe(2)); };
    EXPECT_EQ(CallAll(), "AABB");  // C, removed in the inner walk, is skipped by the outer one too
    EXPECT_EQ(gDeleted, 1);
}

// Script callbacks come from the installed maker; without one the list takes nothing.
TEST_F(CallbackListTest, ScriptCallbacksComeFromTheInstalledMaker) {
    struct Maker : ScriptCallbackMaker {
        std::function<FunctionBase*(int)> make;
        std::string asked;
        FunctionBase* MakeNamed(const String& name) override {
            asked += std::string("name:") + name.c_str() + " ";
            return make(0);
        }
        FunctionBase* MakeFromStack(int stackIndex) override {
            asked += "stack:" + std::to_string(stackIndex) + " ";
            return stackIndex > 0 ? make(1) : nullptr;
        }
    } maker;
    maker.make = [this](int i) { return Make(i); };
    ScriptCallbackMaker* before = GetScriptCallbackMaker();
    SetScriptCallbackMaker(nullptr);
    EXPECT_FALSE(list.AddScriptFunction("f"));
    EXPECT_FALSE(list.AddScriptFunctionAt(1));
    EXPECT_EQ(list.Count(), 0);

    SetScriptCallbackMaker(&maker);
    EXPECT_TRUE(list.AddScriptFunction("onEnd"));
    EXPECT_TRUE(list.AddScriptFunctionAt(3));
    EXPECT_FALSE(list.AddScriptFunctionAt(0));  // the maker made nothing
    SetScriptCallbackMaker(before);
    EXPECT_EQ(maker.asked, "name:onEnd stack:3 stack:0 ");
    EXPECT_EQ(CallAll(), "AB");
}

// Callback records.
struct Base1 {
    int tag1 = 1;
    virtual ~Base1() = default;
};
struct Base2 {
    int seen = 0;
    void Take(int* v) { seen = *v; }
    void TakeRef(const int& v) { seen = v + 100; }
    void Plain() { seen = -1; }
};
struct Derived : Base1, Base2 {};

int gPlainCalls = 0;
void PlainA(int* v) { gPlainCalls += v ? *v : 1000; }
void PlainB(int*) {}

TEST(Callbacks, EqualsNeedsTheSameClassTargetAndMember) {
    Listener a, b;
    Derived d;
    using M = MethodOptimizedImpl<Listener, void (*)(int*)>;
    struct Row {
        const char* what;
        FunctionBase* left;
        FunctionBase* right;
        bool equal;
    };
    Row rows[] = {
        {"same target and member", new M(&a, &Listener::Hit), new M(&a, &Listener::Hit), true},
        {"other target", new M(&a, &Listener::Hit), new M(&b, &Listener::Hit), false},
        {"other member", new M(&a, &Listener::Hit), new M(&a, &Listener::Other), false},
        {"optimized against complex", new MethodOptimizedImpl<Derived, void (*)(int*)>(&d, &Base2::Take),
         MakeBaseMethodCallback(&d, &Base2::Take), false},
        {"complex, same", MakeBaseMethodCallback(&d, &Base2::Take), MakeBaseMethodCallback(&d, &Base2::Take), true},
        {"same function", MakeFunctionCallback(&PlainA), MakeFunctionCallback(&PlainA), true},
        {"other function", MakeFunctionCallback(&PlainA), MakeFunctionCallback(&PlainB), false},
        {"function against method", MakeFunctionCallback(&PlainA), new M(&a, &Listener::Hit), false},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.left->Equals(*row.right), row.equal);
        EXPECT_EQ(row.right->Equals(*row.left), row.equal);
        delete row.left;
        delete row.right;
    }
}

TEST(Callbacks, TargetsAndArguments) {
    Derived d;
    FunctionBase* complex = MakeBaseMethodCallback(&d, &Base2::Take);
    EXPECT_EQ(complex->GetTarget(), static_cast<void*>(&d));
    int v = 42;
    complex->Call1(&v, nullptr);
    EXPECT_EQ(d.seen, 42);  // reached the Base2 inside d, not d's first bytes
    EXPECT_EQ(d.tag1, 1);

    // A reference argument reads the value; a null value cannot be passed.
    FunctionBase* byRef = MakeBaseMethodCallback(&d, &Base2::TakeRef);
    byRef->Call1(&v, nullptr);
    EXPECT_EQ(d.seen, 142);
    d.seen = 0;
    byRef->Call1(nullptr, nullptr);
    EXPECT_EQ(d.seen, 0);
    // Call4 passes its first value; a function without arguments ignores them all.
    byRef->Call4(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.seen, 142);
    FunctionBase* none = MakeBaseMethodCallback(&d, &Base2::Plain);
    none->Call2(&v, nullptr, &v, nullptr);
    EXPECT_EQ(d.seen, -1);

    FunctionBase* plain = MakeFunctionCallback(&PlainA);
    EXPECT_EQ(plain->GetTarget(), nullptr);
    // Argument descriptions name the type behind each argument; none past the last.
    EXPECT_EQ(plain->GetArg1Description(), GetMetaClassDescription<int32_t>());
    EXPECT_EQ(plain->GetArg2Description(), nullptr);
    EXPECT_EQ(byRef->GetArg1Description(), GetMetaClassDescription<int32_t>());
    EXPECT_EQ(none->GetArg1Description(), nullptr);
    gPlainCalls = 0;
    plain->Call1(&v, nullptr);
    plain->Call1(nullptr, nullptr);  // a pointer argument may be null
    EXPECT_EQ(gPlainCalls, 1042);
    delete complex;
    delete byRef;
    delete none;
    delete plain;
}

// A class whose callbacks keep it counted, as animation controllers are.
struct Counted2 {
    int refs = 0;
    int calls = 0;
    void OnEvent(Counted2*) { ++calls; }
};
void PtrModifyRefCount(Counted2* c, int delta) { c->refs += delta; }

}  // namespace

template <> struct CallbackHoldsReference<Counted2> : std::true_type {};

TEST(Callbacks, ABoundCallbackCanHoldACountedReference) {
    Counted2 c;
    CallbackList list;
    list.Add(MakeMethodCallback(&c, &Counted2::OnEvent));
    list.Add(MakeMethodCallback(&c, &Counted2::OnEvent));
    EXPECT_EQ(c.refs, 2);
    EXPECT_EQ(list.CallAllForObject(&c, &c, nullptr), 2);
    EXPECT_EQ(c.calls, 2);
    EXPECT_EQ(list.RemoveForObject(&c), 2);
    EXPECT_EQ(c.refs, 0);
}
