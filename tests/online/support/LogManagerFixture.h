#pragma once
// The store fixture with event frames and the event-log manager up, as the engine has
// them when logs are written.
#include "core/EventFrame.h"
#include "online/EventLogManager.h"
#include "online/support/StoreFixture.h"

namespace onlinetest {

class LogManagerFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        EventFrame::Initialize();
        EventLogManager::Create();
    }
    void TearDown() override {
        EventLogManager::Destroy();
        EventFrame::Shutdown();
        StoreFixture::TearDown();
    }
};

} // namespace onlinetest
