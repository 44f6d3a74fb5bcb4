// Back-off with full jitter: each wait lies between zero and a ceiling that
// doubles up to its limit, and waits drawn side by side differ.
#include "device/retry_backoff.h"

#include <gtest/gtest.h>

#include <set>

TEST(RetryBackoff, FullJitterUnderADoublingCeilingCappedAt30s)
{
    RetryBackoff backoff(1, 30);
    const double ceilings[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (const double ceiling : ceilings) {
        EXPECT_EQ(backoff.ceiling(), ceiling);
        const double wait = backoff.next();
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, ceiling);
    }
    backoff.reset();
    EXPECT_EQ(backoff.ceiling(), 1);
}

// Ten sessions that lost one broker together do not all come back in one instant.
TEST(RetryBackoff, SessionsSideBySideSpreadOut)
{
    std::set<double> firstWaits;
    for (int i = 0; i < 10; ++i) {
        RetryBackoff backoff(1, 30);
        for (int step = 0; step < 5; ++step)
            backoff.next();
        firstWaits.insert(backoff.next());
    }
    EXPECT_EQ(firstWaits.size(), 10u);
}
