// Entry of velquin_unit_test: starts the platform once for the whole run.
#include "unit_test_common.hpp"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace
{
class VelquinEnvironment : public testing::Environment
{
public:
    explicit VelquinEnvironment(int device)
        : device_(device)
    {
    }

    void SetUp() override
    {
        // The device is stored first because a start with rank -1 selects none itself and uses the
        // stored one.
        velquin::set_device_velquin(device_);
        velquin::init_velquin(-1, 1);
    }

    void TearDown() override
    {
        velquin::stop_velquin();
    }

private:
    int device_;
};

// Puts standard output back into its default format before every test.
class DefaultCoutFormat : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
        std::cout.precision(6);
        std::cout.fill(' ');
    }
};
} // namespace

int main(int argc, char** argv)
{
    // GoogleTest removes its own flags from argv here, so the loop below sees what remains. The
    // threadsafe style starts the program anew for each death test instead of continuing in a
    // plain fork, which matters once the process has threads.
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    int64_t device = 0;
    for(int i = 1; i < argc; ++i)
    {
        if(std::strcmp(argv[i], "--device") == 0 && i + 1 < argc)
        {
            // The last --device wins, and text without leading digits gives device 0.
            device = std::strtol(argv[i + 1], nullptr, 10);
        }
    }

    // GoogleTest takes ownership of both objects and deletes them.
    testing::AddGlobalTestEnvironment(new VelquinEnvironment(static_cast<int>(device)));
    testing::UnitTest::GetInstance()->listeners().Append(new DefaultCoutFormat);

    return testing::UnitTest::GetInstance()->Run();
}
