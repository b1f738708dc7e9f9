// Agents, cameras and lights each take their own process-wide id when made (a copied
// camera is a new camera), which sort keys and parameter hashes use instead of addresses.
#include <gtest/gtest.h>

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"

namespace {

TEST(SceneObjectIds, EachObjectTakesTheNextIdWhenMade) {
    Agent agent("lamp");
    Camera camera;
    LightInstance* light = new LightInstance(nullptr);
    Camera copy(camera);
    EXPECT_NE(agent.mObjectId.Get(), 0u);
    EXPECT_GT(camera.mObjectId.Get(), agent.mObjectId.Get());
    EXPECT_GT(light->mObjectId.Get(), camera.mObjectId.Get());
    EXPECT_GT(copy.mObjectId.Get(), light->mObjectId.Get());
    delete light;
}

} // namespace
