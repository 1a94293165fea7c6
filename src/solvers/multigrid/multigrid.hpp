// Multigrid over a hierarchy the user builds: coarse operators, restrictions
// and prolongations all come from the caller.
#pragma once

#include "solvers/multigrid/base_multigrid.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class MultiGrid : public BaseMultiGrid<OperatorType, VectorType, ValueType>
{
public:
    MultiGrid();
    virtual ~MultiGrid();

    // The array itself is kept: it must outlive the solver.
    virtual void SetOperatorHierarchy(OperatorType** op);
    // The pointers are copied: the caller's array may go.
    virtual void SetRestrictOperator(OperatorType** op);
    virtual void SetProlongOperator(OperatorType** op);

    virtual void Build();

private:
    // Entries copied by the two setters; checked at Build against the level count.
    int restrict_copied_;
    int prolong_copied_;
};
} // namespace velquin
