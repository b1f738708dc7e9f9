#pragma once
class Low {
public:
    void Run();
    void Stop();
    static int sCount;
};
struct Step {
    int n = 0;
};
