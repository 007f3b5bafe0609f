// The locks that keep two programs, or a program and a crash's leftovers, apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "app/Folders.h"
#include "app/InstanceLock.h"
#include "platform/OutputFile.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

// A second start whose runtime folder differs (a network home, a session without one) shares
// the cache folder, and with it the recording journal: it must see the first start's lock.
TEST(InstanceLock, SharedByStartsWithDifferentRuntimeFolders) {
    const std::string ownRuntime = getenv("XDG_RUNTIME_DIR");
    SingleInstanceLock first(InstanceLockPath());
    ASSERT_TRUE(first.acquired());
    const std::string otherRuntime = TestDir() + "/other-runtime";
    fs::create_directories(otherRuntime);
    // nullptr: a session without XDG_RUNTIME_DIR.
    for (const char* runtime : {ownRuntime.c_str(), otherRuntime.c_str(), static_cast<const char*>(nullptr)}) {
        const std::string shown = runtime ? runtime : "(unset)";
        if (runtime)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(InstanceLockPath(), GetCacheDir() + "/Quillcast.lock") << shown;
        SingleInstanceLock second(InstanceLockPath());
        EXPECT_FALSE(second.acquired()) << shown;
        EXPECT_TRUE(second.heldElsewhere()) << shown;
    }
    setenv("XDG_RUNTIME_DIR", ownRuntime.c_str(), 1);
}

// Only another holder refuses a start; a lock file that cannot be made is no second program.
TEST(InstanceLock, OnlyAnotherHolderCountsAsASecondInstance) {
    const std::string path = TestDir() + "/Quillcast.lock";
    {
        SingleInstanceLock alone(path);
        EXPECT_TRUE(alone.acquired());
        EXPECT_FALSE(alone.heldElsewhere());
        SingleInstanceLock second(path);
        EXPECT_FALSE(second.acquired());
        EXPECT_TRUE(second.heldElsewhere());
    }
    SingleInstanceLock unmade(TestDir() + "/no such folder/Quillcast.lock");
    EXPECT_FALSE(unmade.acquired());
    EXPECT_FALSE(unmade.heldElsewhere());
}

// A file being written carries its writer's lock until it is closed, whatever the name it
// is given meanwhile; nothing else looks held.
TEST(OutputFileLock, HeldExactlyWhileItsWriterHasItOpen) {
    const std::string path = TestDir() + "/written.mp4";
    const std::string moved = TestDir() + "/moved.mp4";
    const std::string pipe = TestDir() + "/pipe.mp4";
    {
        OutputFile file;
        ASSERT_EQ(file.create(path), 0);
        const uint8_t bytes[] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
        ASSERT_EQ(file.write(bytes, sizeof bytes), 0);
        EXPECT_TRUE(OutputFileIsHeld(path));
        ASSERT_EQ(RenameOutputFile(path, moved), 0);
        EXPECT_TRUE(OutputFileIsHeld(moved));
        ASSERT_EQ(file.close(), 0);
        EXPECT_FALSE(OutputFileIsHeld(moved));
    }
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A pipe without a writer must not stall the test.
    for (const std::string& other : {moved, pipe, TestDir() + "/missing.mp4", TestDir()})
        EXPECT_FALSE(OutputFileIsHeld(other)) << other;
}
