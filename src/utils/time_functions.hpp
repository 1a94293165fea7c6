#pragma once

namespace velquin
{
// Wall clock in microseconds, after pending accelerator work has finished.
double velquin_time();
} // namespace velquin
