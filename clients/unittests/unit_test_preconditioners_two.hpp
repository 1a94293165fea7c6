// References of the composite preconditioner tests: Schwarz layouts and
// dense Schwarz applications, the library's verified coloring and the
// relaxation sweeps in a color ordering, the saddle-point matrix.
#pragma once

#include "unit_test_preconditioners.hpp"

#include "solvers/direct/inversion.hpp"
#include "solvers/direct/lu.hpp"
#include "solvers/preconditioners/preconditioner_as.hpp"
#include "solvers/preconditioners/preconditioner_blockprecond.hpp"
#include "solvers/preconditioners/preconditioner_multicolored_gs.hpp"
#include "solvers/preconditioners/preconditioner_multicolored_ilu.hpp"
#include "solvers/preconditioners/preconditioner_multielimination.hpp"
#include "solvers/preconditioners/preconditioner_saddlepoint.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using velquin::AS;
using velquin::BlockPreconditioner;
using velquin::DiagJacobiSaddlePointPrecond;
using velquin::Inversion;
using velquin::LU;
using velquin::MultiColoredGS;
using velquin::MultiColoredILU;
using velquin::MultiColoredSGS;
using velquin::MultiElimination;
using velquin::RAS;

template <typename T> using TAS = AS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TRAS = RAS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TMCSGS = MultiColoredSGS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TMCGS = MultiColoredGS<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TMCILU = MultiColoredILU<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TME = MultiElimination<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T>
using TSaddle = DiagJacobiSaddlePointPrecond<LocalMatrix<T>, LocalVector<T>, T>;
template <typename T> using TBlock = BlockPreconditioner<LocalMatrix<T>, LocalVector<T>, T>;

// ---------------------------------------------------------------------------
// Schwarz references

struct SchwarzBlock
{
    int pos;   // first row, overlap included
    int size;  // rows, overlap included
    int owned; // offset of the first owned row inside the block
};

// Splits n rows into nb blocks of n / nb rows, the last one also taking the remainder, and widens
// each by overlap on both sides within the matrix. For n = 13, nb = 4 and overlap = 2 the blocks
// {pos, size, owned} are {0, 5, 0}, {1, 7, 2}, {4, 7, 2} and {7, 6, 2}. nb must be at least 1.
inline std::vector<SchwarzBlock> schwarz_blocks(int n, int nb, int overlap)
{
    std::vector<SchwarzBlock> blocks;
    const int size = n / nb;
    for(int i = 0; i < nb; ++i)
    {
        const int s = i * size;
        const int begin = std::max(s - overlap, 0);
        const int end = (i == nb - 1) ? n : std::min(s + size + overlap, n);
        // The owned offset equals s - begin. It is smaller than the overlap when the block was cut
        // off at row 0: with s = 3 and overlap = 4 the block begins at 0 and its owned rows start
        // at 3.
        blocks.push_back(SchwarzBlock{begin, end - begin, std::min(s, overlap)});
    }
    return blocks;
}

// Copies the square diagonal block that starts at row and column pos out of a row-major n x n
// matrix; pos + size must not exceed n. With n = 12 and pos = 4, entry (0, 1) of the block is
// D[53].
template <typename T> std::vector<T> submatrix(const std::vector<T>& D, int n, int pos, int size)
{
    std::vector<T> S(static_cast<size_t>(size) * size);
    for(int i = 0; i < size; ++i)
    {
        for(int j = 0; j < size; ++j)
        {
            S[i * size + j] = D[(pos + i) * n + pos + j];
        }
    }
    return S;
}

// The exact solve of each block of the layout, in block order.
template <typename T>
std::vector<std::vector<T>>
block_solutions(const Csr<T>& A, const std::vector<SchwarzBlock>& blocks, const std::vector<T>& r)
{
    const std::vector<T> D = dense(A);
    std::vector<std::vector<T>> z;
    for(const SchwarzBlock& b : blocks)
    {
        std::vector<T> rb(r.begin() + b.pos, r.begin() + b.pos + b.size);
        // Each block is solved with its overlap included, so rows shared by neighbours get one
        // value per block; the callers decide how to combine them.
        z.push_back(dense_solve(submatrix(D, A.n, b.pos, b.size), b.size, rb));
    }
    return z;
}

// Sums the block solutions and divides each row by the number of blocks that contain it. For 12
// rows, two blocks and overlap 1 the blocks are rows 0-6 and 5-11, so rows 5 and 6 are averaged
// over two values.
template <typename T>
std::vector<T> additive_schwarz(const Csr<T>& A, int nb, int overlap, const std::vector<T>& r)
{
    const auto blocks = schwarz_blocks(A.n, nb, overlap);
    const auto z = block_solutions(A, blocks, r);
    std::vector<T> x(A.n, T(0));
    std::vector<int> count(A.n, 0);
    for(size_t b = 0; b < blocks.size(); ++b)
    {
        for(int k = 0; k < blocks[b].size; ++k)
        {
            x[blocks[b].pos + k] += z[b][k];
            ++count[blocks[b].pos + k];
        }
    }
    for(int k = 0; k < A.n; ++k)
    {
        // The count is at least one, because the blocks cover the rows from 0 to n - 1 even
        // without overlap.
        x[k] = x[k] / T(count[k]);
    }
    return x;
}

// Solves the same overlapping blocks but takes each row from its owner alone, so nothing is
// weighted. With 12 rows, two blocks and overlap 1, block 0 supplies rows 0-5 and block 1 rows
// 6-11.
template <typename T>
std::vector<T> restricted_additive_schwarz(const Csr<T>& A, int nb, int overlap,
                                           const std::vector<T>& r)
{
    const auto blocks = schwarz_blocks(A.n, nb, overlap);
    const auto z = block_solutions(A, blocks, r);
    std::vector<T> x(A.n, T(0));
    for(size_t i = 0; i < blocks.size(); ++i)
    {
        const SchwarzBlock& b = blocks[i];
        // A block owns the rows up to the first owned row of the next block, and the last block
        // those up to the end. The owned ranges therefore meet without gaps or repeats.
        const int owned_end =
            (i + 1 == blocks.size()) ? A.n : blocks[i + 1].pos + blocks[i + 1].owned;
        for(int k = b.pos + b.owned; k < owned_end; ++k)
        {
            x[k] = z[i][k - b.pos];
        }
    }
    return x;
}

// One silent library direct solver per block and the pointer array Set takes.
template <typename T, template <class, class, typename> class Exact = LU> struct ExactSolvers
{
    explicit ExactSolvers(int count)
    {
        for(int i = 0; i < count; ++i)
        {
            // The unique_ptr owns the solver and pointers holds a plain copy of its address, which
            // stays valid when the vector of owners grows.
            solvers.emplace_back(new Exact<LocalMatrix<T>, LocalVector<T>, T>);
            solvers.back()->Verbose(0);
            pointers.push_back(solvers.back().get());
        }
    }

    // The array and the solvers belong to this object, so it has to outlive the preconditioner
    // that was given them. The tests declare it first, which destroys it last.
    Solver<T>** get() { return pointers.data(); }

    std::vector<std::unique_ptr<Exact<LocalMatrix<T>, LocalVector<T>, T>>> solvers;
    std::vector<Solver<T>*> pointers;
};

// ---------------------------------------------------------------------------
// Multicoloring and relaxation references

struct Coloring
{
    // Number of rows of each color. Color k takes the sizes[k] positions that follow those of the
    // colors before it.
    std::vector<int> sizes;
    std::vector<int> perm; // perm[i]: the position of row i in the color ordering
};

// Sorts a copy and compares it with 0 .. n - 1, which catches duplicates as well as values out of
// range: {0, 2, 2} fails at index 1. The size is checked first so that the loop stays within the
// vector.
inline bool is_permutation_of_rows(const std::vector<int>& perm, int n)
{
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    if(static_cast<int>(sorted.size()) != n)
    {
        return false;
    }
    for(int i = 0; i < n; ++i)
    {
        if(sorted[i] != i)
        {
            return false;
        }
    }
    return true;
}

// The library's coloring of structure, checked to be a proper coloring of
// the pattern and of its transpose.
template <typename T> Coloring multicoloring(Backend b, const Csr<T>& structure)
{
    auto S = make_local_matrix<T>(b, structure, Format{CSR, 1});

    LocalVector<int> perm;
    // The permutation is placed on the backend of the matrix before MultiColoring fills it.
    perm.CloneBackend(*S);
    int num_colors = 0;
    int* size_colors = nullptr;
    S->MultiColoring(num_colors, &size_colors, &perm);

    Coloring c;
    // The sizes are copied out before free_host releases the array that MultiColoring handed back.
    c.sizes.assign(size_colors, size_colors + num_colors);
    c.perm = values_of(perm);
    velquin::free_host(&size_colors);

    const int n = structure.n;
    int sum = 0;
    for(int s : c.sizes)
    {
        sum += s;
    }
    EXPECT_EQ(sum, n);
    const bool permutation = is_permutation_of_rows(c.perm, n);
    EXPECT_TRUE(permutation) << "the coloring is not a permutation";
    // A failed sum or permutation would index out of range below.
    if(sum != n || !permutation)
    {
        // The coloring goes back unverified, with the failures already recorded; permuted_solve
        // answers a perm that is not a permutation with NaN.
        return c;
    }

    // Expands the sizes to one color per position: sizes {5, 4, 3} give color 0 to positions 0-4,
    // color 1 to 5-8 and color 2 to 9-11.
    std::vector<int> color_of_position(n);
    int offset = 0;
    for(int k = 0; k < num_colors; ++k)
    {
        for(int p = offset; p < offset + c.sizes[k]; ++p)
        {
            color_of_position[p] = k;
        }
        offset += c.sizes[k];
    }
    for(int i = 0; i < n; ++i)
    {
        for(int k = structure.row_offset[i]; k < structure.row_offset[i + 1]; ++k)
        {
            const int j = structure.col[k];
            // The comparison is symmetric in i and j, so an entry stored in one direction only
            // also covers the transposed coupling. Diagonal entries are exempt.
            EXPECT_TRUE(i == j || color_of_position[c.perm[i]] != color_of_position[c.perm[j]])
                << "rows " << i << " and " << j << " are coupled and share a color";
        }
    }
    return c;
}

// solve applied in the ordering perm, mapped back; NaN when perm is not a
// permutation of the rows.
template <typename T, typename Solve>
std::vector<T> permuted_solve(const Csr<T>& A, const std::vector<int>& perm,
                              const std::vector<T>& r, const Solve& solve)
{
    const int n = static_cast<int>(r.size());
    if(!is_permutation_of_rows(perm, n))
    {
        ADD_FAILURE() << "permuted_solve: not a permutation";
        return std::vector<T>(n, std::numeric_limits<T>::quiet_NaN());
    }
    std::vector<T> b(n);
    for(int i = 0; i < n; ++i)
    {
        // Scatters r into the color ordering: perm {2, 0, 1} turns {10, 20, 30} into {20, 30, 10}.
        // The loop after the solve reads through the same index, x[i] = z[perm[i]], which undoes
        // it.
        b[perm[i]] = r[i];
    }
    const std::vector<T> z = solve(permuted(A, perm), b);
    std::vector<T> x(n);
    for(int i = 0; i < n; ++i)
    {
        x[i] = z[perm[i]];
    }
    return x;
}

// (D + U)^-1 r
template <typename T> std::vector<T> backward_gauss_seidel(const Csr<T>& A, const std::vector<T>& r)
{
    return upper_solve(dense(A), A.n, r, false);
}

// omega (2 - omega) (D + omega U)^-1 D (D + omega L)^-1 r
template <typename T> std::vector<T> ssor(const Csr<T>& A, T omega, const std::vector<T>& r)
{
    const int n = A.n;
    std::vector<T> R = dense(A);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(i != j)
            {
                // Scaling the off-diagonal entries alone gives D + omega (L + U), so one dense
                // matrix serves both triangular solves and still supplies the unscaled D.
                R[i * n + j] *= omega;
            }
        }
    }
    std::vector<T> z =
        upper_solve(R, n, pointwise(diagonal(R, n), lower_solve(R, n, r, false)), false);
    for(T& v : z)
    {
        // For omega = 1.5 the factor is 1.5 * 0.5 = 0.75. For omega = 1 it is 1, and the result is
        // plain symmetric Gauss-Seidel.
        v *= omega * (T(2) - omega);
    }
    return z;
}

// (D / omega + U)^-1 r
template <typename T> std::vector<T> backward_sor(const Csr<T>& A, T omega, const std::vector<T>& r)
{
    const int n = A.n;
    std::vector<T> R = dense(A);
    for(int i = 0; i < n; ++i)
    {
        // Dividing the diagonal by omega already contains the relaxation, since (D / omega + U)^-1
        // equals omega (D + omega U)^-1; no scaling follows the solve.
        R[i * n + i] /= omega;
    }
    return upper_solve(R, n, r, false);
}

// The n x n matrix with 1 wherever pattern is set.
template <typename T> Csr<T> pattern_matrix(const std::vector<bool>& pattern, int n)
{
    Csr<T> P(n, n);
    for(int i = 0; i < n; ++i)
    {
        for(int j = 0; j < n; ++j)
        {
            if(pattern[i * n + j])
            {
                // The ones only mark positions. Columns are added in ascending order, and end_row
                // also closes a row without entries.
                P.add(j, T(1));
            }
        }
        P.end_row();
    }
    return P;
}

// Gives the sweep the form permuted_solve calls: a matrix in its color ordering and a right-hand
// side, with nothing else to pass.
template <typename T> std::vector<T> sgs_solve(const Csr<T>& A, const std::vector<T>& r)
{
    return symmetric_gauss_seidel(A, r);
}

// ILU(1) by levels of fill, the factor expected after Set(1). P has to be permuted already,
// because the fill depends on the row order.
template <typename T> std::vector<T> ilu1_solve(const Csr<T>& P, const std::vector<T>& b)
{
    return lu_solve(ilu_levels(P, 1), b);
}

// Tolerances of the multicolored comparisons.
template <typename T> double sgs_tol()
{
    return scaled_tol<T>(1e-14);
}

template <typename T> double ssor_tol()
{
    return scaled_tol<T>(1e-13);
}

template <typename T> double ilu_tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}
} // namespace
