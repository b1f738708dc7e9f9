#include "core/EngineConsole.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "core/ConsoleBase.h"

namespace {

constexpr size_t kPrintfBufferSize = 8192;

std::atomic<ConsoleBase*> gEngineConsole{nullptr};
// Threads printing right now. Destroying takes the console away first, then waits until
// none is left using it: a printer counts itself before it looks at the console, so one
// that saw the console is waited for (all sequentially consistent).
std::atomic<int> gConsoleUsers{0};

// The console for the scope's length, or null; it cannot be deleted while held.
class ConsoleUse {
public:
    ConsoleUse() {
        if (!gEngineConsole.load()) return; // the common case without a console: no count
        gConsoleUsers.fetch_add(1);
        mpConsole = gEngineConsole.load();
        if (!mpConsole) gConsoleUsers.fetch_sub(1);
    }
    ~ConsoleUse() {
        if (mpConsole) gConsoleUsers.fetch_sub(1);
    }
    ConsoleUse(const ConsoleUse&) = delete;
    ConsoleUse& operator=(const ConsoleUse&) = delete;
    ConsoleBase* Get() const { return mpConsole; }

private:
    ConsoleBase* mpConsole = nullptr;
};

} // namespace

bool ConsoleEchoSwitchOn(const char* value) {
    return value && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

bool ConsoleEchoFromEnvironment() {
    static const bool on = ConsoleEchoSwitchOn(std::getenv("GAMEENGINE_CONSOLE"));
    return on;
}

bool CreateEngineConsole(bool echo) {
    if (gEngineConsole.load()) return true;
    // The console is created and deleted by engine start-up and shutdown on one thread.
    auto* console = new (std::nothrow) ConsoleBase(1, echo);
    if (!console) return false;
    gEngineConsole.store(console);
    return true;
}

bool CreateEngineConsole() { return CreateEngineConsole(ConsoleEchoFromEnvironment()); }

void DestroyEngineConsole() {
    ConsoleBase* console = gEngineConsole.exchange(nullptr);
    if (!console) return;
    while (gConsoleUsers.load() > 0) std::this_thread::yield();
    delete console;
}

ConsoleBase* GetEngineConsole() { return gEngineConsole.load(); }

void ConsolePrintf(const char* format, ...) {
    if (!format || !gEngineConsole.load()) return;
    char buffer[kPrintfBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ConsoleUse use;
    if (ConsoleBase* console = use.Get()) console->WriteMessage(0, nullptr, buffer);
}

void ConsoleSetVerbosity(int verbosity) {
    ConsoleUse use;
    if (ConsoleBase* console = use.Get()) console->SetVerbosity(verbosity);
}
