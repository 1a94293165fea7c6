/*
 * Factorizes the copied matrix into triangular factors and solves with them, either exactly or by
 * iterative sweeps. The solver descriptor picks the variant, and the analysis, the solve and the
 * clearing of the analysis each read it anew. Its algorithm setting therefore has to stay the same
 * from Analyse_ until AnalyseClear_.
 */
#include "solvers/direct/lu.hpp"

#include "solvers/solver_pairs.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
LU<OperatorType, VectorType, ValueType>::LU()
    : DirectFactorization<OperatorType, VectorType, ValueType>("LU")
{
    log_debug(this, "LU::LU()");
}

template <class OperatorType, class VectorType, typename ValueType>
LU<OperatorType, VectorType, ValueType>::~LU()
{
    log_debug(this, "LU::~LU()");

    // Called while the object is still an LU, so that Clear reaches the AnalyseClear_ of this
    // class.
    this->Clear();
}

template <class OperatorType, class VectorType, typename ValueType>
void LU<OperatorType, VectorType, ValueType>::PrintStart_() const
{
    DirectFactorization<OperatorType, VectorType, ValueType>::PrintStart_();
    // Adds the descriptor's settings to the start message.
    this->solver_descr_.Print();
}

template <class OperatorType, class VectorType, typename ValueType>
void LU<OperatorType, VectorType, ValueType>::Factorize_()
{
    // Only CSR and DENSE factors have triangular-solve analyses on both sides;
    // other formats are factorized and solved as CSR instead of failing there.
    const unsigned int format = this->factor_.GetFormat();
    if(format != CSR && format != DENSE)
    {
        this->factor_.ConvertToCSR();
    }
    // Runs after the conversion, so the factors are stored in the format that the analysis and the
    // solve will use.
    this->factor_.LUFactorize();
}

template <class OperatorType, class VectorType, typename ValueType>
void LU<OperatorType, VectorType, ValueType>::Analyse_()
{
    // Each variant has its own analysis, and Apply_ must call the solve that matches it.
    if(this->solver_descr_.GetTriSolverAlg() == TriSolverAlg_Iterative)
    {
        this->factor_.ItLUAnalyse();
    }
    else
    {
        this->factor_.LUAnalyse();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void LU<OperatorType, VectorType, ValueType>::AnalyseClear_()
{
    // If the setting had changed since Analyse_, this would clear the other variant's analysis and
    // leave the existing one behind.
    if(this->solver_descr_.GetTriSolverAlg() == TriSolverAlg_Iterative)
    {
        this->factor_.ItLUAnalyseClear();
    }
    else
    {
        this->factor_.LUAnalyseClear();
    }
}

template <class OperatorType, class VectorType, typename ValueType>
void LU<OperatorType, VectorType, ValueType>::Apply_(const VectorType& rhs, VectorType* x)
{
    if(this->solver_descr_.GetTriSolverAlg() == TriSolverAlg_Iterative)
    {
        // The iteration limit, the tolerance and the switch for using it are read at each solve,
        // so they can change without a new Build.
        this->factor_.ItLUSolve(this->solver_descr_.GetIterativeSolverMaxIteration(),
                                this->solver_descr_.GetIterativeSolverTolerance(),
                                this->solver_descr_.GetIterativeSolverUseTolerance(),
                                rhs,
                                x);
    }
    else
    {
        this->factor_.LUSolve(rhs, x);
    }
}

#define VELQUIN_SOLVER_CLASS LU
VELQUIN_INSTANTIATE_MATRIX_PAIRS
#undef VELQUIN_SOLVER_CLASS
} // namespace velquin
