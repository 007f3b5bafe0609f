#include "net/LatestFileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A slow disk: contents pile up while a write runs. Only the newest of them is written
// next, never an older one after a newer, and flush returns once the last is written.
TEST(LatestFileWriter, WritesTheNewestInOrderAndFlushWaitsForIt) {
    std::mutex mutex;
    std::vector<int> written;
    {
        LatestFileWriter writer([&](const std::string& text) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            std::lock_guard lock(mutex);
            written.push_back(std::stoi(text));
        });
        for (int i = 1; i <= 200; ++i) writer.post(std::to_string(i));
        writer.flush();
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written.back(), 200);
            EXPECT_LT(written.size(), 200u) << "piled-up contents were all written";
            for (size_t i = 1; i < written.size(); ++i) EXPECT_LT(written[i - 1], written[i]);
        }
        writer.post("201");
    }  // the destructor writes what is pending
    EXPECT_EQ(written.back(), 201);
}
