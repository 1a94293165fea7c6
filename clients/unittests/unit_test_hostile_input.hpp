// Tables of hostile calls: each must end the program with a failed
// precondition whose text the report shows, on every available backend.
#pragma once

#include "unit_test_common.hpp"

#include <csignal>
#include <functional>

namespace velquin_unit
{
struct HostileCall
{
    const char* what;
    // the part of the failed precondition's text the report must show
    const char* expected;
    std::function<void(Backend)> call;
};

template <size_t N> void expect_each_hostile_call_fails(const HostileCall (&calls)[N])
{
    for(Backend b : {Backend::Host, Backend::Accelerator})
    {
        if(!available(b))
        {
            continue;
        }
        for(const HostileCall& c : calls)
        {
            EXPECT_EXIT(
                {
                    death_test_watchdog();
                    std::signal(SIGABRT, exit_on_abort);
                    c.call(b);
                },
                testing::ExitedWithCode(1), c.expected)
                << c.what << " on " << backend_name(b);
        }
    }
}
} // namespace velquin_unit
