// The host matrix in coordinate storage.
#pragma once

#include "base/base_matrix.hpp"
#include "base/host/host_space.hpp"
#include "base/host/host_vector.hpp"
#include "base/host/matrix_coo_layer.hpp"

#include <cstdint>
#include <string>

namespace velquin
{
// Each entry is held as a row index, a column index and a value at the same position of three
// arrays. The class passes itself to CooLayer as a template argument, and its overrides reach the
// layer's members from there. The diagonal and off-diagonal operations change values only, not the
// pattern.
template <typename ValueType>
class HostMatrixCOO : public CooLayer<ValueType, HostMatrix<ValueType>, HostSpace,
                                      HostMatrixCOO<ValueType>, HostMatrixCOO<ValueType>>
{
public:
    HostMatrixCOO();
    explicit HostMatrixCOO(const Velquin_Backend_Descriptor& local_backend);
    virtual ~HostMatrixCOO();

    virtual void Info() const;
    virtual unsigned int GetMatFormat() const;

    virtual void AllocateCOO(int64_t nnz, int nrow, int ncol);
    virtual void SetDataPtrCOO(int** row, int** col, ValueType** val, int64_t nnz, int nrow,
                               int ncol);
    virtual void LeaveDataPtrCOO(int** row, int** col, ValueType** val);
    virtual void Clear();
    virtual bool CheckStorage() const;

    virtual bool Scale(ValueType alpha);
    virtual bool ScaleDiagonal(ValueType alpha);
    virtual bool ScaleOffDiagonal(ValueType alpha);
    virtual bool AddScalar(ValueType alpha);
    virtual bool AddScalarDiagonal(ValueType alpha);
    virtual bool AddScalarOffDiagonal(ValueType alpha);
    virtual bool Permute(const BaseVector<int>& permutation);
    virtual bool PermuteBackward(const BaseVector<int>& permutation);

    virtual bool ConvertFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyFrom(const BaseMatrix<ValueType>& mat);
    virtual void CopyTo(BaseMatrix<ValueType>* mat) const;
    virtual void CopyFromCOO(const int* row, const int* col, const ValueType* val);
    // The caller provides all three arrays, each with room for every stored entry.
    virtual void CopyToCOO(int* row, int* col, ValueType* val) const;

    virtual void Apply(const BaseVector<ValueType>& in, BaseVector<ValueType>* out) const;
    virtual void ApplyAdd(const BaseVector<ValueType>& in, ValueType scalar,
                          BaseVector<ValueType>* out) const;
    virtual bool Sort();

    // Files (host_matrix_formats_io.cpp)
    virtual bool ReadFileMTX(const std::string& filename);
    virtual bool WriteFileMTX(const std::string& filename) const;
    virtual bool ReadFileLXIO(const std::string& filename);
    virtual bool WriteFileLXIO(const std::string& filename) const;
    // Gets the raw index array out of a host vector. The result is null when v is another kind of
    // vector, so a caller must test it before reading. The memory still belongs to v: do not free
    // the pointer or keep it longer than the vector.
    static const int* index_data(const BaseVector<int>& v)
    {
        const HostVector<int>* cast = dynamic_cast<const HostVector<int>*>(&v);
        return cast != NULL ? cast->vec_ : NULL;
    }

private:
    // Common path of the scaling and adding operations except AddScalarDiagonal: add true means v
    // + alpha, false means v * alpha.
    bool update_values_(coo_kernels::Part part, ValueType alpha, bool add);
};
} // namespace velquin
