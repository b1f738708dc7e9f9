// The program on a display: it draws through OpenGL 3.3, and without a 3.3 context it
// ends with the device error. Each run has an Xvfb server of its own with Mesa's
// llvmpipe forced.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include "app/support/DisplayProgramRun.h"

namespace {

class GlStartup : public test::DisplayProgramRun {
protected:
    std::vector<std::string> Display() const {
        std::vector<std::string> env = DisplayEnvironment();
        env.push_back("GAMEENGINE_CONSOLE=1");
        return env;
    }
    // For runs timed from a quit signal to the exit: the sanitizer's leak scan at exit (about a
    // second on a loaded machine) is not the program's time; the other runs check leaks.
    std::vector<std::string> TimedDisplay() const {
        std::vector<std::string> env = Display();
        std::string asan = "ASAN_OPTIONS=intercept_tls_get_addr=0:detect_leaks=0";
        if (const char* parent = std::getenv("ASAN_OPTIONS"); parent && *parent)
            asan = std::string("ASAN_OPTIONS=") + parent + ":intercept_tls_get_addr=0:detect_leaks=0";
        env.push_back(asan);
        return env;
    }
};

// How long a quit signal may take to end the program: two seconds, as a user waits; an
// instrumented build runs its program several times slower, and its exit takes longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kQuitSeconds = 6.0;
#else
constexpr double kQuitSeconds = 2.0;
#endif

// Whether the process has a handler for the signal (its "SigCgt" mask): a signal sent
// before main installs it would kill a loaded machine's slow starter outright.
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        unsigned long long mask = 0;
        std::istringstream(line.substr(7)) >> std::hex >> mask;
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

TEST_F(GlStartup, ADisplayWithOpenGL33RunsTheGame) {
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "10", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Could not initialize Direct3D."), std::string::npos) << text;
}

// A quit signal ends a run on a display through the normal shutdown: the GL objects go
// before the window, and the program ends with 0.
TEST_F(GlStartup, AQuitSignalEndsADisplayRunCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string errors = mFolder + "/errors.txt";
        const pid_t pid = StartProgram(mProgram, "0", Display(), errors);
        for (int i = 0; i < 1200 && !CatchesSignal(pid, signal); ++i) usleep(50000);
        ASSERT_TRUE(CatchesSignal(pid, signal)) << ReadText(errors);
        // Some frames on the window first (a signal before them ends the run as well).
        usleep(1500000);
        kill(pid, signal);
        const int code = Wait(pid);
        EXPECT_EQ(code, 0) << ReadText(errors);
    }
}

// The sample room drawn frame by frame through the scene render driver with anti-aliasing
// off: the run ends normally and no effect or chain is reported on the "Render" channel.
TEST_F(GlStartup, TheSampleRoomDrawsItsFramesWithoutARenderRecord) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    PropertySet prefs;
    prefs.SetKeyValue(Symbol("FX anti-aliasing"), false, true);
    ASSERT_NO_FATAL_FAILURE(StorePreferences(plat::ExecutableFolder(), prefs));
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "20", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Render:"), std::string::npos) << text;
}

// The same with the default preferences: anti-aliasing on, type 0, so at the effect quality
// the program starts with (high) every frame's last step is the three SMAA passes.
TEST_F(GlStartup, TheSampleRoomDrawsItsFramesWithTheDefaultAntiAliasing) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    const std::string errors = mFolder + "/errors.txt";
    const int code = Wait(StartProgram(mProgram, "20", Display(), errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(text.find("Render:"), std::string::npos) << text;
}

// A run with a frame limit has nobody to close the fatal box: the error goes to standard
// error and the program ends by itself.
TEST_F(GlStartup, WithoutAnOpenGL33ContextStartUpEndsWithTheDeviceError) {
    const std::string errors = mFolder + "/errors.txt";
    std::vector<std::string> env = Display();
    env.push_back("MESA_GL_VERSION_OVERRIDE=3.0");
    const int code = Wait(StartProgram(mProgram, "10", env, errors));
    const std::string text = ReadText(errors);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("Could not initialize Direct3D."), std::string::npos) << text;
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.push_back(pid_t(std::stoi(name)));
    }
    return children;
}

// Whether the process runs: a zombie whose parent has not reaped it yet has ended.
bool Runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The processes below pid, at any depth.
std::vector<pid_t> DescendantsOf(pid_t pid) {
    std::vector<pid_t> all = ChildrenOf(pid);
    for (size_t i = 0; i < all.size(); ++i)
        for (pid_t child : ChildrenOf(all[i])) all.push_back(child);
    return all;
}

// Whether a mapped top-level window with that title is on the display (there is no window
// manager, so a program's windows are the root's children).
bool ShowsWindowTitled(const std::string& display, const std::string& title) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const xcb_window_t* windows = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, windows[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!mapped) continue;
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, windows[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                nullptr);
            if (name)
                found = std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                    size_t(xcb_get_property_value_length(name))) == title;
            std::free(name);
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return found;
}

// Without a frame limit the fatal box waits for a click: the box's window shows on the
// display, then a quit signal closes it and ends the program within two seconds, and neither
// a process of the box (SDL's helper included) nor its window is left.
TEST_F(GlStartup, AQuitSignalEndsTheFatalMessageBox) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string errors = mFolder + "/errors.txt";
        std::vector<std::string> env = TimedDisplay();
        env.push_back("MESA_GL_VERSION_OVERRIDE=3.0");
        const pid_t pid = StartProgram(mProgram, "0", env, errors);
        mRunning.push_back(pid);
        bool shown = false;
        int ended = -2; // the program's exit when it ends before a box shows
        for (int i = 0; i < 1200 && !shown && ended == -2; ++i) {
            shown = ShowsWindowTitled(mServer.GetDisplay(), "Error");
            if (!shown) ended = WaitFor(pid, 0.05);
        }
        ASSERT_TRUE(shown) << "no message box window; the program "
                           << (ended == -2 ? std::string("still runs") : "ended with " + std::to_string(ended))
                           << "; its standard error:\n" << ReadText(errors);
        EXPECT_NE(ReadText(errors).find("Could not initialize Direct3D."), std::string::npos) << ReadText(errors);
        const std::vector<pid_t> box = DescendantsOf(pid);
        ASSERT_FALSE(box.empty()) << "a box window but no process of the program shows it";
        std::erase(mRunning, pid);
        kill(pid, signal);
        const int code = WaitFor(pid, kQuitSeconds);
        if (code == -2) Wait(pid);
        EXPECT_EQ(code, 1) << ReadText(errors);
        // SDL's helper ends by the kill of its group, and the server drops the window once the
        // helper's connection closes: moments after the program's exit on a loaded machine.
        const auto left = [&] {
            std::vector<pid_t> running;
            for (pid_t child : box)
                if (Runs(child)) running.push_back(child);
            return running;
        };
        for (int i = 0; i < 100 && (!left().empty() || ShowsWindowTitled(mServer.GetDisplay(), "Error")); ++i)
            usleep(20000);
        for (pid_t child : left()) ADD_FAILURE() << "the box's process " << child << " is left";
        EXPECT_FALSE(ShowsWindowTitled(mServer.GetDisplay(), "Error")) << "the box's window is left";
    }
}

// A quit signal at any point of start-up ends the program within two seconds, with 0: a step
// that cannot look at the request does not hold it.
TEST_F(GlStartup, AQuitSignalDuringStartUpEndsTheProgramWithinTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    int n = 0;
    for (int delayMs : {0, 100, 300, 600, 1000, 1500}) {
        const int signal = n++ % 2 ? SIGINT : SIGTERM;
        SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
        const std::string errors = mFolder + "/errors.txt";
        const pid_t pid = StartProgram(mProgram, "0", TimedDisplay(), errors);
        for (int i = 0; i < 1200 && !CatchesSignal(pid, signal); ++i) usleep(5000);
        ASSERT_TRUE(CatchesSignal(pid, signal)) << ReadText(errors);
        usleep(delayMs * 1000);
        kill(pid, signal);
        const int code = WaitFor(pid, kQuitSeconds);
        if (code == -2) Wait(pid);
        EXPECT_EQ(code, 0) << ReadText(errors);
    }
}

} // namespace
