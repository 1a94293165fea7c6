// Algebraic multigrid: builds the level hierarchy from the operator alone by
// repeated coarsening steps of a variant, with default smoothers and coarse solver.
#pragma once

#include "solvers/multigrid/base_multigrid.hpp"

#include <string>
#include <vector>

namespace velquin
{
enum _coarsening_strategy
{
    Greedy = 0,
    PMIS   = 1
};

enum _interpolation_type
{
    Direct  = 0,
    ExtPI   = 1,
    MMExtPI = 2,
    MMExtPE = 3
};

enum _lumping_strategy
{
    AddWeakConnections      = 0,
    SubtractWeakConnections = 1
};

typedef _coarsening_strategy CoarseningStrategy;
typedef _interpolation_type  InterpolationType;
typedef _lumping_strategy    LumpingStrategy;

template <class OperatorType, class VectorType, typename ValueType>
class BaseAMG : public BaseMultiGrid<OperatorType, VectorType, ValueType>
{
public:
    BaseAMG();
    virtual ~BaseAMG();

    virtual void Clear();
    virtual void Build();

    // The variant's name, then its hierarchy once built.
    virtual void Print() const;

    // The levels are the object's own: a user hierarchy belongs to MultiGrid.
    virtual void SetRestrictOperator(OperatorType** op);
    virtual void SetProlongOperator(OperatorType** op);
    virtual void SetOperatorHierarchy(OperatorType** op);

    // Refused once the levels are built: they are released by their count.
    virtual void InitLevels(int levels);

    virtual void ClearLocal();
    virtual void BuildHierarchy();
    virtual void BuildSmoothers();

    int GetNumLevels();

    void SetCoarsestLevel(int coarse_size);
    void SetMaxLevels(int max_levels);
    void SetManualSmoothers(bool sm_manual);
    void SetManualSolver(bool s_manual);
    void SetDefaultSmootherFormat(unsigned int op_format);
    void SetOperatorFormat(unsigned int op_format, int op_blockdim);

protected:
    // One coarsening step: pro, res and coarse receive the level's transfers
    // and coarse operator; false when no coarser level can be formed.
    virtual bool Aggregate_(const OperatorType& op,
                            OperatorType*       pro,
                            OperatorType*       res,
                            OperatorType*       coarse,
                            LocalVector<int>*   trans)
        = 0;

    // Strong connections and aggregates of op, on op's side, by strat; the
    // coupling strength eps is halved once per level above the first.
    void Aggregates_(const OperatorType&   op,
                     ValueType             eps,
                     CoarseningStrategy    strat,
                     LocalVector<bool>*    connections,
                     LocalVector<int64_t>* aggregates,
                     LocalVector<int64_t>* aggregate_root_nodes) const;

    // The tail of a Galerkin coarsening step: false without coarse unknowns,
    // else res = pro^T and coarse = res op pro.
    static bool Galerkin_(const OperatorType& op, OperatorType* pro, OperatorType* res,
                          OperatorType* coarse);

    // The coarse operators recomputed as R A P (times scale when scaled) from
    // new values of the operator, keeping the transfers; then the solvers.
    void ReBuildGalerkin_(bool scaled, ValueType scale);
    // New operator values reach the smoothers and the coarse solver, and the
    // coarse operators return to the level format.
    void ReBuildSolvers_();

    // The coarse operators are this object's own, changed only by its
    // rebuild, which rebuilds their solvers too: lent to them (no copies).
    virtual bool OwnsCoarseOperators_() const;
    // A default coarse solver or default smoothers replaced on a built
    // hierarchy are deleted, and what replaces them is the caller's.
    virtual void ReleaseOwnCoarseSolver_();
    virtual void ReleaseOwnSmoothers_();

    // A built hierarchy's description: levels, the coarsening method's lines,
    // the coarsest operator and the finest smoother, each line after prefix.
    void PrintHierarchy_(const char* prefix, const std::vector<std::string>& method) const;

    // The reports of a solve: the variant's name and its hierarchy, then its end.
    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    // The name the variant's reports start with, and the lines describing its
    // coarsening method.
    virtual const char*              VariantName_() const = 0;
    virtual std::vector<std::string> MethodLines_() const = 0;

    int  coarse_size_;
    int  max_levels_;
    bool set_sm_;
    Solver<OperatorType, VectorType, ValueType>** sm_default_;
    bool                                          set_s_;
    bool                                          hierarchy_;
    unsigned int                                  sm_format_;
    unsigned int                                  op_format_;
    int                                           op_blockdim_;

private:
    // The default smoothers with their Jacobi preconditioners, and both arrays.
    void DeleteDefaultSmoothers_();
};
} // namespace velquin
