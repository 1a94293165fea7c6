// The frame of the factorizing direct solvers: Build clones the operator and
// factorizes the copy in place, Clear and the moves keep the factor's solve
// analysis with the factor.
#pragma once

#include "base/local_matrix.hpp"
#include "solvers/solver.hpp"

namespace velquin
{
template <class OperatorType, class VectorType, typename ValueType>
class DirectFactorization : public DirectLinearSolver<OperatorType, VectorType, ValueType>
{
public:
    virtual ~DirectFactorization();

    virtual void Print() const;
    virtual void Clear();
    virtual void Build();

protected:
    // name: the method's name in every text ("LU", "QR", "Inversion").
    explicit DirectFactorization(const char* name);

    virtual void PrintStart_() const;
    virtual void PrintEnd_() const;

    virtual void MoveToHostLocalData_();
    virtual void MoveToAcceleratorLocalData_();

    virtual void Solve_(const VectorType& rhs, VectorType* x);

    // The factorization of factor_, a copy of the operator.
    virtual void Factorize_() = 0;
    // x = A^-1 rhs with the factor.
    virtual void Apply_(const VectorType& rhs, VectorType* x) = 0;
    // The factor's solve analysis; none by default.
    virtual void Analyse_();
    virtual void AnalyseClear_();

    LocalMatrix<ValueType> factor_;

private:
    const char* name_;
};
} // namespace velquin
