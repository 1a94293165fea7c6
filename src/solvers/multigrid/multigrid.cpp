/*
 * Takes a multigrid hierarchy from the caller and readies it for the base class, which runs the
 * cycles. The operator array is kept by pointer, while restriction and prolongation pointers go
 * into arrays owned here, sized by the level count. That count must therefore be set before those
 * two setters run, and Build checks it again before handing over.
 */
#include "solvers/multigrid/multigrid.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
namespace
{
// A fresh copy of the first n pointers of src, replacing (and freeing) dst.
template <typename P>
void copy_pointers(P**& dst, P* const* src, int n)
{
    // Copies pointers, not operators, so the matrices stay the caller's. src must not be dst
    // itself, because dst is freed before src is read.
    delete[] dst;
    dst = new P*[n];
    for(int i = 0; i < n; ++i)
    {
        dst[i] = src[i];
    }
}
} // namespace

template <class OperatorType, class VectorType, typename ValueType>
MultiGrid<OperatorType, VectorType, ValueType>::MultiGrid()
    : restrict_copied_(0)
    , prolong_copied_(0)
{
    log_debug(this, "MultiGrid::MultiGrid()", "default constructor");

    this->scaling_ = true;
}

template <class OperatorType, class VectorType, typename ValueType>
MultiGrid<OperatorType, VectorType, ValueType>::~MultiGrid()
{
    log_debug(this, "MultiGrid::~MultiGrid()", "destructor");

    // The cycle data go before the copies they point through.
    this->Clear();

    // Frees only the pointer arrays, not the operators they name. The base destructor runs next
    // and finds NULL instead of freed arrays.
    delete[] this->restrict_op_level_;
    delete[] this->prolong_op_level_;
    this->restrict_op_level_ = NULL;
    this->prolong_op_level_  = NULL;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiGrid<OperatorType, VectorType, ValueType>::SetOperatorHierarchy(OperatorType** op)
{
    log_debug(this, "MultiGrid::SetOperatorHierarchy()", (const void*)op);

    velquin_assert(this->build_ == false);
    velquin_assert(op != NULL);

    this->op_level_ = op;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiGrid<OperatorType, VectorType, ValueType>::SetRestrictOperator(OperatorType** op)
{
    log_debug(this, "MultiGrid::SetRestrictOperator()", (const void*)op);

    velquin_assert(this->build_ == false);
    velquin_assert(op != NULL);
    velquin_assert(this->levels_ > 0);

    // With 4 levels there are 3 transfers, one between each pair of neighbouring levels, so 3
    // entries are read from op. One level gives an empty but non-NULL array.
    copy_pointers(this->restrict_op_level_, op, this->levels_ - 1);
    this->restrict_copied_ = this->levels_ - 1;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiGrid<OperatorType, VectorType, ValueType>::SetProlongOperator(OperatorType** op)
{
    log_debug(this, "MultiGrid::SetProlongOperator()", (const void*)op);

    velquin_assert(this->build_ == false);
    velquin_assert(op != NULL);
    velquin_assert(this->levels_ > 0);

    copy_pointers(this->prolong_op_level_, op, this->levels_ - 1);
    this->prolong_copied_ = this->levels_ - 1;
}

template <class OperatorType, class VectorType, typename ValueType>
void MultiGrid<OperatorType, VectorType, ValueType>::Build()
{
    log_debug(this, "MultiGrid::Build()", this->build_);

    // A later InitLevels to more levels would make the cycle read past the copies.
    if(this->restrict_op_level_ != NULL)
    {
        // Fewer levels are refused too: 3 pointers copied for 4 levels match neither 5 levels nor
        // 3.
        velquin_assert(this->restrict_copied_ == this->levels_ - 1);
    }
    if(this->prolong_op_level_ != NULL)
    {
        velquin_assert(this->prolong_copied_ == this->levels_ - 1);
    }

    BaseMultiGrid<OperatorType, VectorType, ValueType>::Build();
}

#define VELQUIN_SOLVER_CLASS MultiGrid
VELQUIN_INSTANTIATE_MATRIX_PAIRS
VELQUIN_INSTANTIATE_GLOBAL_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
