#include "render/MoviePlayer.h"

#include "anim/PlaybackController.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "render/MeshKeyCallback.h"
#include "render/MeshRenderObject.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"

namespace {

// "Movie name" and "Movie playing" are read and dropped: chores hand over their controller.
void MoviePlayerKeyName(MoviePlayer&, const String&) {}
void MoviePlayerKeyPlaying(MoviePlayer&, const bool&) {}
void MoviePlayerKeyTexture(MoviePlayer& p, const String& v) { p.SetTextureName(v); }
void MoviePlayerKeyLooping(MoviePlayer& p, const bool& v) { p.mbLooping = v; }
void MoviePlayerKeyVolume(MoviePlayer& p, const float& v) { p.mVolumeScale = v; }

} // namespace

MoviePlayer::MoviePlayer(const MoviePlayer& other)
    : mpAgent(other.mpAgent), mMovieName(other.mMovieName), mTextureName(other.mTextureName),
      mbLooping(other.mbLooping), mVolumeScale(other.mVolumeScale), mpController(other.mpController) {}

MoviePlayer::~MoviePlayer() {
    Unbind();
    if (Agent* agent = mpAgent.get())
        if (PropertySet* set = ModuleAgentProperties(agent)) set->RemoveAllCallbacks(this);
}

void MoviePlayer::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER_AS(d, MoviePlayer, mpAgent, Ptr<PtrBase>, 0); }

void MoviePlayer::Install() {
    SetModuleAttachHook(eAttach_MoviePlayer, &MoviePlayer::CreateForAgent);
    SetModuleDefaultsHook(kModuleFile, &MoviePlayer::AddModulePropertyDefaults);
}

void MoviePlayer::Uninstall() {
    SetModuleAttachHook(eAttach_MoviePlayer, nullptr);
    SetModuleDefaultsHook(kModuleFile, nullptr);
}

void MoviePlayer::CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!AgentUsesModule(agent, moduleFile) || !agent->mpNode) return;
    // From the engine heap through the description, which the node's deletion uses.
    MetaClassDescription* desc = GetMetaClassDescription<MoviePlayer>();
    auto* player = static_cast<MoviePlayer*>(desc->NewObject());
    if (!player) return;
    player->SetAgent(Ptr<Agent>(agent));
    if (!agent->mpNode->AddObjData(player, Symbol())) desc->DeleteObject(player);
}

void MoviePlayer::BuildModuleDefaults(PropertySet& set) {
    set.SetKeyValue(Symbol("Movie name"), String(), true);
    set.SetKeyValue(Symbol("Movie texture name"), String(), true);
    set.SetKeyValue(Symbol("Movie looping"), false, true);
    set.SetKeyValue(Symbol("Movie playing"), false, true);
    set.SetKeyValue(Symbol("Movie volume scale"), 2.0f, true);
}

bool MoviePlayer::AddModulePropertyDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    BuildModuleDefaults(set);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, set);
}

MoviePlayer* MoviePlayer::Of(Agent* agent) {
    return agent && agent->mpNode ? agent->mpNode->GetObjData<MoviePlayer>(Symbol(), false) : nullptr;
}

void MoviePlayer::SetAgent(const Ptr<Agent>& agent) {
    mpAgent = agent;
    PropertySet* set = agent ? ModuleAgentProperties(agent.get()) : nullptr;
    if (!set) return;
    AddMeshKeyCallback(*set, Symbol("Movie name"), this, &MoviePlayerKeyName);
    AddMeshKeyCallback(*set, Symbol("Movie texture name"), this, &MoviePlayerKeyTexture);
    AddMeshKeyCallback(*set, Symbol("Movie looping"), this, &MoviePlayerKeyLooping);
    AddMeshKeyCallback(*set, Symbol("Movie playing"), this, &MoviePlayerKeyPlaying);
    AddMeshKeyCallback(*set, Symbol("Movie volume scale"), this, &MoviePlayerKeyVolume);
    set->CallAllKeyCallbacksForTarget(this);
}

void MoviePlayer::SetController(PlaybackController* controller) { mpController = Ptr<PlaybackController>(controller); }

void MoviePlayer::Unbind() {
    if (!mpTextureInstance) return;
    RenderTextureInstance* instance = mpTextureInstance;
    mpTextureInstance = nullptr;
    if (instance->mMovieTexture == this) MeshRenderObject::SetMovieTexture(*instance, nullptr);
}

void MoviePlayer::SetTextureName(const String& name) {
    if (name == mTextureName) return;
    Unbind();
    Agent* agent = mpAgent.get();
    RenderObject_Mesh* mesh = agent && agent->mpNode ? agent->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false) : nullptr;
    if (mesh)
        if (RenderTextureInstance* instance = mesh->FindTextureInstanceByName(Symbol(name.c_str()))) {
            // Another player bound there lets it go.
            if (instance->mMovieTexture && instance->mMovieTexture != this)
                instance->mMovieTexture->ForgetTextureInstance(*instance);
            MeshRenderObject::SetMovieTexture(*instance, this);
            mpTextureInstance = instance;
        }
    mTextureName = name;
}

void MoviePlayer::ForgetTextureInstance(RenderTextureInstance& instance) {
    if (mpTextureInstance == &instance) mpTextureInstance = nullptr;
}
