#include "core/ConsoleBase.h"

#include <cstdio>
#include <cstring>

#include "core/Symbol.h"

namespace {

void EchoToStandardError(void*, const char* text, size_t length) {
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

} // namespace

ConsoleBase::ConsoleBase(int mode, bool echo) : mMode(mode), mEcho(echo) {}

ConsoleBase::~ConsoleBase() = default;

void ConsoleBase::SetLevel(int level) {
    CriticalSectionLock lock(mLock);
    mLevel = level < 0 ? 0 : level > kMaxLevel ? kMaxLevel : level;
}

void ConsoleBase::SetChannel(const char* channel) {
    CriticalSectionLock lock(mLock);
    mChannel = channel ? channel : "";
}

int ConsoleBase::GetLevel() const {
    CriticalSectionLock lock(mLock);
    return mLevel;
}

String ConsoleBase::GetChannel() const {
    CriticalSectionLock lock(mLock);
    return mChannel;
}

void ConsoleBase::ResetMessage() {
    CriticalSectionLock lock(mLock);
    mLevel = 0;
    mChannel.clear();
}

void ConsoleBase::WriteString(const String&) {}

void ConsoleBase::WriteSymbol(Symbol) {}

void ConsoleBase::WriteText(const char* text, size_t length) {
    if (!text) return;
    CriticalSectionLock lock(mLock);
    const char* end = text + length;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        if (!newline) {
            mPending.append(text, end);
            break;
        }
        mPending.append(text, newline);
        CloseLineLocked();
        text = newline + 1;
    }
}

void ConsoleBase::WriteMessage(int level, const char* channel, const char* text) {
    CriticalSectionLock lock(mLock);
    SetLevel(level);
    SetChannel(channel);
    if (text) WriteText(text, std::strlen(text));
    ResetMessage();
}

void ConsoleBase::WriteErrorLine(const char* channel, std::string_view text) {
    CriticalSectionLock lock(mLock); // re-entrant: WriteLine takes it again
    mbErrorLine = true;
    WriteLine(0, channel, text);
    mbErrorLine = false;
}

void ConsoleBase::WriteLine(int level, const char* channel, std::string_view text) {
    String line;
    line.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\0') line += "\\0";
        else line += c;
    }
    if (line.empty() || line.back() != '\n') line += '\n';
    CriticalSectionLock lock(mLock);
    SetLevel(level);
    SetChannel(channel);
    WriteText(line.data(), line.size());
    ResetMessage();
}

void ConsoleBase::CloseLineLocked() {
    Line line;
    line.mLevel = mLevel;
    line.mChannel = mChannel;
    line.mText = std::move(mPending);
    mPending.clear();

    if (mEcho || mbErrorLine) {
        String echoed;
        if (!line.mChannel.empty()) echoed.append(line.mChannel).append(": ");
        echoed.append(line.mText).push_back('\n');
        if (mpEchoSink)
            mpEchoSink(mpEchoContext, echoed.data(), echoed.size());
        else
            EchoToStandardError(nullptr, echoed.data(), echoed.size());
    }

    // A callback may add or remove callbacks: walk a copy.
    const std::vector<Callback> callbacks = mCallbacks;

    mLines.push_back(line);
    if (mLines.size() > kMaxStoredLines) mLines.pop_front();

    for (const Callback& callback : callbacks) callback.mpFunction(callback.mpContext, line);
}

size_t ConsoleBase::GetLineCount() const {
    CriticalSectionLock lock(mLock);
    return mLines.size();
}

ConsoleBase::Line ConsoleBase::GetLine(size_t index) const {
    CriticalSectionLock lock(mLock);
    return index < mLines.size() ? mLines[index] : Line{};
}

void ConsoleBase::ClearLines() {
    CriticalSectionLock lock(mLock);
    mLines.clear();
}

bool ConsoleBase::AddLineCallback(LineCallback callback, void* context) {
    if (!callback) return false;
    CriticalSectionLock lock(mLock);
    for (const Callback& c : mCallbacks)
        if (c.mpFunction == callback && c.mpContext == context) return false;
    mCallbacks.push_back({callback, context});
    return true;
}

bool ConsoleBase::RemoveLineCallback(LineCallback callback, void* context) {
    CriticalSectionLock lock(mLock);
    for (auto it = mCallbacks.begin(); it != mCallbacks.end(); ++it) {
        if (it->mpFunction == callback && it->mpContext == context) {
            mCallbacks.erase(it);
            return true;
        }
    }
    return false;
}

void ConsoleBase::SetVerbosity(int verbosity) {
    CriticalSectionLock lock(mLock);
    mVerbosity = verbosity;
    ResetMessage();
}

int ConsoleBase::GetVerbosity() const {
    CriticalSectionLock lock(mLock);
    return mVerbosity;
}

void ConsoleBase::SetEcho(bool on) {
    CriticalSectionLock lock(mLock);
    mEcho = on;
}

bool ConsoleBase::IsEchoOn() const {
    CriticalSectionLock lock(mLock);
    return mEcho;
}

void ConsoleBase::SetEchoSink(EchoSink sink, void* context) {
    CriticalSectionLock lock(mLock);
    mpEchoSink = sink;
    mpEchoContext = context;
}
