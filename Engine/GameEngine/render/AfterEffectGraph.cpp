#include "render/AfterEffectGraph.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "render/AfterEffectState.h"
#include "render/DebugDraw.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderTargetSet.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/ScreenTargets.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

struct AfterEffectGraphRow {
    const char* name;
    std::vector<int32_t> inputs;
    int32_t output;
    bool clearOutput;
};

struct AfterEffectChain {
    std::vector<const AfterEffectDescriptor*> queue;
    std::vector<AfterEffectChainNode*> roots;
};

struct AfterEffectGraphGlobals {
    std::vector<std::unique_ptr<AfterEffectDescriptor>> descriptors;
    std::vector<std::unique_ptr<AfterEffectChainNode>> nodes; // every node made, in a chain or spare
    // Nodes of chains deleted, kept with their children's room for the next frame's chains,
    // so that a frame builds its chains without allocating.
    std::vector<AfterEffectChainNode*> spare;
    std::vector<AfterEffectChainNode*> walk; // AfterEffectDeleteNodes' stack
    AfterEffectChain primary;
    AfterEffectChain post;
    std::set<int32_t> reported;
    bool motionBlurHeldBack = false;
};

AfterEffectGraphGlobals gAfterEffectGraph;

bool AfterEffectIsBaseInput(int32_t slot) {
    return slot == 0 || slot == 1 || slot == 7 || slot == 8 || slot == 14 || slot == kAfterEffectNoSlot;
}

void AfterEffectReportOnce(int32_t effectType, const char* what) {
    if (!gAfterEffectGraph.reported.insert(effectType).second) return;
    const EffectTypeInfo* info = GetEffectTypeInfo(effectType);
    std::string text = "After effect ";
    text += info ? info->mpName : std::to_string(effectType);
    text += ": ";
    text += what;
    text += "\n";
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(0, "Render", text.c_str());
}

// The chain's nodes go back to the spares.
void AfterEffectDeleteNodes(AfterEffectChain& chain) {
    std::vector<AfterEffectChainNode*>& stack = gAfterEffectGraph.walk;
    stack.assign(chain.roots.begin(), chain.roots.end());
    while (!stack.empty()) {
        AfterEffectChainNode* node = stack.back();
        stack.pop_back();
        stack.insert(stack.end(), node->mChildren.begin(), node->mChildren.end());
        node->mpDescriptor = nullptr;
        node->mChildren.clear();
        gAfterEffectGraph.spare.push_back(node);
    }
    chain.roots.clear();
}

AfterEffectChainNode* AfterEffectNewNode(const AfterEffectDescriptor* descriptor) {
    AfterEffectGraphGlobals& g = gAfterEffectGraph;
    AfterEffectChainNode* node = nullptr;
    if (!g.spare.empty()) {
        node = g.spare.back();
        g.spare.pop_back();
    } else {
        g.nodes.push_back(std::make_unique<AfterEffectChainNode>());
        node = g.nodes.back().get();
        // Room for the most children any descriptor asks for, so that a spare node serves
        // any descriptor later without growing.
        size_t most = 0;
        for (const auto& d : g.descriptors) most = std::max(most, d->mInputs.size());
        node->mChildren.reserve(most);
    }
    node->mpDescriptor = descriptor;
    return node;
}

// depth guards a graph whose producers read each other.
bool AfterEffectBuildChildren(AfterEffectChainNode& node, int32_t depth) {
    if (depth > 16) return false;
    for (int32_t slot : node.mpDescriptor->mInputs) {
        if (AfterEffectIsBaseInput(slot)) continue;
        const AfterEffectDescriptor* producer = FindAfterEffectProducing(slot);
        if (!producer) return false;
        AfterEffectChainNode* child = AfterEffectNewNode(producer);
        node.mChildren.push_back(child);
        if (!AfterEffectBuildChildren(*child, depth + 1)) return false;
    }
    return true;
}

void AfterEffectDeleteTree(AfterEffectChainNode* root) {
    AfterEffectChain scratch;
    scratch.roots.push_back(root);
    AfterEffectDeleteNodes(scratch);
}

bool AfterEffectBuildChain(AfterEffectChain& chain) {
    AfterEffectDeleteNodes(chain);
    // A chain that cannot be built keeps every request until the end of the frame: the
    // queue is emptied only once every request became a root.
    for (const AfterEffectDescriptor* descriptor : chain.queue) {
        if (int32_t(chain.roots.size()) >= kAfterEffectMaxRoots) {
            AfterEffectReportOnce(descriptor->mEffectType, "too many effects in one chain; left out.");
            return false;
        }
        AfterEffectChainNode* node = AfterEffectNewNode(descriptor);
        if (!AfterEffectBuildChildren(*node, 0)) {
            AfterEffectDeleteTree(node);
            AfterEffectReportOnce(descriptor->mEffectType, "an input has no producing effect; left out.");
            return false;
        }
        chain.roots.push_back(node);
    }
    chain.queue.clear();
    return true;
}

AfterEffectChain& AfterEffectChainOf(bool post) { return post ? gAfterEffectGraph.post : gAfterEffectGraph.primary; }

bool AfterEffectRequestByName(const char* name, bool post) {
    const int32_t type = AfterEffectTypeByName(name);
    return type >= 0 && RequestAfterEffect(type, post);
}

// The graph's own copy of a descriptor a node points to (its handle is cached there).
AfterEffectDescriptor* AfterEffectOwned(const AfterEffectDescriptor* descriptor) {
    for (auto& owned : gAfterEffectGraph.descriptors)
        if (owned.get() == descriptor) return owned.get();
    return nullptr;
}

// The effect binary at the current effect quality, looked up again when the quality changed.
const Handle<K3EffectBinary>& AfterEffectHandle(AfterEffectDescriptor& descriptor) {
    const int32_t quality = GetEffectQuality();
    if (descriptor.mCachedQuality != quality) {
        descriptor.mhEffect = GetEffectBinaryHandleAtQuality(descriptor.mEffectType, 0, quality);
        descriptor.mCachedQuality = quality;
    }
    return descriptor.mhEffect;
}

bool AfterEffectOutputWritten(const AfterEffectDescriptor& descriptor) {
    for (int32_t slot : descriptor.mOutputs)
        if (IsScreenTargetWritten(slot)) return true;
    return false;
}

// Runs the node's children not yet written, then its own passes; last: its last pass draws
// into the back buffer. False, drawing nothing of its own, when an input is missing or its
// program cannot be had.
bool AfterEffectRunNode(const AfterEffectChainNode& node, bool last) {
    for (const AfterEffectChainNode* child : node.mChildren) {
        if (AfterEffectOutputWritten(*child->mpDescriptor)) continue;
        if (!AfterEffectRunNode(*child, false)) return false;
    }
    AfterEffectDescriptor* descriptor = AfterEffectOwned(node.mpDescriptor);
    if (!descriptor || descriptor->mOutputs.empty()) return false;
    static const int32_t glowType = AfterEffectTypeByName("FX_Glow");
    static const int32_t firstBlurType = AfterEffectTypeByName("FX_GaussianBlurX1");
    const bool glowRoot = GetAfterEffectRootType() == glowType;
    for (int32_t slot : descriptor->mInputs)
        if (slot != kAfterEffectNoSlot && !IsScreenTargetWritten(slot)) return false;
    if (glowRoot && !IsScreenTargetWritten(7)) return false;

    Camera* camera = GetAfterEffectCamera();
    const Handle<K3EffectBinary>& effect = AfterEffectHandle(*descriptor);
    const int32_t passes = DebugDraw::GetFullscreenEffectPassCount(effect, camera);
    if (passes <= 0) {
        AfterEffectReportOnce(descriptor->mEffectType, "its program is missing, damaged or refused; not drawn.");
        return false;
    }
    const int32_t output = descriptor->mOutputs[0];
    const bool pingPong = passes > 1 && output != 0;
    if (pingPong && !BeginScreenTargetPingPong(output, passes)) return false;
    SetAfterEffectOutputSlot(output);
    bool drawn = true;
    for (int32_t pass = 0; pass < passes && drawn; ++pass) {
        SetScreenTargetGlowSubstitution(pass == 0 && glowRoot && descriptor->mEffectType == firstBlurType);
        if (last && pass == passes - 1) {
            SetScreenTexelSize(0);
            const Color c = GetSceneBackgroundColor();
            RenderDevice::SetBackBufferTarget(ClearParams::All(c.r, c.g, c.b, c.a, 1.0f, 0));
        } else {
            SetScreenTexelSize(output);
            K3RenderTarget* target = GetScreenTargetForWrite(output);
            if (!target) {
                drawn = false;
                break;
            }
            RenderDevice::SetColorTargets(RenderTargetSet(target), ClearParams::None());
            if (descriptor->mbClearOutput) RenderDevice::Clear(ClearParams::All(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0));
        }
        if (!DebugDraw::DrawFullscreenEffect(effect, camera, pass, nullptr)) {
            AfterEffectReportOnce(descriptor->mEffectType, "its program is missing, damaged or refused; not drawn.");
            drawn = false;
            break;
        }
        if (passes > 1 && pass < passes - 1) SwapScreenTarget(output);
    }
    SetScreenTargetGlowSubstitution(false);
    if (drawn) SetScreenTargetWritten(output, true);
    if (pingPong) EndScreenTargetPingPong(output);
    return drawn;
}

} // namespace

int32_t AfterEffectTypeByName(const char* name) {
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        const EffectTypeInfo* info = GetEffectTypeInfo(type);
        if (info && info->mpName && std::strcmp(info->mpName, name) == 0) return type;
    }
    return -1;
}

bool CreateAfterEffectGraph() {
    ReleaseAfterEffectGraph();
    static const AfterEffectGraphRow kRows[] = {
        {"FX_GaussianBlurX1", {0, kAfterEffectNoSlot}, 2, false},
        {"FX_GaussianBlurX2", {2, kAfterEffectNoSlot}, 3, false},
        {"FX_GaussianBlurX3", {3, kAfterEffectNoSlot}, 4, false},
        {"FX_GaussianBlurX4", {4, kAfterEffectNoSlot}, 5, false},
        {"FX_DepthOfField", {8, 0, 3, 2}, 0, false},
        {"FX_Glow", {0, 5}, 0, false},
        {"FX_DimSelection", {7, 0}, 0, false},
        {"FX_Levels", {0}, 0, false},
        {"FX_SMAA_EdgeDetect", {0}, 12, true},
        {"FX_SMAA_BlendWeight", {12}, 13, false},
        {"FX_SMAA_Final", {13, 0}, 0, false},
        {"FX_FXAA", {0}, 0, false},
        {"FX_Copy", {0}, 0, false},
        {"FX_RadialBlur", {0}, 0, false},
        {"FX_MotionBlur", {0}, 0, false},
        {"FX_SSAO", {10, kAfterEffectNoSlot}, 17, false},
        {"FX_OcclusionUpSample", {17, 8}, 16, false},
        {"FX_OcclusionFilter", {16}, 16, false},
        {"FX_DownSampleDepth", {8}, 10, false},
        {"FX_CreateLinearDepth", {1}, 9, false},
    };
    for (const AfterEffectGraphRow& row : kRows) {
        const int32_t type = AfterEffectTypeByName(row.name);
        if (type < 0) return false;
        auto descriptor = std::make_unique<AfterEffectDescriptor>();
        descriptor->mEffectType = type;
        descriptor->mInputs = row.inputs;
        descriptor->mOutputs = {row.output};
        descriptor->mbClearOutput = row.clearOutput;
        descriptor->mbWritesScene = row.output == 0;
        gAfterEffectGraph.descriptors.push_back(std::move(descriptor));
    }
    ClearAfterEffectFlags();
    return true;
}

void ReleaseAfterEffectGraph() {
    AfterEffectDeleteNodes(gAfterEffectGraph.primary);
    AfterEffectDeleteNodes(gAfterEffectGraph.post);
    gAfterEffectGraph.spare.clear();
    gAfterEffectGraph.nodes.clear();
    gAfterEffectGraph.primary.queue.clear();
    gAfterEffectGraph.post.queue.clear();
    gAfterEffectGraph.descriptors.clear();
}

int32_t GetAfterEffectDescriptorCount() { return int32_t(gAfterEffectGraph.descriptors.size()); }

const AfterEffectDescriptor* GetAfterEffectDescriptor(int32_t index) {
    if (index < 0 || index >= GetAfterEffectDescriptorCount()) return nullptr;
    return gAfterEffectGraph.descriptors[size_t(index)].get();
}

const AfterEffectDescriptor* FindAfterEffect(int32_t effectType) {
    for (const auto& descriptor : gAfterEffectGraph.descriptors)
        if (descriptor->mEffectType == effectType) return descriptor.get();
    return nullptr;
}

const AfterEffectDescriptor* FindAfterEffectProducing(int32_t slot) {
    for (const auto& descriptor : gAfterEffectGraph.descriptors)
        for (int32_t output : descriptor->mOutputs)
            if (output == slot) return descriptor.get();
    return nullptr;
}

bool RequestAfterEffect(int32_t effectType, bool post) {
    const AfterEffectDescriptor* descriptor = FindAfterEffect(effectType);
    if (!descriptor) {
        AfterEffectReportOnce(effectType, "no such after effect; left out.");
        return false;
    }
    AfterEffectChainOf(post).queue.push_back(descriptor);
    return true;
}

bool BuildAfterEffectChains() {
    return AfterEffectBuildChain(gAfterEffectGraph.primary) && AfterEffectBuildChain(gAfterEffectGraph.post);
}

void ClearAfterEffectChains() {
    ClearAfterEffectCamera();
    gAfterEffectGraph.primary.queue.clear();
    gAfterEffectGraph.post.queue.clear();
    AfterEffectDeleteNodes(gAfterEffectGraph.primary);
    AfterEffectDeleteNodes(gAfterEffectGraph.post);
}

std::vector<int32_t> GetAfterEffectQueue(bool post) {
    std::vector<int32_t> types;
    for (const AfterEffectDescriptor* descriptor : AfterEffectChainOf(post).queue)
        types.push_back(descriptor->mEffectType);
    return types;
}

int32_t GetAfterEffectRootCount(bool post) { return int32_t(AfterEffectChainOf(post).roots.size()); }

const AfterEffectChainNode* GetAfterEffectRoot(bool post, int32_t index) {
    const auto& roots = AfterEffectChainOf(post).roots;
    if (index < 0 || index >= int32_t(roots.size())) return nullptr;
    return roots[size_t(index)];
}

void QueueSceneAfterEffects(Scene* scene) {
    SetupAfterEffectScene(scene);
    ClearAfterEffectFlags();
    const bool high = GetEffectQuality() == eEffectQuality_High;
    const bool on = AreAfterEffectsEnabled();
    Camera* camera = GetAfterEffectCamera();
    if (GetSelectionDimAmount() > 0.0f && high && on && AfterEffectRequestByName("FX_DimSelection", false))
        SetAfterEffectFlag(eAfterEffect_SelectionDim, true);
    if (!TestAfterEffectFlag(eAfterEffect_SelectionDim) && high && on && AfterEffectRequestByName("FX_Glow", false))
        SetAfterEffectFlag(eAfterEffect_Glow, true);
    if (high && camera && camera->mbDOFEnabled && on && AfterEffectRequestByName("FX_DepthOfField", false))
        SetAfterEffectFlag(eAfterEffect_DepthOfField, true);
    if (high) {
        if (scene && scene->mRenderSettings.mbAmbientOcclusionEnabled)
            AfterEffectRequestByName("FX_OcclusionUpSample", true);
        AfterEffectRequestByName("FX_OcclusionFilter", true);
    }
    if (RenderDevice::HasCap(eRenderCap_INTZ)) AfterEffectRequestByName("FX_CreateLinearDepth", true);
    const bool levels = (camera && camera->mFXLevelsActive) || (scene && scene->mRenderSettings.mbLevelsEnabled);
    if (levels && AfterEffectRequestByName("FX_Levels", false)) SetAfterEffectFlag(eAfterEffect_Levels, true);
    if (high && camera && camera->mFXRadialBlurActive && on && AfterEffectRequestByName("FX_RadialBlur", false))
        SetAfterEffectFlag(eAfterEffect_RadialBlur, true);
    if (high && camera && camera->IsFXMotionBlurEnabled() && on && !gAfterEffectGraph.motionBlurHeldBack &&
        AfterEffectRequestByName("FX_MotionBlur", false))
        SetAfterEffectFlag(eAfterEffect_MotionBlur, true);
}

void SetAfterEffectMotionBlurHeldBack(bool held) { gAfterEffectGraph.motionBlurHeldBack = held; }

void QueueAntiAliasingAfterEffect() {
    SetAfterEffectFlag(eAfterEffect_AntiAliasing, true);
    const char* name = "FX_Copy";
    if (RenderDevice::IsFxAntiAliasingOn())
        name = GetEffectQuality() == eEffectQuality_High && RenderDevice::GetFxAntiAliasingType() == 0
                   ? "FX_SMAA_Final"
                   : "FX_FXAA";
    AfterEffectRequestByName(name, false);
}

bool RunAfterEffectChainNode(int32_t index, bool last, bool& writesScene) {
    writesScene = false;
    const AfterEffectChainNode* root = GetAfterEffectRoot(false, index);
    if (!root) return false;
    SetAfterEffectRootType(root->mpDescriptor->mEffectType);
    const bool ran = AfterEffectRunNode(*root, last);
    SetAfterEffectRootType(-1);
    if (ran) writesScene = root->mpDescriptor->mbWritesScene;
    return ran;
}

bool RunPostAfterEffect(int32_t effectType) {
    for (const AfterEffectChainNode* root : gAfterEffectGraph.post.roots) {
        if (root->mpDescriptor->mEffectType != effectType) continue;
        SetAfterEffectRootType(effectType);
        const bool ran = AfterEffectRunNode(*root, false);
        SetAfterEffectRootType(-1);
        return ran;
    }
    return false;
}

void ResetAfterEffectReportsForTest() {
    gAfterEffectGraph.reported.clear();
    gAfterEffectGraph.motionBlurHeldBack = false;
}
