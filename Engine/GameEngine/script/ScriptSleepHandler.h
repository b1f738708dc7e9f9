#pragma once
// The interface a long-running engine operation offers to a script thread that sleeps on
// it. The script manager polls it once per frame on the main thread; once done, the
// values it pushes are what the thread's waiting call returns. A thread owns its handler;
// a handler whose thread stops waiting is abandoned and polled until done, then deleted.
struct lua_State;

class ScriptSleepHandler {
public:
    virtual ~ScriptSleepHandler() = default;
    // Advances the operation; sets mbDone when it has finished.
    virtual void Poll() = 0;
    // Nobody waits any more; the operation finishes on its own.
    virtual void Abandon() {}
    // Pushes the values the thread receives when it resumes.
    virtual void PushResults(lua_State* L) = 0;

    bool mbDone = false;
};
