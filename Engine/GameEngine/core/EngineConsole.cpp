#include "core/EngineConsole.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/ConsoleBase.h"

namespace {

constexpr size_t kPrintfBufferSize = 8192;

std::atomic<ConsoleBase*> gEngineConsole{nullptr};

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

void DestroyEngineConsole() { delete gEngineConsole.exchange(nullptr); }

ConsoleBase* GetEngineConsole() { return gEngineConsole.load(); }

void ConsolePrintf(const char* format, ...) {
    ConsoleBase* console = gEngineConsole.load();
    if (!console || !format) return;
    char buffer[kPrintfBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    console->WriteMessage(0, nullptr, buffer);
}

void ConsoleSetVerbosity(int verbosity) {
    if (ConsoleBase* console = gEngineConsole.load()) console->SetVerbosity(verbosity);
}
