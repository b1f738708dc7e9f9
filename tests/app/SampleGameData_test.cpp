// The committed sample scene as a game reads it: its name, and its records without the
// transient one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Scene.h"
#include "stream/DataStreamFile.h"

namespace {

TEST(SampleGameData, TheSampleSceneReadsWithoutItsTransientRecord) {
    const std::string path = std::string(GE_SOURCE_DIR) + "/data/sample_room.scene";
    ASSERT_TRUE(std::filesystem::exists(path));
    auto* cache = new ObjCacheMgr;
    {
        Scene scene;
        Ptr<DataStream> file = DataStreamFile::Open(path, 1, 2);
        MetaStream s;
        ASSERT_TRUE(file && s.Open(file, MetaStream::eMode_Read, 0));
        ASSERT_NE(Meta::PerformOperation(&scene, GetMetaClassDescription<Scene>(), nullptr, MetaOperation_Serialize, &s),
                  eMetaOp_Fail);
        EXPECT_EQ(scene.mName, "sample_room.scene");
        std::string names;
        for (Scene::AgentInfo* i = scene.mAgentList.GetHead(); i; i = Scene::AgentList::Next(i))
            names += std::string(i->mAgentName.c_str()) + ";";
        EXPECT_EQ(names, "sample_room.scene;crate;");
        Scene::AgentInfo* crate = scene.FindAgentEntry(Symbol("crate"));
        ASSERT_TRUE(crate);
        ASSERT_EQ(crate->mAgentSceneProps.GetParentList().size(), 1u);
        EXPECT_EQ(crate->mAgentSceneProps.GetParentList()[0].GetObjectName(), Symbol("cls_prop.prop"));
        Vector3 start;
        EXPECT_TRUE(crate->mAgentSceneProps.GetKeyValue(Symbol("Scene: Start Position"), start, false));
        EXPECT_EQ(start, Vector3(1.0f, 0.0f, 2.0f));
        scene.ClearAgentInfos();
    }
    cache->ClearAllKeepLoaded();
    cache->Flush();
    delete cache;
}

} // namespace
