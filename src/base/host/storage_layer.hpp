// The frame that every non-CSR storage layer shares: the vector checks of
// the products and the copies between objects of one format, on one side or
// between host and device. A format layer derives from it and provides
//
//   template <class Src, class Copy> void copy_record_(const Src& cast_mat, Copy copy);
//
// which allocates an empty destination like cast_mat, asserts equal sizes
// and copies every array with copy(n, src, dst), and for the conversions
//
//   bool allocate_empty_(int nrow, int ncol);   // false: the format cannot hold the size
//   bool from_csr_(int64_t nnz, int nrow, int ncol, const MatrixCSR<T, int, int>& csr);
//   bool to_csr_(MatrixCSR<T, int, int>* dst, int64_t* nnz) const;   // into an empty record
//
// Twin is the concrete class; the operands are vectors of the space's vector
// class (Space::vector); HostTwin is the host class of the format (the twin
// itself on the host).
#pragma once

#include "base/base_matrix.hpp"
#include "base/base_vector.hpp"
#include "base/matrix_formats.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"

#include <cstdint>

namespace velquin
{
template <typename T, typename Base, typename Space, typename Twin, typename HostTwin>
class FormatLayer : public Base
{
public:
    // Fills the empty CSR record dst of this side when mat is of this class
    // and converts to CSR here; *nnz receives the entries.
    static bool converted_to_csr_(const BaseMatrix<T>& mat, MatrixCSR<T, int, int>* dst,
                                  int64_t* nnz)
    {
        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);
        if(cast_mat == NULL)
        {
            return false;
        }

        velquin_assert(mat.GetNnz() > 0);
        velquin_assert(mat.GetM() > 0);
        velquin_assert(mat.GetN() > 0);

        return cast_mat->to_csr_(dst, nnz);
    }

protected:
    using Vector_ = typename Space::template vector<T>;

    const Twin& twin_() const { return static_cast<const Twin&>(*this); }

    Twin& twin_() { return static_cast<Twin&>(*this); }

    // The arrays of the two vectors of a product, after its checks.
    void vectors_(const BaseVector<T>& in, BaseVector<T>* out, const T** x, T** y) const
    {
        velquin_assert(in.GetSize() >= 0);
        velquin_assert(out->GetSize() >= 0);
        velquin_assert(in.GetSize() == this->ncol_);
        velquin_assert(out->GetSize() == this->nrow_);

        const auto* cast_in = dynamic_cast<const Vector_*>(&in);
        auto* cast_out = dynamic_cast<Vector_*>(out);

        velquin_assert(cast_in != NULL);
        velquin_assert(cast_out != NULL);

        *x = cast_in->vec_;
        *y = cast_out->vec_;
    }

    // The frame of every product: the vector checks, then kernel(x, y) as one
    // kernel of the space. Without entries Apply writes zeros, and ApplyAdd
    // changes nothing and checks nothing.
    template <typename Kernel>
    void apply_frame_(const BaseVector<T>& in, BaseVector<T>* out, Kernel kernel) const
    {
        const T* x = NULL;
        T* y = NULL;
        this->vectors_(in, out, &x, &y);

        if(this->nnz_ <= 0)
        {
            Space::fill(this->local_backend_, this->nrow_, y, static_cast<T>(0));
            return;
        }

        Space::run(this->local_backend_, [=] { kernel(x, y); });
    }

    template <typename Kernel>
    void apply_add_frame_(const BaseVector<T>& in, BaseVector<T>* out, Kernel kernel) const
    {
        if(this->nnz_ <= 0)
        {
            return;
        }

        const T* x = NULL;
        T* y = NULL;
        this->vectors_(in, out, &x, &y);

        Space::run(this->local_backend_, [=] { kernel(x, y); });
    }

    // The array of a vector of this side.
    static T* vector_(BaseVector<T>* vec)
    {
        auto* cast_vec = dynamic_cast<Vector_*>(vec);
        velquin_assert(cast_vec != NULL);
        return cast_vec->vec_;
    }

    static const T* vector_(const BaseVector<T>& vec)
    {
        const auto* cast_vec = dynamic_cast<const Vector_*>(&vec);
        velquin_assert(cast_vec != NULL);
        return cast_vec->vec_;
    }

    // From an empty matrix of any kind, from this class, or from a CSR
    // record of this side (csr; null refuses every other source).
    bool convert_from_(const BaseMatrix<T>& mat, const MatrixCSR<T, int, int>* csr)
    {
        if(&mat == this)
        {
            return true;
        }

        this->Clear();

        if(mat.GetNnz() == 0)
        {
            return this->twin_().allocate_empty_(mat.GetM(), mat.GetN());
        }

        if(dynamic_cast<const Twin*>(&mat) != NULL)
        {
            this->CopyFrom(mat);
            return true;
        }

        if(csr == NULL)
        {
            return false;
        }

        velquin_assert(mat.GetNnz() > 0);
        velquin_assert(mat.GetM() > 0);
        velquin_assert(mat.GetN() > 0);

        return this->twin_().from_csr_(mat.GetNnz(), mat.GetM(), mat.GetN(), *csr);
    }

    // A matrix of the same format: of this class within the space, a host
    // matrix from the other side of the device, a device matrix by itself.
    void copy_from_(const BaseMatrix<T>& mat)
    {
        velquin_assert(this->GetMatFormat() == mat.GetMatFormat());

        const Twin* cast_mat = dynamic_cast<const Twin*>(&mat);
        if(cast_mat != NULL)
        {
            if(cast_mat != this)
            {
                const Velquin_Backend_Descriptor& backend = this->local_backend_;
                this->twin_().copy_record_(*cast_mat,
                                           [&backend](int64_t n, const auto* src, auto* dst)
                                           { Space::copy(backend, n, src, dst); });
            }
            return;
        }

        if constexpr(Space::is_host)
        {
            mat.CopyTo(this);
        }
        else
        {
            const HostMatrix<T>* cast_host = dynamic_cast<const HostMatrix<T>*>(&mat);
            velquin_assert(cast_host != NULL);
            this->copy_from_host_(*cast_host);
        }
    }

    void copy_to_(BaseMatrix<T>* dst) const
    {
        velquin_assert(dst != NULL);

        if constexpr(!Space::is_host)
        {
            HostMatrix<T>* cast_host = dynamic_cast<HostMatrix<T>*>(dst);
            if(cast_host != NULL)
            {
                this->copy_to_host_(cast_host);
                return;
            }
        }

        dst->CopyFrom(*this);
    }

    // Device side only: uploads and downloads a host matrix of the format.
    void copy_from_host_(const HostMatrix<T>& src)
    {
        velquin_assert(this->GetMatFormat() == src.GetMatFormat());

        const HostTwin* cast_mat = dynamic_cast<const HostTwin*>(&src);
        velquin_assert(cast_mat != NULL);

        const Velquin_Backend_Descriptor& backend = this->local_backend_;
        this->twin_().copy_record_(*cast_mat, [&backend](int64_t n, const auto* h, auto* d)
                                   { Space::copy_from_host(backend, n, h, d); });
    }

    void copy_to_host_(HostMatrix<T>* dst) const
    {
        velquin_assert(dst != NULL);
        velquin_assert(this->GetMatFormat() == dst->GetMatFormat());

        HostTwin* cast_mat = dynamic_cast<HostTwin*>(dst);
        velquin_assert(cast_mat != NULL);

        const Velquin_Backend_Descriptor& backend = this->local_backend_;
        cast_mat->copy_record_(this->twin_(), [&backend](int64_t n, const auto* d, auto* h)
                               { Space::copy_to_host(backend, n, d, h); });
    }
};
} // namespace velquin
