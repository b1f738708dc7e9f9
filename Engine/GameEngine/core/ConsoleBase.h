#pragma once
// The engine console. A message has a level (0 error ... 5) and a channel name or none;
// its text is fed in and every '\n' closes one line record carrying the level and channel
// current at that moment. Closed lines go to a bounded line store, to the line callbacks
// and, when echo is on, to standard error as "<channel>: <text>" (the text alone without a
// channel). All members may be called from any thread; the console has its own lock.
#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "core/CriticalSection.h"
#include "core/String.h"

class Symbol;

class ConsoleBase {
public:
    static constexpr int kMaxLevel = 5;
    // The store keeps the newest lines; older ones are dropped.
    static constexpr size_t kMaxStoredLines = 1024;

    struct Line {
        int mLevel = 0;
        String mChannel; // empty: no channel
        String mText;    // without the '\n'
    };

    // Called once per closed line, under the console's lock (a callback may write to the
    // console again from the same thread).
    using LineCallback = void (*)(void* context, const Line& line);
    // Receives each echoed line, '\n' included.
    using EchoSink = void (*)(void* context, const char* text, size_t length);

    // mode is kept for callers that ask for it (the engine console is made with 1).
    explicit ConsoleBase(int mode = 1, bool echo = false);
    virtual ~ConsoleBase();
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    int GetMode() const { return mMode; }

    // The current message's level (clamped to 0 ... 5) and channel (null or "" for none).
    void SetLevel(int level);
    void SetChannel(const char* channel);
    int GetLevel() const;
    String GetChannel() const;
    // Level 0 and no channel for the next message: after a message, or when one is abandoned.
    void ResetMessage();

    // Output operations of values; their text is discarded (no line, no echo).
    virtual void WriteString(const String& text);
    virtual void WriteSymbol(Symbol symbol);

    // Feeds text to the current message; each '\n' closes a line.
    void WriteText(const char* text, size_t length);
    // One whole message: selects level and channel, feeds the text, then resets both.
    void WriteMessage(int level, const char* channel, const char* text);
    // As WriteMessage for a text of any bytes, closed with a '\n' when it has none: a NUL
    // in it shows as "\0", so it can neither cut the line short nor leave it open for
    // the next message to join.
    void WriteLine(int level, const char* channel, std::string_view text);
    // WriteLine at level 0 for an error (a script error, a failed load, a fatal fault): it
    // is echoed even while echo is off, so a run without the console still shows it.
    void WriteErrorLine(const char* channel, std::string_view text);

    // The stored lines, oldest first.
    size_t GetLineCount() const;
    Line GetLine(size_t index) const; // an empty line past the end
    void ClearLines();

    // Adds a callback (a function with its context); false for a null function or a pair
    // already added. Remove takes out that pair; false when absent.
    bool AddLineCallback(LineCallback callback, void* context);
    bool RemoveLineCallback(LineCallback callback, void* context);

    // Stored for scripts that set it; the console itself does not filter by it. Setting
    // it also resets the message's level and channel.
    void SetVerbosity(int verbosity);
    int GetVerbosity() const;

    void SetEcho(bool on);
    bool IsEchoOn() const;
    // Where echoed lines go; null restores standard error.
    void SetEchoSink(EchoSink sink, void* context);

private:
    struct Callback {
        LineCallback mpFunction;
        void* mpContext;
    };
    void CloseLineLocked();

    const int mMode;
    mutable CriticalSection mLock;
    int mLevel = 0;
    String mChannel;
    int mVerbosity = 0;
    String mPending;
    std::deque<Line> mLines;
    std::vector<Callback> mCallbacks;
    bool mEcho;
    bool mbErrorLine = false; // the line being written is an error line
    EchoSink mpEchoSink = nullptr;
    void* mpEchoContext = nullptr;
};
