#pragma once
// MoviePlayer: what an agent whose property set inherits "module_movieplayer.prop" carries
// on its node (under the empty Symbol) to show a movie on one texture of its mesh render
// object. It follows five agent keys and binds itself to the diffuse texture instance its
// "Movie texture name" names; frames are not decoded, the player only holds what it is told.
// The binding is cleared from both sides: a destroyed player leaves its texture instance,
// and a released texture instance leaves its player (MeshRenderObject). Description
// "MoviePlayer", one member mpAgent. Main thread only.
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class PlaybackController;
class PropertySet;
class ResourceConcreteLocation;
struct RenderTextureInstance;

class MoviePlayer {
public:
    static constexpr const char* kModuleFile = "module_movieplayer.prop";

    MoviePlayer() = default;
    MoviePlayer(const MoviePlayer& other);
    MoviePlayer& operator=(const MoviePlayer&) = delete;
    ~MoviePlayer();

    // Fills the movie player's attach slot and defaults hook; Uninstall empties both.
    static void Install();
    static void Uninstall();
    // The attach step: a player for an agent whose set is or inherits moduleFile.
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The five keys' defaults in table order, and their merge into the module file.
    static void BuildModuleDefaults(PropertySet& out);
    static bool AddModulePropertyDefaults(const Ptr<ResourceConcreteLocation>& location);
    // The agent's player (no creation), or null.
    static MoviePlayer* Of(Agent* agent);

    // Stores the agent, registers the five key callbacks and runs them once.
    void SetAgent(const Ptr<Agent>& agent);
    // Holds controller (one use count) and lets the old one go.
    void SetController(PlaybackController* controller);
    // The "Movie texture name" key: unbinds, then binds to the named diffuse texture
    // instance of the agent's mesh render object when there is one; the same name does
    // nothing.
    void SetTextureName(const String& name);
    // The bound instance is going away: the player is left unbound.
    void ForgetTextureInstance(RenderTextureInstance& instance);

    Ptr<Agent> mpAgent;
    String mMovieName;
    String mTextureName;
    bool mbLooping = false;
    float mVolumeScale = 2.0f;
    RenderTextureInstance* mpTextureInstance = nullptr;
    Ptr<PlaybackController> mpController;

    GE_META_CLASS("MoviePlayer", 0);

private:
    void Unbind();
};
