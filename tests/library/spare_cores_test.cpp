#include "library/spare_cores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using quarnel::spare_cores::Aside;
using quarnel::spare_cores::usable;

// Each piece runs once, after the one before it has ended, and all have ended once the Aside
// has: no two ever touch what they share at once.
TEST(Aside, runsEachPieceOnceInTurn_allDoneWhenItEnds) {
    std::vector<int> ran;
    {
        Aside aside;
        for (int i = 0; i < 20; ++i) {
            aside.run([&ran, i] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ran.push_back(i);
            });
        }
    }
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(ran, expected);
}

// Off this thread where the process may use two cores; right here, before run() returns, where
// it may use one (the test's one-core run).
TEST(Aside, runsElsewhereOnlyWhereTwoCoresMayBeUsed) {
    std::thread::id where;
    bool doneOnReturn = false;
    {
        Aside aside;
        bool done = false;
        aside.run([&] {
            where = std::this_thread::get_id();
            done = true;
        });
        if (usable() < 2) doneOnReturn = done;
    }
    EXPECT_EQ(where != std::this_thread::get_id(), usable() >= 2);
    EXPECT_TRUE(usable() >= 2 || doneOnReturn);
}

}  // namespace
