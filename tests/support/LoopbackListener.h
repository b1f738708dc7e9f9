#pragma once
// The accepting side of the loopback test servers: a listener on 127.0.0.1 and an ephemeral
// port, served by one thread that hands each connection to answer (one at a time) and closes
// it. Destruction wakes and joins the thread before the listener closes, so a server holding
// this as its last member never answers into members already gone.
#include <functional>
#include <thread>

namespace test {

class LoopbackListener {
public:
    explicit LoopbackListener(std::function<void(int connection)> answer);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    int Port() const { return mPort; }
    // Readable once the listener is stopping: an answer that waits polls it too.
    int StopFd() const { return mWake[0]; }

private:
    void Serve();

    std::function<void(int)> mAnswer;
    int mListener = -1;
    int mPort = 0;
    int mWake[2] = {-1, -1};
    std::thread mThread;
};

} // namespace test
