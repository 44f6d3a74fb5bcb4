/*
 * Draws random waits under a growing, capped ceiling.
 */
#include "device/retry_backoff.h"

#include <algorithm>

RetryBackoff::RetryBackoff(double first, double longest)
    : first_(first), longest_(longest), ceiling_(first), random_(std::random_device{}())
{
}

double RetryBackoff::next()
{
    const double wait = std::uniform_real_distribution<double>(0, ceiling_)(random_);
    // With the defaults the ceilings run 1, 2, 4, 8, 16, 30.
    ceiling_ = std::min(ceiling_ * 2, longest_);
    return wait;
}
