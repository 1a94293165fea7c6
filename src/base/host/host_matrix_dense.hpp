// The host matrix in dense, column-major storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"
#include "base/host/matrix_dense_layer.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// The class hands itself to DenseLayer as a template argument, so the layer can name the concrete
// type at compile time. Sizes and values live in the inherited nrow_, ncol_, nnz_ and mat_.
// LUFactorize and QRDecompose overwrite those values, so the original entries are gone afterwards.
template <typename ValueType>
class HostMatrixDENSE : public DenseLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                          HostMatrixDENSE<ValueType>, HostMatrixDENSE<ValueType>>
{
public:
    HostMatrixDENSE();
    explicit HostMatrixDENSE(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixDENSE();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateDENSE(int nrow, int ncol);
    virtual void SetDataPtrDENSE(ValueType** val, int nrow, int ncol);
    virtual void LeaveDataPtrDENSE(ValueType** val);
    virtual void Clear();

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;

    virtual bool MatMatMult(const BaseMatrix<ValueType>& A, const BaseMatrix<ValueType>& B);

    // Factorizations and solves (host_matrix_dense_factorizations.cpp)
    virtual bool LUFactorize();
    virtual void LUAnalyse();
    virtual void LUAnalyseClear();
    // Expects the factors that LUFactorize left in this matrix.
    virtual bool LUSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    // Leaves the matrix unchanged and returns the reflector in beta and vec; beta = 0 means there
    // is nothing to apply.
    virtual bool Householder(int idx, ValueType& beta, BaseVector<ValueType>* vec) const;
    virtual bool QRDecompose();
    // Expects the in-place result of QRDecompose.
    virtual bool QRSolve(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    // Starts from the original entries and runs its own QRDecompose, so it must not follow a
    // factorization of the same matrix.
    virtual bool Invert();

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;

    virtual bool ReplaceColumnVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ReplaceRowVector(int idx, const BaseVector<ValueType>& vec);
    virtual bool ExtractColumnVector(int idx, BaseVector<ValueType>* vec) const;
    virtual bool ExtractRowVector(int idx, BaseVector<ValueType>* vec) const;

    // Files (host_matrix_formats_io.cpp)
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;

    // The next conversion to CSR keeps every entry, zeros included: for an
    // operation on the stored values that is carried out in CSR.
    void KeepEveryEntryInCSR() { this->csr_keeps_every_entry_ = true; }

private:
    // A(i, j) of the column-major array
    ValueType& at_(int i, int j) const
    {
        // With 3 rows, A(1, 2) is element 1 + 2 * 3 = 7. The reference is writable even from a
        // const method, because constness covers the pointer and not the values behind it; i and j
        // must be in range.
        return this->mat_.val[dense_kernels::at(i, j, this->nrow_)];
    }
};
} // namespace velquin
