#include "app/PlatformInputMapper.h"

#include <new>

#include "app/InputCodes.h"
#include "app/InputMapper.h"
#include "core/EngineHeap.h"

namespace {

PlatformInputMapper* gMapper = nullptr;

// Platform code -> input code, in insertion order.
constexpr PlatformInputMapper::EventMapping kBuiltIn[] = {
    // Xbox: A and B also act as the left and right mouse buttons.
    {4352, 512}, {4352, 768}, {4353, 513}, {4353, 769}, {4354, 514}, {4355, 515},
    {4356, 516}, {4357, 517},
    {4361, 518}, {4360, 519}, {4358, 520}, {4359, 521}, {4362, 522}, {4363, 523},
    {4364, 527}, {4365, 526}, {4366, 524}, {4367, 525},
    // Wii: A, B, 1, 2, +, -, Home, Left, Right, Up, Down, C, Z.
    {4608, 768}, {4609, 769}, {4610, 514}, {4611, 515}, {4612, 516}, {4613, 517},
    {4614, 518}, {4615, 527}, {4616, 526}, {4617, 524}, {4618, 525}, {4619, 520},
    {4620, 521},
    // PS3: Cross, Circle, Square, Triangle, L1, R1, Select, Start, L2, R2, L3, R3, D-pad.
    {4867, 512}, {4867, 768}, {4866, 513}, {4866, 769}, {4864, 514}, {4865, 515},
    {4868, 516}, {4871, 517}, {4875, 518}, {4874, 519}, {4869, 520}, {4872, 521},
    {4870, 522}, {4873, 523}, {4876, 527}, {4877, 526}, {4878, 524}, {4879, 525},
    // iPhone.
    {5120, 772},
    // Vita: Cross, Circle, Square, Triangle, L1, R1, Select, Start, L2, R2, D-pad.
    {5379, 512}, {5379, 768}, {5378, 513}, {5378, 769}, {5376, 514}, {5377, 515},
    {5380, 516}, {5383, 517}, {5387, 518}, {5386, 519}, {5381, 520}, {5384, 521},
    {5388, 527}, {5389, 526}, {5390, 524}, {5391, 525},
};
static_assert(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]) == 66);

} // namespace

bool PlatformInputMapper::Create() {
    if (gMapper) return true;
    void* block = EngineHeap::Alloc(sizeof(PlatformInputMapper), alignof(PlatformInputMapper));
    if (!block) return false;
    auto* mapper = new (block) PlatformInputMapper();
    for (const EventMapping& m : kBuiltIn) {
        if (!mapper->mMappings.PushBack(m)) {
            mapper->~PlatformInputMapper();
            EngineHeap::Free(block);
            return false;
        }
    }
    gMapper = mapper;
    return true;
}

void PlatformInputMapper::Destroy() {
    if (!gMapper) return;
    gMapper->~PlatformInputMapper();
    EngineHeap::Free(gMapper);
    gMapper = nullptr;
}

PlatformInputMapper* PlatformInputMapper::Get() { return gMapper; }

void PlatformInputMapper::QueueEvent(int32_t platformCode, int32_t event, float x, float y,
                                     Agent* agent, int32_t controllerIndex,
                                     InputMapper* targetMapper) {
    if (!gMapper) return;
    for (const EventMapping& m : gMapper->mMappings) {
        if (m.mPlatformInputCode == platformCode)
            InputMapper::QueueEvent(m.mInputCode, event, x, y, agent, controllerIndex, targetMapper);
    }
}

void PlatformInputMapper::GetPlatformCodes(int32_t inputCode, DArray<int32_t>& out) const {
    for (const EventMapping& m : mMappings) {
        if (m.mInputCode == inputCode) out.PushBack(m.mPlatformInputCode);
    }
}
