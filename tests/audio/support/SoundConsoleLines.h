#pragma once
// The engine console's stored lines as "channel: text", for tests that check reports.
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"

namespace soundtest {

inline std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    if (ConsoleBase* console = GetEngineConsole())
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            const ConsoleBase::Line line = console->GetLine(i);
            lines.push_back(std::string(line.mChannel) + ": " + std::string(line.mText));
        }
    return lines;
}

} // namespace soundtest
