#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace test {

LoopbackListener::LoopbackListener(std::function<void(int connection)> answer) : mAnswer(std::move(answer)) {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(mListener, 16);
    socklen_t length = sizeof address;
    ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    if (::pipe(mWake) != 0)
        std::abort();
    mThread = std::thread([this] { Serve(); });
}

LoopbackListener::~LoopbackListener() {
    char byte = 0;
    (void)!::write(mWake[1], &byte, 1);
    mThread.join();
    ::close(mListener);
    ::close(mWake[0]);
    ::close(mWake[1]);
}

void LoopbackListener::Serve() {
    // A client that leaves early (one refusing the certificate) must cost the answer's write
    // an error, not the test program a SIGPIPE: TLS writes go through plain write().
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        pollfd fds[2] = {{mListener, POLLIN, 0}, {mWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        int connection = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        mAnswer(connection);
        ::close(connection);
    }
}

} // namespace test
