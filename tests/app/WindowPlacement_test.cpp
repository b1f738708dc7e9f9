// The game window's size and place survive a restart: on a real X display (an Xvfb server
// the test starts), the player moves and resizes the window, the preferences are saved,
// and the next run opens the window where it was left, as large as it was left.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "Platform/NativeWindow.h"
#include "app/EnginePreferences.h"
#include "app/EngineWindow.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/Platform.h"
#include "app/WindowPreferences.h"
#include "app/WindowRenderPrefs.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "platform/support/ScratchFolder.h"
#include "resource/PropertySet.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalLocation.h"
#include "resource/ResourceLogicalRegistry.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamFile.h"
#include "support/XvfbServer.h"

namespace {

class WindowPlacementTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        std::string why;
        if (!mServer.Start(&why)) {
            if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << why;
            FAIL() << why;
        }
        mUser = Path("data/Quillmark Games/Adventure/");
    }
    void TearDown() override {
        EndRun();
        mServer.Stop();
        ScratchFolder::TearDown();
    }

    // A run of the program as far as the window goes: preferences from the user folder,
    // the window made full screen and switched to the stored mode on its third frame.
    void StartRun() {
        GameEngine::ResetForTest();
        GameWindow::ResetForTest();
        WindowRenderPrefs::ResetForTest();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
        ResourceLogicalLocation::InitializeRegistry();
        Platform::Create();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mPrefs = std::make_unique<EnginePreferences>();
        mWindow = std::make_unique<EngineWindow>();
        EngineSubsystems::Get().preferences = mPrefs.get();
        EngineSubsystems::Get().window = mWindow.get();
        mPrefs->Create();
        mPrefs->CreateUserLocation();
        mPrefs->LoadPrefs();
        mWindow->CreateWindowAndDevice();
        ASSERT_NE(GameWindow::Get(), nullptr);
        mWindow->Show();
        Pump();
        mWindow->SetWindowed(mPrefs->GetWindowed());
        Pump();
        mRunning = true;
    }
    // Shutdown as far as it concerns the window: preferences saved, window gone.
    void EndRun() {
        if (!mRunning) return;
        mRunning = false;
        mPrefs->SavePrefs();
        mPrefs->WaitForPendingWrites();
        mWindow->DestroyWindow();
        mWindow->DeleteWindow();
        WindowRenderPrefs::Remove();
        mPrefs->Release();
        EngineSubsystems::RestoreDefaults();
        AsyncStreamManager::Destroy();
        Platform::Destroy();
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        GameEngine::ResetForTest();
        GameWindow::ResetForTest();
    }

    // Frames' worth of message pumps, giving the X server time to answer between them.
    void Pump(int passes = 20) {
        for (int i = 0; i < passes; ++i) {
            mWindow->PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    plat::NativeWindow& Native() { return *GameWindow::Get()->GetPlatformWindow(); }
    // What the desktop reports when the player lets go of a dragged or resized window.
    void PushWindowEvent(uint8_t kind, int32_t a, int32_t b) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Native().GetId();
        e.window.event = kind;
        e.window.data1 = a;
        e.window.data2 = b;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    test::XvfbServer mServer;
    std::string mUser;
    std::unique_ptr<EnginePreferences> mPrefs;
    std::unique_ptr<EngineWindow> mWindow;
    bool mRunning = false;
};

TEST_F(WindowPlacementTest, AMovedAndResizedWindowOpensThereAfterARestart) {
    StartRun();
    ASSERT_TRUE(GameWindow::IsWindowed());
    // The player drags the window to (200, 150) and gives it a client area of 700 x 400.
    Native().SetPosition(200, 150);
    Native().SetClientSize(700, 400);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 200, 150);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 700, 400);
    Pump();
    Vector2 size;
    int32_t left = -1, top = -1;
    ASSERT_TRUE(WindowPreferences::Get().GetWindowSize(size));
    EXPECT_EQ(size, Vector2(700.0f, 400.0f));
    ASSERT_TRUE(WindowPreferences::Get().GetWindowPosition(left, top));
    EXPECT_EQ(left, 200);
    EXPECT_EQ(top, 150);
    EndRun();

    // The stored file holds both.
    PropertySet saved;
    {
        Ptr<DataStream> file = DataStreamFile::Open(mUser + "prefs.prop", 1, 2);
        MetaStream s;
        ASSERT_TRUE(file && s.Open(file, MetaStream::eMode_Read, 0));
        ASSERT_NE(Meta::PerformOperation(&saved, GetMetaClassDescription<PropertySet>(), nullptr,
                                         MetaOperation_Serialize, &s),
                  eMetaOp_Fail);
    }
    Vector2 stored;
    EXPECT_TRUE(saved.GetKeyValue(Symbol("Window Size"), stored, false));
    EXPECT_EQ(stored, Vector2(700.0f, 400.0f));

    StartRun();
    ASSERT_TRUE(GameWindow::IsWindowed());
    int32_t w = 0, h = 0;
    Native().GetClientSize(w, h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 400);
    const IntRect rect = GameWindow::Get()->GetWindowRect();
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 150);
}

} // namespace
