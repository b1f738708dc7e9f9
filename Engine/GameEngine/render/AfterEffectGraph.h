#pragma once
// The fixed graph of after-effect descriptors (which effect reads which screen slots and
// writes which) and the per-frame chains built from requests: each requested effect becomes a
// root node whose children produce the slots it reads that scene passes do not fill. Main
// thread only.
#include <cstdint>
#include <vector>

#include "renderdevice/K3EffectBinary.h"
#include "resource/Handle.h"

class Scene;

// An input that stands for no target; never tested.
constexpr int32_t kAfterEffectNoSlot = 21;
// Roots a chain holds at most.
constexpr int32_t kAfterEffectMaxRoots = 10;

struct AfterEffectDescriptor {
    int32_t mEffectType = -1;
    int32_t mCachedQuality = 2; // quality of mhEffect; 2: none fetched yet
    Handle<K3EffectBinary> mhEffect;
    std::vector<int32_t> mInputs;
    std::vector<int32_t> mOutputs;
    bool mbClearOutput = false;
    bool mbWritesScene = false;
};

struct AfterEffectChainNode {
    const AfterEffectDescriptor* mpDescriptor = nullptr;
    std::vector<AfterEffectChainNode*> mChildren;
};

// The effect type named so in the effect table, -1 when none.
int32_t AfterEffectTypeByName(const char* name);

// Releases the graph, then makes the descriptors in their fixed order; both chains end up
// empty and the flag word 0. False (graph left partial) when a row cannot be made.
bool CreateAfterEffectGraph();
// Deletes every descriptor and every chain node; the queues are emptied too.
void ReleaseAfterEffectGraph();
int32_t GetAfterEffectDescriptorCount();
const AfterEffectDescriptor* GetAfterEffectDescriptor(int32_t index);
// First descriptor of the type, or null.
const AfterEffectDescriptor* FindAfterEffect(int32_t effectType);
// First descriptor writing the slot, or null.
const AfterEffectDescriptor* FindAfterEffectProducing(int32_t slot);
// Queues the type's descriptor on the post or the primary queue; false without one.
bool RequestAfterEffect(int32_t effectType, bool post);

// Builds the primary chain from its queue and, only when that worked, the post chain. A chain
// that cannot be built (an input nobody produces, too many roots) keeps the requests not yet
// taken and reports the effect once per run.
bool BuildAfterEffectChains();
// Forgets the after-effect camera, empties both queues and deletes both chains' nodes.
void ClearAfterEffectChains();

// The requests and the roots, for the driver and for tests.
std::vector<int32_t> GetAfterEffectQueue(bool post);
int32_t GetAfterEffectRootCount(bool post);
const AfterEffectChainNode* GetAfterEffectRoot(bool post, int32_t index);

// For the first visible scene with after effects: remembers its camera and settings, resets
// the flag word and requests the scene's effects by effect quality, the after-effects switch,
// the selection dim amount and INTZ depth. Glow and dimming exclude each other.
void QueueSceneAfterEffects(Scene* scene);
// While held back (the camera was not stable lately) the scene's motion blur is not
// requested.
void SetAfterEffectMotionBlurHeldBack(bool held);
// Sets the anti-aliasing bit and requests the last primary root: "FX_SMAA_Final" at high
// quality with type 0, "FX_FXAA" otherwise, "FX_Copy" with anti-aliasing off.
void QueueAntiAliasingAfterEffect();

// Runs primary root index: its children whose outputs are not written yet first, then its
// passes into its output slot; with last the final pass draws into the back buffer, cleared
// to the background colour. False (the rest of the node not drawn) when an input is not
// written this frame or the effect's program cannot be had; the latter is reported once per
// run. writesScene tells whether the root wrote slot 0.
bool RunAfterEffectChainNode(int32_t index, bool last, bool& writesScene);
// Runs the first post root of the type; false when there is none or it fails.
bool RunPostAfterEffect(int32_t effectType);

// Forget which effects were reported (tests only).
void ResetAfterEffectReportsForTest();
