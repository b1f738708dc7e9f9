#pragma once
// Agents with mesh render objects over a fake render device: the renderable module
// installed and its file written, class sets that inherit it and name a mesh, and meshes
// with device buffers held by cache records.
#include <cstring>
#include <vector>

#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/support/FakeDeviceRig.h"
#include "renderdevice/support/MeshDeviceBytes.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/MeshDevice.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/support/ModuleWorld.h"

namespace meshrendertest {

class MeshRenderWorld : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        ASSERT_TRUE(mRig.Start());
        MeshRenderObject::Install();
        ASSERT_TRUE(MeshRenderObject::AddModulePropertyDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        mRoom = MakeScene("room.scene");
    }
    // The renderer's seam stays until the agents are gone: their objects release their
    // mesh instances through it.
    void TearDown() override {
        ModuleWorld::TearDown();
        MeshRenderObject::Uninstall();
        mRig.Stop();
    }

    // An agent whose class set inherits the renderable module file and names mesh in
    // "D3D Mesh" (and meshes in "D3D Mesh List" when given).
    Agent* MeshAgent(const char* name, const Handle<D3DMesh>& mesh, const DCArray<Handle<D3DMesh>>& list = {}) {
        const std::string cls = std::string("cls_") + name + ".prop";
        Handle<PropertySet> set = ModuleClass(cls.c_str(), eModuleFile_Renderable, [&](PropertySet& s) {
            s.SetKeyValue(Symbol("D3D Mesh"), mesh, true);
            if (list.GetSize()) s.SetKeyValue(Symbol("D3D Mesh List"), list, true);
        });
        return mRoom->CreateAgent(name, set, Vector3(), Quaternion(), false);
    }
    static RenderObject_Mesh* ObjectOf(Agent* agent) {
        return agent && agent->mpNode ? agent->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false) : nullptr;
    }

    // A mesh held by a cache record under name: verts vertices with positions (x = vertex
    // number), a 3-index buffer, its bounds a unit box and sphere around (offset, 0, 0),
    // and its mesh property set. fill adjusts it before the properties are made.
    template <class Fill> Handle<D3DMesh> Mesh(const char* name, int32_t verts, float offset, Fill fill) {
        MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
        mesh->mName = name;
        std::vector<float> positions;
        for (int32_t v = 0; v < verts; ++v) positions.insert(positions.end(), {float(v), 0.0f, 0.0f});
        meshdevicetest::MeshDeviceAddStream(*mesh, D3DMesh::ePosStream, verts, 12,
                                            {{K3VertexBuffer::eSlotPosition, 0, 3, meshdevicetest::kMeshDeviceFloat}},
                                            meshdevicetest::MeshDeviceBytes(positions));
        meshdevicetest::MeshDeviceAddIndices(*mesh, {0, 1, 2});
        mesh->mBoundingBox = BoundingBox(Vector3(offset - 1, -1, -1), Vector3(offset + 1, 1, 1));
        mesh->mBoundingSphere = Sphere{Vector3(offset, 0, 0), 1.0f};
        fill(*mesh);
        GetMeshDevice().CreateMeshProperties(*mesh);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
    }
    Handle<D3DMesh> Mesh(const char* name, int32_t verts = 3, float offset = 0.0f) {
        return Mesh(name, verts, offset, [](D3DMesh&) {});
    }

    // A texture that loads: a cache record holding a K3Texture (kept loaded when keep).
    Handle<K3Texture> Texture(const char* name, bool keep = true) {
        MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), desc->NewObject(), desc);
        record->SetKeepLoaded(keep);
        return Handle<K3Texture>(record.get());
    }
    // A mesh texture of h under the key prefix prefix, a unit box and sphere around
    // (offset, 0, 0).
    static D3DMeshTexture Tex(const Handle<K3Texture>& h, const char* prefix, float offset, uint32_t flags = 0) {
        D3DMeshTexture t;
        t.mName = h;
        t.mNameSymbol = Symbol(prefix);
        t.mBoundingBox = BoundingBox(Vector3(offset - 1, -1, -1), Vector3(offset + 1, 1, 1));
        t.mBoundingSphere = Sphere{Vector3(offset, 0, 0), 1.0f};
        t.mFlags.mFlags = flags;
        return t;
    }
    // The agent's object with its mesh instances set up, then its texture and light-group
    // instances built (the records the preparation builds), marked prepared so that a
    // lookup does not build them again.
    static RenderObject_Mesh* Built(Agent* agent) {
        RenderObject_Mesh* object = ObjectOf(agent);
        if (!object) return nullptr;
        MeshRenderObject::SetupMeshInstance(*object, object->mBaseMeshInstance);
        for (RenderMeshInstance& instance : object->mMeshInstanceList) MeshRenderObject::SetupMeshInstance(*object, instance);
        MeshRenderObject::BuildTextureInstances(*object);
        MeshRenderObject::BuildLightGroupInstances(*object);
        object->mbPreparedToDraw = true;
        return object;
    }

    test::FakeDeviceRig mRig;
    Scene* mRoom = nullptr;
};

} // namespace meshrendertest
