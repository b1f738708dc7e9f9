#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SingleInstance.h"
#include "support/ScratchFolder.h"

using namespace plat;

namespace {
class SingleInstanceTest : public test::ScratchFolder {
protected:
    // Runs Acquire in a child process; its exit code says whether the lock was had.
    bool ChildCanAcquire(const std::string& name) {
        pid_t child = ::fork();
        if (child == 0) {
            SingleInstanceLock lock;
            _exit(lock.Acquire(name) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};
}  // namespace

TEST_F(SingleInstanceTest, SecondHolderRefusedUntilFirstEnds) {
    // A first instance that holds the lock until told to end.
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::close(go[1]);
        SingleInstanceLock lock;
        char c = lock.Acquire("GameEngine") ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);  // hold until the parent writes or closes
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_TRUE(std::filesystem::exists(Path("runtime/GameEngine.lock")));

    EXPECT_FALSE(ChildCanAcquire("GameEngine"));
    SingleInstanceLock mine;
    EXPECT_FALSE(mine.Acquire("GameEngine"));
    EXPECT_FALSE(mine.IsHeld());
    EXPECT_TRUE(ChildCanAcquire("OtherGame"));  // another program's name is free

    // The first instance ends without releasing anything: the lock goes with it.
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(mine.Acquire("GameEngine"));
    EXPECT_TRUE(mine.IsHeld());
    EXPECT_TRUE(mine.Acquire("GameEngine"));  // holding already
    EXPECT_FALSE(ChildCanAcquire("GameEngine"));
    mine.Release();
    EXPECT_TRUE(ChildCanAcquire("GameEngine"));
    ::close(go[0]);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(SingleInstanceTest, FolderChoiceAndBadNames) {
    SingleInstanceLock a;
    EXPECT_TRUE(a.Acquire("Game", Path("home")));
    EXPECT_EQ(a.GetPath(), Path("home/Game.lock"));
    ::unsetenv("XDG_RUNTIME_DIR");
    SingleInstanceLock b;
    EXPECT_TRUE(b.Acquire("Game"));
    EXPECT_EQ(b.GetPath(), Path("tmp/Game.lock"));
    for (const char* bad : {"", ".", "..", "../Game", "a/b"}) {
        SingleInstanceLock c;
        EXPECT_FALSE(c.Acquire(bad)) << bad;
    }
    SingleInstanceLock d;
    EXPECT_FALSE(d.Acquire("Game", Path("missing")));
}

// Only a lock another holder has means another copy runs; a lock file that is there but
// cannot be used is a different answer, so the program can report it and run.
TEST_F(SingleInstanceTest, TellsAHeldLockFromAnUnusableOne) {
    SingleInstanceLock first;
    EXPECT_EQ(first.TryAcquire("Held"), SingleInstanceLock::kAcquired);
    SingleInstanceLock second;
    EXPECT_EQ(second.TryAcquire("Held"), SingleInstanceLock::kHeldElsewhere);
    EXPECT_FALSE(second.IsHeld());

    std::filesystem::create_directory(Path("runtime/Folder.lock")); // not a file
    std::filesystem::create_symlink(Path("home/elsewhere"), Path("runtime/Linked.lock"));
    for (const char* name : {"Folder", "Linked"}) {
        SingleInstanceLock lock;
        EXPECT_EQ(lock.TryAcquire(name), SingleInstanceLock::kUnavailable) << name;
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_FALSE(lock.GetPath().empty());
    }
    SingleInstanceLock badName;
    EXPECT_EQ(badName.TryAcquire("a/b"), SingleInstanceLock::kUnavailable);
    SingleInstanceLock noFolder;
    EXPECT_EQ(noFolder.TryAcquire("Game", Path("missing")), SingleInstanceLock::kUnavailable);
}
