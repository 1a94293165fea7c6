// Enumerations shared by the preconditioners and the backend matrices that
// compute for them.
#pragma once

namespace velquin
{
// Algorithms of the iterative ILU(0) factorization. Unsigned, so that a
// caller may pass a value outside the list through to the backend.
enum _itilu0_alg : unsigned int
{
    Default         = 0,
    AsyncInPlace    = 1,
    AsyncSplit      = 2,
    SyncSplit       = 3,
    SyncSplitFusion = 4
};

// The name under which the backend matrices take the algorithm.
typedef _itilu0_alg ItILU0Algorithm;

// Option flags of the iterative ILU(0) factorization, combined with bitwise or.
enum _itilu0_option : unsigned int
{
    Verbose              = 1,
    StoppingCriteria     = 2,
    ComputeNrmCorrection = 4,
    ComputeNrmResidual   = 8,
    ConvergenceHistory   = 16,
    COOFormat            = 32
};
} // namespace velquin
