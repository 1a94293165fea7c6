// The variable preconditioner's cycle through its sequence, and the texts the
// preconditioners print.
#include "unit_test_preconditioners.hpp"

// The variable preconditioner applies one solver of its sequence per call and goes on to the next
// at the following call, so the order of the apply calls in a test decides which reference is
// expected. That position is state which must outlast a move between backends. The sequence is set
// before the operator and Build. The printing tests capture standard output and compare the text
// before and after Build, when the number of stored factor entries joins it for some types.
TYPED_TEST_SUITE(preconditioners, preconditioners_types, TypedName);

namespace
{
template <typename T>
using JacobiOf = Jacobi<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using GSOf = GS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using VariableOf = VariablePreconditioner<LocalMatrix<T>, LocalVector<T>, T>;
} // namespace

TYPED_TEST(preconditioners, variable_preconditioner_cycles_through_its_sequence)
{
    using T          = typename TypeParam::value_type;
    const double tol = scaled_tol<T>(1e-14);
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    // The solvers are declared before p and so destroyed after it, which keeps the raw pointers
    // handed to p valid for its whole life.
    JacobiOf<T>   first;
    GSOf<T>       second;
    JacobiOf<T>   only;
    VariableOf<T> p;

    Solver<T>* sequence[] = {&first, &second};
    p.SetPreconditioner(2, sequence);
    // The first application uses entry 0, the next entry 1, and the third wraps round to entry 0.
    expect_near(build_and_apply(p, *A, r), jacobi(ref, r), tol);
    expect_near(apply(p, *A, r, 0), gauss_seidel(ref, r), tol);
    expect_near(apply(p, *A, r, 0), jacobi(ref, r), tol);

    // Three applications have been made, so entry 1 is next. A move that restarted the cycle would
    // give the Jacobi result here instead of Gauss-Seidel.
    move(this->other(), p, *A);
    expect_near(apply(p, *A, r, 0), gauss_seidel(ref, r), tol);
    expect_near(apply(p, *A, r, 0), jacobi(ref, r), tol);

    // After five applications entry 1 is next, an index the new sequence of one does not have, so
    // the cycle has to start again with the new sequence.
    p.Clear();
    Solver<T>* single[] = {&only};
    p.SetPreconditioner(1, single);
    // SetOperator is not repeated after Clear, so Build relies on the operator p had before.
    p.Build();
    expect_near(apply(p, *A, r, 0), jacobi(ref, r), tol);
    expect_near(apply(p, *A, r, 0), jacobi(ref, r), tol);
}

TYPED_TEST(preconditioners, variable_preconditioner_builds_again)
{
    using T          = typename TypeParam::value_type;
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);

    expect_in_child(
        [&] {
            const auto    A = this->make(ref);
            JacobiOf<T>   first;
            VariableOf<T> p;
            Solver<T>*    sequence[] = {&first};
            p.SetPreconditioner(1, sequence);
            p.SetOperator(*A);
            p.Build();
            // The second Build follows without Clear, with the sequence and operator still in
            // place. With a single entry, the expected result is Jacobi wherever the cycle stands.
            p.Build();
            expect_near(apply(p, *A, r, 0), jacobi(ref, r), scaled_tol<T>(1e-14));
        },
        60);
}

TYPED_TEST(preconditioners, variable_preconditioner_is_configured_after_a_clear_and_moves)
{
    using T          = typename TypeParam::value_type;
    const double tol = scaled_tol<T>(1e-14);
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   r   = rhs<T>(ref.n);
    const auto   A   = this->make(ref);

    JacobiOf<T>   first;
    GSOf<T>       second;
    VariableOf<T> p;

    // Clear and both moves run while p has neither a sequence nor an operator. They must leave it
    // ready for configuration, with the cycle still starting at entry 0.
    p.Clear();
    p.MoveToAccelerator();
    p.MoveToHost();

    Solver<T>* sequence[] = {&first, &second};
    p.SetPreconditioner(2, sequence);
    expect_near(build_and_apply(p, *A, r), jacobi(ref, r), tol);
    expect_near(apply(p, *A, r, 0), gauss_seidel(ref, r), tol);
}

namespace
{
template <typename P>
std::string printed(const P& p)
{
    // Googletest allows one stdout capture at a time, so each start needs its matching
    // GetCapturedStdout before printed can be called again.
    testing::internal::CaptureStdout();
    p.Print();
    return testing::internal::GetCapturedStdout();
}

// The text up to and including its lines-th newline, or all of it.
std::string head(const std::string& s, int lines)
{
    // end is the offset just past the last newline found. For "a\nb\nc" and two lines it goes 0,
    // 2, 4 and the result is "a\nb\n"; a third line finds no newline and returns the whole text.
    // Zero lines give an empty string.
    size_t end = 0;
    for(int i = 0; i < lines; ++i)
    {
        const size_t next = s.find('\n', end);
        if(next == std::string::npos)
        {
            return s;
        }
        end = next + 1;
    }
    return s.substr(0, end);
}
} // namespace

TYPED_TEST(preconditioners, print_describes_the_configuration)
{
    using T          = typename TypeParam::value_type;
    using M          = LocalMatrix<T>;
    using V          = LocalVector<T>;
    const Csr<T> ref = nonsymmetric<T>(10);
    const auto   A   = this->make(ref);

    Jacobi<M, V, T> jacobi_p;
    EXPECT_EQ(printed(jacobi_p), "Jacobi preconditioner\n");

    GS<M, V, T> gs_p;
    // Only the first line is compared, so whatever Print adds after it is left open.
    EXPECT_EQ(head(printed(gs_p), 1), "Gauss-Seidel (GS) preconditioner\n");

    SGS<M, V, T> sgs_p;
    EXPECT_EQ(head(printed(sgs_p), 1), "Symmetric Gauss-Seidel (SGS) preconditioner\n");

    ILU<M, V, T> ilu;
    ilu.Set(1, true);
    EXPECT_EQ(printed(ilu), "ILU(1) preconditioner\n");
    ilu.SetOperator(*A);
    ilu.Build();
    // Once built, a second line gives the entry count, which must equal that of a separately
    // computed factorization with fill level 1.
    EXPECT_EQ(head(printed(ilu), 2),
              "ILU(1) preconditioner\nILU nnz = " + std::to_string(ilu_levels(ref, 1).nnz())
                  + "\n");

    ItILU0<M, V, T> itilu0;
    EXPECT_EQ(printed(itilu0), "ItILU0(AsyncInPlace,10,0.01) preconditioner\n");
    // Setting the algorithm that is already the default must leave the text unchanged.
    itilu0.SetAlgorithm(velquin::AsyncInPlace);
    EXPECT_EQ(printed(itilu0), "ItILU0(AsyncInPlace,10,0.01) preconditioner\n");
    itilu0.SetAlgorithm(velquin::AsyncSplit);
    EXPECT_EQ(printed(itilu0), "ItILU0(AsyncSplit,10,0.01) preconditioner\n");
    itilu0.SetAlgorithm(velquin::SyncSplitFusion);
    // Names of set options appear between the algorithm and the iteration limit, in an order fixed
    // by Print, since combining flags with | keeps no order.
    itilu0.SetOptions(velquin::Verbose | velquin::StoppingCriteria | velquin::ComputeNrmCorrection
                      | velquin::ComputeNrmResidual | velquin::COOFormat);
    itilu0.SetMaxIter(20);
    itilu0.SetTolerance(0.5);
    EXPECT_EQ(printed(itilu0),
              "ItILU0(SyncSplitFusion,Verbose,StoppingCriteria,ComputeNrmCorrection,"
              "ComputeNrmResidual,COOFormat,20,0.5) preconditioner\n");
    itilu0.SetAlgorithm(velquin::SyncSplit);
    // Clearing the options removes their names, while the limit 20 and tolerance 0.5 set earlier
    // stay. The count equals ref.nnz(), as the factors keep the pattern of the matrix.
    itilu0.SetOptions(0);
    itilu0.SetOperator(*A);
    itilu0.Build();
    EXPECT_EQ(head(printed(itilu0), 2),
              "ItILU0(SyncSplit,20,0.5) preconditioner\nItILU0 nnz = "
                  + std::to_string(ref.nnz()) + "\n");

    ILUT<M, V, T> ilut;
    ilut.Set(0.25, 3);
    EXPECT_EQ(printed(ilut), "ILUT(0.25,3) preconditioner\n");
    ilut.SetOperator(*A);
    ilut.Build();
    EXPECT_EQ(head(printed(ilut), 1), "ILUT(0.25,3) preconditioner\n");
    // The first line has 27 characters and a newline, so the second starts at offset 28, and its
    // label is 11 long. The count after it is not compared. Output shorter than 28 characters
    // would make substr throw.
    EXPECT_EQ(head(printed(ilut), 2).substr(28, 11), "ILUT nnz = ");

    IC<M, V, T> ic;
    EXPECT_EQ(printed(ic), "IC preconditioner\n");
    const Csr<T> spd_ref = spd<T>(10);
    const auto   S       = this->make(spd_ref);
    ic.SetOperator(*S);
    ic.Build();
    // Only one triangle with the diagonal is stored. A symmetric tridiagonal matrix of size 10 has
    // 28 entries, which gives (28 + 10) / 2 = 19, that is 10 on the diagonal and 9 beside it.
    EXPECT_EQ(head(printed(ic), 2),
              "IC preconditioner\nIC nnz = " + std::to_string((spd_ref.nnz() + spd_ref.n) / 2)
                  + "\n");

    Jacobi<M, V, T>                 first;
    VariablePreconditioner<M, V, T> variable;
    EXPECT_EQ(printed(variable), "VariablePreconditioner preconditioner\n");
    Solver<T>* sequence[] = {&first};
    variable.SetPreconditioner(1, sequence);
    variable.SetOperator(*A);
    variable.Build();
    // With a sequence set, the heading changes to one with the count, followed by the text that
    // the contained solver prints for itself.
    EXPECT_EQ(printed(variable),
              "VariablePreconditioner with 1 preconditioners:\nJacobi preconditioner\n");
}
