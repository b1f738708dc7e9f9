#pragma once
// Shared pieces of the mixer tests: a value that writes the results it is given and
// counts its evaluations, and a fixture that makes playing controllers and checks that
// none is left behind; and the controller a script global stands for.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/AnimationMixerRules.h"
#include "anim/PlaybackController.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "script/ScriptObject.h"

namespace mixertest {

using PC = PlaybackController;

// The controller behind a global's proxy, or null.
inline PC* ControllerOfGlobal(lua_State* L, const char* global) {
    lua_getglobal(L, global);
    ScriptObject* proxy = lua_istable(L, -1) ? ScriptProxyObject(L, -1) : nullptr;
    lua_pop(L, 1);
    return proxy && proxy->GetDescription() == GetMetaClassDescription<PC>() ? static_cast<PC*>(proxy->GetObject())
                                                                             : nullptr;
}

// Writes value (or, with eValueAdditive, additive and contribution 0) and contribution
// factor times the caller's weight; counts its evaluations and its deletion.
template <class T> struct TestValue final : AnimationValueInterfaceBase {
    T value{};
    T additive{};
    float factor = 1.0f;
    float passThrough = 1.0f;
    int* deleted = nullptr;
    int evaluations = 0;

    TestValue() = default;
    explicit TestValue(const T& v, float f = 1.0f) : value(v), factor(f) {}
    ~TestValue() override {
        if (deleted) ++*deleted;
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        ++evaluations;
        auto& r = *static_cast<ComputedValue<T>*>(result);
        r.mAdditivePassThrough = passThrough;
        if (HasFlags(eValueAdditive)) {
            r.mAdditiveValue = additive;
            r.mContribution = 0.0f;
            return;
        }
        r.mValue = value;
        r.mContribution = *contribution * factor;
    }
};

// The Transform form: a translation and a rotation contribution factor.
struct TestTransform final : AnimationValueInterfaceBase {
    Transform value;
    Transform additive;
    float translationFactor = 1.0f;
    float rotationFactor = 1.0f;
    int evaluations = 0;
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Transform>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        ++evaluations;
        auto& r = *static_cast<ComputedValue<Transform>*>(result);
        if (HasFlags(eValueAdditive)) {
            r.mAdditiveValue = additive;
            return;
        }
        r.mValue = value;
        r.mTranslationContribution = *contribution * translationFactor;
        r.mRotationContribution = *contribution * rotationFactor;
    }
};

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartAnimationSystem();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
    }
    void TearDown() override {
        mControllers.clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a test left controllers behind";
    }
    // A playing root controller at priority, contribution and additive mix.
    PC* Playing(int32_t priority = 0, float contribution = 1.0f, float additiveMix = 1.0f) {
        Ptr<PC> c(new PC);
        c->SetLength(10.0f);
        c->SetPriority(priority);
        c->SetContribution(contribution);
        c->SetAdditiveMix(additiveMix);
        c->Play();
        mControllers.push_back(c);
        return c.get();
    }
    // Mixes mixer into a fresh record (whose value starts at start) at full scale.
    template <class T> ComputedValue<T> MixOf(AnimationMixer<T>& mixer, const T& start = T()) {
        ComputedValue<T> out{start, ComputedValueInitial<T>::AdditiveValue()};
        const float scale = 1.0f;
        mixer.ComputeValue(&out, nullptr, 0.0f, &scale);
        return out;
    }

    std::vector<Ptr<PC>> mControllers;
    int32_t mBaseline = 0;
};

} // namespace mixertest
