// Run-time options of the sanitizers, independent of the environment: a
// refused allocation returns null so that the library can report it.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
