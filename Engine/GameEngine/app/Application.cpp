#include "app/Application.h"

#include <thread>
#include <vector>

#include "app/EngineSubsystems.h"
#include "app/GameEngine.h"
#include "app/Platform.h"
#include "Platform/MessageBox.h"
#include "Platform/QuitRequest.h"
#include "stream/AsyncStreamManager.h"

namespace {

struct IdleEntry {
    Application::IdleHandler handler;
    void* context;
};

struct AppState {
    bool initialized = false;
    bool shutDown = false;
    bool quitRequested = false;
    bool systemCursorShown = true;
    bool quitPosted = false;
    bool gameQuitPosted = false;
    int postedExitCode = 0;
    int exitCode = 0;
    bool quitFromOutside = false;
    bool quitByGame = false;
    std::vector<IdleEntry> idle;
};

AppState gApp;

void UpdateSystemCursor(WindowService& window, InputService& input) {
    bool want = true;
    if (window.Exists() && window.IsActive()) {
        float x = 0.0f, y = 0.0f;
        if (input.GetCursorPosition(x, y) && x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)
            want = window.IsSystemCursorVisible();
    }
    if (want != gApp.systemCursorShown) {
        window.SetSystemCursorVisible(want);
        gApp.systemCursorShown = want;
    }
}

}  // namespace

namespace Application {

bool Initialize() {
    gApp.quitRequested = false;
    if (gApp.initialized)
        return true;
    Platform* platform = Platform::Get();
    if (platform && !platform->VerifyParentalAccess())
        return false;
    gApp.initialized = true;
    gApp.shutDown = false;
    return true;
}

void ShowStartFailure() {
    plat::ShowMessageBox("Quillmark Games", "The application failed to intialize.",
                         plat::MessageBoxKind::kError);
}

void Run() {
    EngineSubsystems& sys = EngineSubsystems::Get();
    gApp.quitRequested = false;
    gApp.exitCode = 0;
    gApp.quitFromOutside = false;
    gApp.quitByGame = false;
    while (!gApp.quitRequested) {
        if (!GameEngine::IsPaused()) {
            if (!GameEngine::Loop() || GameEngine::IsRestartRequested())
                gApp.quitRequested = true;
        }
        if (Platform* platform = Platform::Get())
            platform->Update();
        if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance())
            streams->Poll();
        UpdateSystemCursor(*sys.window, *sys.input);
        if (sys.window->IsActive() || sys.window->IsApplicationActive())
            std::this_thread::yield();
        else
            sys.window->WaitMessage(kInactiveWaitMs);
        if (sys.window->PumpMessages())
            gApp.quitRequested = true;
        if (gApp.quitPosted) {
            gApp.quitPosted = false;
            gApp.quitRequested = true;
            gApp.quitByGame = gApp.gameQuitPosted;
            gApp.gameQuitPosted = false;
            gApp.exitCode = gApp.postedExitCode;
        }
        // A signal ends the run like a closed window: this pass finishes, then shutdown.
        if (plat::TakeQuitRequest()) {
            gApp.quitRequested = true;
            gApp.quitFromOutside = true;
            gApp.exitCode = 0;
        }
        for (size_t i = 0; i < gApp.idle.size(); ++i) {
            IdleEntry entry = gApp.idle[i];
            if (entry.handler)
                entry.handler(entry.context);
        }
    }
}

void Shutdown() {
    if (gApp.shutDown)
        return;
    gApp.initialized = false;
    gApp.shutDown = true;
}

bool IsInitialized() { return gApp.initialized; }
void RequestQuit() { gApp.quitRequested = true; }
bool IsQuitRequested() { return gApp.quitRequested; }

void PostQuit(int exitCode) {
    gApp.quitPosted = true;
    gApp.postedExitCode = exitCode;
}

void PostGameQuit(int exitCode) {
    PostQuit(exitCode);
    gApp.gameQuitPosted = true;
}

int GetExitCode() { return gApp.exitCode; }
bool WasQuitFromOutside() { return gApp.quitFromOutside; }
bool WasQuitByGame() { return gApp.quitByGame; }

void AddIdleHandler(IdleHandler handler, void* context) {
    if (handler)
        gApp.idle.push_back({handler, context});
}

void RemoveIdleHandler(IdleHandler handler, void* context) {
    for (size_t i = 0; i < gApp.idle.size(); ++i) {
        if (gApp.idle[i].handler == handler && gApp.idle[i].context == context) {
            gApp.idle.erase(gApp.idle.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool IsSystemCursorShown() { return gApp.systemCursorShown; }

void ResetForTest() { gApp = AppState(); }

} // namespace Application
