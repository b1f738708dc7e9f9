#pragma once
// RenderObject_Text: the text render object of an agent whose chain holds
// "module_text.prop". A stand-in until the text items land (docs/stand-ins.md): it knows
// its scene and agent and binds no keys yet; the text item replaces this file.
//
// Engine heap; attached to the agent's root node under the empty Symbol. Description
// "RenderObject_Text" (no New). Main thread only.
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/RenderObjectInterface.h"

class RenderObject_Text : public RenderObjectInterface {
public:
    explicit RenderObject_Text(Scene* scene) : RenderObjectInterface(scene) {}

    // The attach step: a text object for an agent using moduleFile that has none yet.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);

    void SetAgent(Agent* agent);

    MetaClassDescription* GetMetaClassDescription() override;
    void* GetConcreteObject() override { return this; }

    GE_META_CLASS("RenderObject_Text", 0);
};
