#include "app/AnimatedValueTypes.h"

#include "anim/AnimatedValueRegistration.h"
#include "anim/CompressedPackedKeys.h"
#include "anim/CompressedPhonemeKeys.h"
#include "anim/CompressedSkeletonPoseKeys.h"
#include "anim/CompressedVertexKeys.h"
#include "anim/ResourceStandIns.h"
#include "anim/SkeletonPose.h"
#include "anim/SkeletonPoseValue.h"
#include "audio/SoundData.h"
#include "chore/PhonemeTable.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"
#include "text/DlgStandIns.h"

void RegisterAnimatedValueTypes() {
    namespace S = ResourceStandIn;
    RegisterAnimatedValueType<AnimOrChore>();
    RegisterAnimatedValueType<bool>();
    RegisterAnimatedValueType<Color>();
    RegisterAnimatedValueType<float>();
    RegisterAnimatedValueType<Handle<D3DMesh>>();
    RegisterAnimatedValueType<Handle<Dlg>>();
    RegisterAnimatedValueType<Handle<S::Font>>();
    RegisterAnimatedValueType<Handle<PhonemeTable>>();
    RegisterAnimatedValueType<Handle<PropertySet>>();
    RegisterAnimatedValueType<Handle<SoundData>>();
    RegisterAnimatedValueType<Handle<SoundReverbDefinition>>();
    RegisterAnimatedValueType<Handle<K3Texture>>();
    RegisterAnimatedValueType<Handle<WalkBoxes>>();
    RegisterAnimatedValueType<int32_t>();
    RegisterAnimatedValueType<PhonemeKey>();
    RegisterAnimatedValueType<Quaternion>();
    RegisterAnimatedValueType<ScriptEnum>();
    RegisterAnimatedValueType<String>();
    RegisterAnimatedValueType<K3PositionBufferSample>();
    RegisterAnimatedValueType<K3NormalBufferSample>();
    RegisterAnimatedValueType<Transform>();
    RegisterAnimatedValueType<Vector3>();
    RegisterAnimatedValueType<Polar>();
    // The packed single values, and the keyed-only Handle<Chore> (no compressed or single form).
    GetMetaClassDescription<SingleVector3Value>();
    GetMetaClassDescription<SingleQuaternionValue>();
    GetMetaClassDescription<KeyframedValue<Handle<S::Chore>>>();
    // The bit-packed compressed classes.
    GetMetaClassDescription<CompressedVector3Keys2>();
    GetMetaClassDescription<CompressedQuaternionKeys2>();
    GetMetaClassDescription<CompressedTransformKeys>();
    GetMetaClassDescription<CompressedPhonemeKeys>();
    GetMetaClassDescription<CompressedVertexPositionKeys>();
    GetMetaClassDescription<CompressedVertexNormalKeys>();
    // Whole-skeleton poses.
    GetMetaClassDescription<SkeletonPose>();
    GetMetaClassDescription<CompressedSkeletonPoseKeys>();
    GetMetaClassDescription<SkeletonPoseValue>();
}
