#include "app/ProgramEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/EngineAnimation.h"
#include "app/EngineAudio.h"
#include "app/EngineDialogs.h"
#include "app/EngineObjectCache.h"
#include "app/EngineOnlineServices.h"
#include "app/EnginePreferences.h"
#include "app/EngineResourceSets.h"
#include "app/EngineSaveLoad.h"
#include "app/EngineSceneRenderer.h"
#include "app/EngineScripts.h"
#include "app/EngineSubsystems.h"
#include "app/EngineWindow.h"
#include "app/FrameCapture.h"
#include "app/FrameTimer.h"
#include "app/GameEngine.h"
#include "core/EngineConsole.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptInterrupt.h"
#include "Platform/Direct3D9.h"
#include "Platform/HeadlessDrivers.h"
#include "Platform/MessageBox.h"
#include "Platform/SingleInstance.h"
#include "Platform/SystemFolders.h"

namespace {

const char* const kNoDisplayText = "No display to show the game on.\nSet DISPLAY (or WAYLAND_DISPLAY) to a display, "
                                   "or GAMEENGINE_HEADLESS=1 to run without a window.\n";

} // namespace

DevelopmentSwitches ParseDevelopmentSwitches(const char* headless, const char* frames) {
    DevelopmentSwitches out;
    out.headless = ConsoleEchoSwitchOn(headless);
    if (frames && *frames >= '0' && *frames <= '9') {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(frames, &end, 10);
        if (errno == 0 && end && *end == '\0' && n > 0)
            out.frameLimit = n;
    }
    return out;
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

int RunProgram(int argc, char** argv) {
    const DevelopmentSwitches switches =
        ParseDevelopmentSwitches(std::getenv("GAMEENGINE_HEADLESS"), std::getenv("GAMEENGINE_FRAMES"));
    if (switches.headless) {
        plat::UseHeadlessDrivers();
    } else if (!plat::HasDisplay() || !plat::ConnectDisplay()) {
        // SDL would fall back to a driver that shows nothing: a game nobody can see.
        plat::SetMessageBoxesToStandardError(true);
        plat::ShowMessageBox("Quillmark Games", kNoDisplayText, plat::MessageBoxKind::kError);
        return 1;
    }
    // A run with a display draws through OpenGL; a headless one keeps the null device.
    if (!switches.headless)
        plat::d3d9::SetBackend(&plat::d3d9::GlBackend());
    // Unattended runs never hang on a game's loop (the preferences may change the limit once
    // loaded), and their frames are game frames of a fixed 1/60 s: GAMEENGINE_FRAMES=N is N
    // updates on any machine, on a display too (so a captured frame is the same every run).
    SetScriptCallTimeLimit(switches.headless ? kDefaultScriptCallSeconds : 0.0);
    if (switches.headless || switches.frameLimit > 0)
        FrameTimer::SetFixedFrameTime(kHeadlessFrameTime);
    // A run that ends by itself has nobody to close a box: its messages go to standard error.
    if (switches.frameLimit > 0)
        plat::SetMessageBoxesToStandardError(true);
    SetFrameCapture(ParseFrameCaptureSwitch(std::getenv("GAMEENGINE_CAPTURE")));
    GameEngine::SetFrameLimit(switches.frameLimit);
    GameEngine::SetRequireGame(true);

    const std::string commandLine = JoinCommandLine(argc, argv);
    const std::string path = plat::ExecutablePath();
    const size_t slash = path.rfind('/');
    // Held until the process ends; a path without a file name never refuses.
    static plat::SingleInstanceLock instance;
    if (slash != std::string::npos && slash + 1 < path.size()) {
        switch (instance.TryAcquire(path.substr(slash + 1))) {
        case plat::SingleInstanceLock::kAcquired: break;
        case plat::SingleInstanceLock::kHeldElsewhere:
            // Said, and a failure status, so that a script or a test starting a second copy
            // never mistakes it for a run.
            std::fprintf(stderr, "%s is already running (the lock %s is held); this copy ends.\n",
                         path.substr(slash + 1).c_str(), instance.GetPath().c_str());
            return 1;
        case plat::SingleInstanceLock::kUnavailable:
            // No lock to take is no other copy: say so and run.
            std::fprintf(stderr, "The single-instance lock %s cannot be used; a second copy would not be noticed.\n",
                         instance.GetPath().empty() ? "file" : instance.GetPath().c_str());
            break;
        }
    }
    static EngineOnlineServices online;
    EngineSubsystems::Get().online = &online;
    static EngineScripts scripts;
    EngineSubsystems::Get().script = &scripts;
    // The services live for the process, but a run in the same process after another host
    // was set and cleared would otherwise see the stand-in host (a frame time of 0).
    SetScriptEngineHost(&scripts.GetHost());
    static EnginePreferences preferences;
    preferences.SetTimesScriptCalls(switches.headless);
    static EngineObjectCache objectCache;
    static EngineResourceSets resourceSets;
    EngineSubsystems::Get().resourceSets = &resourceSets;
    EngineSubsystems::Get().preferences = &preferences;
    EngineSubsystems::Get().objectCache = &objectCache;
    static EngineSaveLoad saveLoad;
    EngineSubsystems::Get().game = &saveLoad;
    static EngineAnimation animation;
    EngineSubsystems::Get().animation = &animation;
    static EngineAudio audio;
    EngineSubsystems::Get().audio = &audio;
    static EngineDialogs dialogs;
    EngineSubsystems::Get().dialog = &dialogs;
    static EngineSceneRenderer sceneRenderer;
    EngineSubsystems::Get().scene = &sceneRenderer;
    static EngineWindow window;
    static EngineInput input;
    EngineSubsystems::Get().window = &window;
    EngineSubsystems::Get().input = &input;
    GameEngine::SetExecutablePath(path.c_str());
    return GameEngine::Main(commandLine.c_str());
}
