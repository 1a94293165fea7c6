// The vector layer shared by HostVector and TORQAcceleratorVector: one
// contiguous array in a memory space (HostSpace or TorqSpace) and every
// operation both backends run, written once: the checks, the casts, the size
// rules, the precision conversions and the kernel calls.
//
// Twin is the concrete vector class template of the same space; operands are
// cast to it. An operation that one backend refuses for some value types is
// a protected member here (name_()), and each class's slot either refuses or
// forwards to it; the rest are the slots themselves.
#pragma once

#include "base/base_vector.hpp"
#include "base/host/host_vector_kernels.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/math_functions.hpp" // the comparison of complex bounds

#include <cstdint>
#include <type_traits>

namespace velquin
{
// Stores a vector as one owned array, vec_ with size_ entries, and runs its arithmetic in three
// steps: cast the operands to Twin, check their sizes and positions, then pass raw pointers to a
// kernel inside a Space call. Work that can be cut into parts goes through Space::run_range, whose
// lambda receives a range [begin, end); work that yields one value or must go through the entries
// in order goes through Space::run. A size_ above zero is what marks the array as owned, so vec_
// and size_ have to change together. Operand sizes must already match, except that whole copies
// and precision conversions let an empty vector take the source's size.
template <typename ValueType, typename Base, typename Space, template <typename> class Twin>
class ContiguousVector : public Base
{
public:
    ContiguousVector() : vec_(NULL) {}
    // Releases nothing. The array goes only through Clear() or LeaveDataPtr(), so the concrete
    // class has to call Clear() before this part of the object is destroyed.
    virtual ~ContiguousVector() {}

    // Drops the old array even when n equals the current size, so entries do not survive the call.
    // Allocate(0) leaves the vector empty, just as Clear() does.
    virtual void Allocate(int64_t n)
    {
        velquin_assert(n >= 0);

        this->Clear();

        if(n > 0)
        {
            // size_ is still 0 here after Clear() and is set only once the array exists, so a
            // vector never claims entries it does not have.
            Space::allocate(n, &this->vec_);
            this->size_ = n;
        }
    }

    // Takes over the array at *ptr without copying it. From then on Clear() releases it through
    // Space, so it must have been allocated in a way that Space::release can undo, and the caller
    // must not free it as well.
    virtual void SetDataPtr(ValueType** ptr, int64_t size)
    {
        velquin_assert(size >= 0);

        this->Clear();

        if(size > 0)
        {
            // With size > 0 the pointer ptr itself is dereferenced here, so it may not be null;
            // only the empty case below accepts a null ptr.
            velquin_assert(*ptr != NULL);

            this->vec_ = *ptr;
            this->size_ = size;
        }
        else if(ptr != NULL)
        {
            // An adopted array without entries is released at once, so that
            // it neither leaks nor blocks the next allocation.
            Space::release(ptr);
        }
    }

    // Hands the array and the duty to release it to the caller. An empty vector gives back its
    // null pointer.
    virtual void LeaveDataPtr(ValueType** ptr)
    {
        velquin_assert(this->size_ >= 0);

        *ptr = this->vec_;
        this->vec_ = NULL;
        // With size_ at 0 a later Clear() or Allocate() does not release the array that the caller
        // now owns.
        this->size_ = 0;
    }

    virtual void Clear()
    {
        // The size decides whether there is something to release, not the pointer, which makes a
        // second call harmless. Code that sets vec_ without size_ would leak the array.
        if(this->size_ > 0)
        {
            Space::release(&this->vec_);
            this->size_ = 0;
        }
    }

    // Goes through the virtual SetValues, so a class that overrides SetValues changes Zeros and
    // Ones with it.
    virtual void Zeros() { this->SetValues(static_cast<ValueType>(0)); }
    virtual void Ones() { this->SetValues(static_cast<ValueType>(1)); }
    virtual void SetValues(ValueType val)
    {
        Space::fill(this->local_backend_, this->size_, this->vec_, val);
    }

    virtual void Permute(const BaseVector<int>& permutation)
    {
        this->permute_in_place_(permutation, false);
    }
    // Requires a full permutation just as Permute does, although a backward pass only reads
    // through the positions. CopyFromPermuteBackward is the looser one: it accepts repeated
    // positions.
    virtual void PermuteBackward(const BaseVector<int>& permutation)
    {
        this->permute_in_place_(permutation, true);
    }

    // Mixed precision: double from float and float from double only.
    virtual void CopyFromFloat(const BaseVector<float>& vec)
    {
        // The branch not taken is discarded at compile time, so the conversion is instantiated for
        // double alone. Each other value type, float included, ends in the fatal error.
        if constexpr(std::is_same<ValueType, double>::value)
        {
            this->copy_from_precision_(vec);
        }
        else
        {
            (void)vec;
            LOG_INFO("Mixed precision for non-complex to complex casting is not allowed");
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    virtual void CopyFromDouble(const BaseVector<double>& vec)
    {
        if constexpr(std::is_same<ValueType, float>::value)
        {
            this->copy_from_precision_(vec);
        }
        else
        {
            (void)vec;
            LOG_INFO("Mixed precision for non-complex to complex casting is not allowed");
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    virtual void CopyFrom(const BaseVector<ValueType>& src, int64_t src_offset, int64_t dst_offset,
                          int64_t size)
    {
        const Twin<ValueType>* cast_src = dynamic_cast<const Twin<ValueType>*>(&src);

        velquin_assert(cast_src != NULL);
        // Copying within one vector is refused even when the two ranges do not overlap. The ranged
        // ScaleAddScale, in contrast, accepts this vector as its source.
        velquin_assert(&src != this);
        velquin_assert(this->size_ > 0);
        velquin_assert(cast_src->size_ > 0);
        velquin_assert(size > 0);
        // For a source of 10 entries, src_offset 7 with size 3 passes, since 3 <= 10 - 7, and size
        // 4 fails. The destination is tested in the same way.
        check_range_(src_offset, dst_offset, size, cast_src->size_, this->size_,
                     "src_offset + size <= cast_src->size_");

        Space::copy(this->local_backend_, size, cast_src->vec_ + src_offset,
                    this->vec_ + dst_offset);
    }

    virtual void CopyFromPermute(const BaseVector<ValueType>& src,
                                 const BaseVector<int>& permutation)
    {
        this->copy_permuted_(src, permutation, false);
    }
    virtual void CopyFromPermuteBackward(const BaseVector<ValueType>& src,
                                         const BaseVector<int>& permutation)
    {
        this->copy_permuted_(src, permutation, true);
    }

    // data in this space
    virtual void CopyFromData(const ValueType* data)
    {
        // There is no length argument: data must hold size_ entries, and the vector must have its
        // size before the call. The same holds for the other three copies to and from raw arrays.
        Space::copy(this->local_backend_, this->size_, data, this->vec_);
    }
    virtual void CopyToData(ValueType* data) const
    {
        Space::copy(this->local_backend_, this->size_, this->vec_, data);
    }
    // data in host memory
    virtual void CopyFromHostData(const ValueType* data)
    {
        Space::copy_from_host(this->local_backend_, this->size_, data, this->vec_);
    }
    virtual void CopyToHostData(ValueType* data) const
    {
        Space::copy_to_host(this->local_backend_, this->size_, this->vec_, data);
    }

    virtual void AddScale(const BaseVector<ValueType>& x, ValueType alpha)
    {
        const ValueType* const xv = this->same_size_(x);
        // The pointers are copied into locals so that the lambda, which captures by value, holds
        // them and not this object. The other run_range calls follow the same pattern.
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::add_scale(begin, end, v, xv, alpha); });
    }

    virtual void ScaleAdd(ValueType alpha, const BaseVector<ValueType>& x)
    {
        const ValueType* const xv = this->same_size_(x);
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::scale_add(begin, end, v, xv, alpha); });
    }

    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta)
    {
        const ValueType* const xv = this->same_size_(x);
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::scale_add_scale(begin, end, v, xv, alpha, beta); });
    }

    virtual void ScaleAddScale(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                               int64_t src_offset, int64_t dst_offset, int64_t size)
    {
        const Twin<ValueType>* cast_x = dynamic_cast<const Twin<ValueType>*>(&x);

        velquin_assert(cast_x != NULL);
        velquin_assert(this->size_ > 0);
        velquin_assert(cast_x->size_ > 0);
        velquin_assert(size > 0);
        check_range_(src_offset, dst_offset, size, cast_x->size_, this->size_,
                     "src_offset + size <= cast_x->size_");

        // x may be this vector: one pass in increasing i, so an entry written
        // earlier is read with its new value.
        ValueType* const v = this->vec_ + dst_offset;
        const ValueType* const xv = cast_x->vec_ + src_offset;
        // Uses run and not run_range because splitting the range would break the order that
        // overlapping ranges depend on. With x being this vector, src_offset 0 and dst_offset 1,
        // step 0 writes entry 1 and step 1 then reads that new entry 1 as its source.
        Space::run(this->local_backend_, [=]()
                   { vector_kernels::scale_add_scale(int64_t(0), size, v, xv, alpha, beta); });
    }

    virtual void ScaleAdd2(ValueType alpha, const BaseVector<ValueType>& x, ValueType beta,
                           const BaseVector<ValueType>& y, ValueType gamma)
    {
        const ValueType* xv = NULL;
        const ValueType* yv = NULL;
        this->same_sizes_(x, y, &xv, &yv);
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end) {
                             vector_kernels::scale_add2(begin, end, v, xv, yv, alpha, beta, gamma);
                         });
    }

    virtual ValueType Reduce() const
    {
        ValueType result = ValueType(0);
        // The lambda writes result by reference and result is read right after the call, so this
        // relies on Space::run having finished when it returns. The other methods that return a
        // value through Space::run depend on this too.
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::reduce(this->size_, this->vec_); });
        return result;
    }

    virtual ValueType InclusiveSum(const BaseVector<ValueType>& vec)
    {
        const ValueType* const in = this->prefix_source_(vec);
        ValueType result = ValueType(0);
        // One call covers the whole vector because an entry of a prefix sum depends on the entries
        // before it; separate ranges could not be computed on their own.
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::inclusive_sum(this->size_, this->vec_, in); });
        return result;
    }

    virtual ValueType ExclusiveSum(const BaseVector<ValueType>& vec)
    {
        const ValueType* const in = this->prefix_source_(vec);
        ValueType result = ValueType(0);
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::exclusive_sum(this->size_, this->vec_, in); });
        return result;
    }

    virtual void GetIndexValues(const BaseVector<int>& index, BaseVector<ValueType>* values) const
    {
        velquin_assert(values != NULL);

        const Twin<int>* cast_idx = dynamic_cast<const Twin<int>*>(&index);
        Twin<ValueType>* cast_vec = dynamic_cast<Twin<ValueType>*>(values);

        // Must come before the pointers are taken below: it is what rejects a null cast result,
        // for example when index or values belongs to another space.
        this->check_indices_(cast_idx, cast_vec);

        ValueType* const out = cast_vec->vec_;
        const ValueType* const v = this->vec_;
        const int* const idx = cast_idx->vec_;
        // The range runs over the index entries, not over this vector. Each step fills its own
        // output entry, so the work can be split even when index names a position twice.
        Space::run_range(this->local_backend_, cast_idx->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::gather(begin, end, out, v, idx); });
    }

    virtual void SetIndexValues(const BaseVector<int>& index, const BaseVector<ValueType>& values)
    {
        const Twin<int>* cast_idx = dynamic_cast<const Twin<int>*>(&index);
        const Twin<ValueType>* cast_vec = dynamic_cast<const Twin<ValueType>*>(&values);

        this->check_indices_(cast_idx, cast_vec);

        // The index check tests the range only, so a position may occur twice. The scatter is
        // therefore one call over the whole list, and no two ranges can write the same entry at
        // once.
        Space::run(this->local_backend_,
                   [&]() {
                       vector_kernels::scatter(cast_idx->size_, this->vec_, cast_idx->vec_,
                                               cast_vec->vec_);
                   });
    }

    virtual void AddIndexValues(const BaseVector<int>& index, const BaseVector<ValueType>& values)
    {
        const Twin<int>* cast_idx = dynamic_cast<const Twin<int>*>(&index);
        const Twin<ValueType>* cast_vec = dynamic_cast<const Twin<ValueType>*>(&values);

        this->check_indices_(cast_idx, cast_vec);

        // Kept as one call for the same reason: two additions to a repeated position, made from
        // separate ranges, could lose one of them.
        Space::run(this->local_backend_,
                   [&]() {
                       vector_kernels::scatter_add(cast_idx->size_, this->vec_, cast_idx->vec_,
                                                   cast_vec->vec_);
                   });
    }

    // values is a host array
    virtual void GetContinuousValues(int64_t start, int64_t end, ValueType* values) const
    {
        // The range is half open: in a vector of 10 entries, start 4 and end 7 copy entries 4, 5
        // and 6 to values[0] to values[2]. With start equal to end the length passed on is 0.
        velquin_assert(start >= 0);
        velquin_assert(end >= start);
        velquin_assert(end <= this->size_);

        Space::copy_to_host(this->local_backend_, end - start, this->vec_ + start, values);
    }

    virtual void SetContinuousValues(int64_t start, int64_t end, const ValueType* values)
    {
        velquin_assert(start >= 0);
        velquin_assert(end >= start);
        velquin_assert(end <= this->size_);

        Space::copy_from_host(this->local_backend_, end - start, values, this->vec_ + start);
    }

    virtual void RSPMISUpdateCFmap(const BaseVector<int>& index, BaseVector<ValueType>* values)
    {
        velquin_assert(values != NULL);

        const Twin<int>* cast_idx = dynamic_cast<const Twin<int>*>(&index);
        Twin<ValueType>* cast_vec = dynamic_cast<Twin<ValueType>*>(values);

        this->check_indices_(cast_idx, cast_vec);

        // Unlike in SetIndexValues, values is handed over writable along with this vector's own
        // entries, so the kernel can change both.
        Space::run(this->local_backend_,
                   [&]()
                   {
                       vector_kernels::rspmis_update_cf_map(cast_idx->size_, this->vec_,
                                                            cast_idx->vec_, cast_vec->vec_);
                   });
    }

protected:
    // The entries: size_ values of the space, null when empty.
    ValueType* vec_;

    // Whole copy from a vector of this space; false when vec is not one.
    // An empty vector takes the source's size.
    bool copy_from_twin_(const BaseVector<ValueType>& vec, bool async = false)
    {
        const Twin<ValueType>* cast_vec = dynamic_cast<const Twin<ValueType>*>(&vec);

        // A failed cast is reported and not fatal, so the caller can try another way to copy.
        // Nothing has been changed at this point.
        if(cast_vec == NULL)
        {
            return false;
        }

        if(this->size_ == 0)
        {
            this->Allocate(cast_vec->size_);
        }

        // Only an empty vector adapts. A vector of 3 entries does not take a source of 5; the
        // caller has to clear it first.
        velquin_assert(cast_vec->size_ == this->size_);

        Space::copy(this->local_backend_, this->size_, cast_vec->vec_, this->vec_, async);
        return true;
    }

    // Conversion from the other precision of a vector of this space.
    template <typename Source> void copy_from_precision_(const BaseVector<Source>& vec)
    {
        const Twin<Source>* cast_vec = dynamic_cast<const Twin<Source>*>(&vec);

        // In contrast to copy_from_twin_, a source of another space ends the program here, since
        // there is no other route for a conversion.
        if(cast_vec == NULL)
        {
            LOG_INFO("No cross backend casting");
            FATAL_ERROR(__FILE__, __LINE__);
        }

        if(this->size_ == 0)
        {
            this->Allocate(cast_vec->size_);
        }

        velquin_assert(cast_vec->size_ == this->size_);

        ValueType* const v = this->vec_;
        const Source* const x = cast_vec->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::convert(begin, end, v, x); });
    }

    void scale_(ValueType alpha)
    {
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::scale(begin, end, v, alpha); });
    }

    // this vector is the conjugated one
    ValueType dot_(const BaseVector<ValueType>& x) const
    {
        const ValueType* const xv = this->same_size_(x);
        ValueType result = ValueType(0);
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::dot(this->size_, this->vec_, xv); });
        return result;
    }

    ValueType dot_nonconj_(const BaseVector<ValueType>& x) const
    {
        // Conjugation matters for complex values only: for the single entry i multiplied with
        // itself the conjugated product is 1, the plain one -1.
        if constexpr(vector_kernels::is_complex<ValueType>::value)
        {
            const ValueType* const xv = this->same_size_(x);
            ValueType result = ValueType(0);
            Space::run(this->local_backend_, [&]()
                       { result = vector_kernels::dot_nonconj(this->size_, this->vec_, xv); });
            return result;
        }
        else
        {
            // Real types take the public Dot slot and not dot_, so whatever the concrete class
            // does in Dot, a refusal included, applies here as well.
            return this->Dot(x);
        }
    }

    ValueType norm_() const
    {
        ValueType result = ValueType(0);
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::norm(this->size_, this->vec_); });
        return result;
    }

    ValueType asum_() const
    {
        ValueType result = ValueType(0);
        Space::run(this->local_backend_,
                   [&]() { result = vector_kernels::asum(this->size_, this->vec_); });
        return result;
    }

    // Yields two results: the position as the return value and the entry found there through
    // value, which is overwritten on each call. The kernel fills the local m by reference.
    int64_t amax_(ValueType& value) const
    {
        int64_t index = 0;
        ValueType m = ValueType(0);
        Space::run(this->local_backend_,
                   [&]() { index = vector_kernels::amax(this->size_, this->vec_, m); });
        value = m;
        return index;
    }

    void pointwise_mult_(const BaseVector<ValueType>& x)
    {
        const ValueType* const xv = this->same_size_(x);
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::pointwise_mult(begin, end, v, xv); });
    }

    void pointwise_mult_(const BaseVector<ValueType>& x, const BaseVector<ValueType>& y)
    {
        const ValueType* xv = NULL;
        const ValueType* yv = NULL;
        this->same_sizes_(x, y, &xv, &yv);
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::pointwise_mult2(begin, end, v, xv, yv); });
    }

    void power_(double power)
    {
        ValueType* const v = this->vec_;
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         { vector_kernels::power(begin, end, v, power); });
    }

    // The host generator on either space, so that a seed gives the same
    // values on both backends.
    void random_uniform_(unsigned long long seed, ValueType a, ValueType b)
    {
        // for complex bounds the library's comparison, which requires real values
        velquin_assert(a <= b);

        // Seeding takes no vector, so the generator's state lives outside this object. It has to
        // come directly before the draw: another draw in between would shift the values that a
        // seed gives.
        vector_kernels::seed_generator(seed);

        Space::run(this->local_backend_,
                   [&]()
                   {
                       // Chosen at compile time, so the integer kernel is instantiated for
                       // integral types only. Complex types do not count as integral and take the
                       // other branch.
                       if constexpr(std::is_integral<ValueType>::value)
                       {
                           vector_kernels::random_uniform_integer(this->size_, this->vec_, a, b);
                       }
                       else
                       {
                           vector_kernels::random_uniform(this->size_, this->vec_, a, b);
                       }
                   });
    }

    void random_normal_(unsigned long long seed, ValueType mean, ValueType var)
    {
        vector_kernels::seed_generator(seed);

        Space::run(this->local_backend_,
                   [&]() { vector_kernels::random_normal(this->size_, this->vec_, mean, var); });
    }

    // Ascending, NaN last; perm (optional) takes the source positions.
    void sort_(BaseVector<ValueType>* sorted, BaseVector<int>* perm) const
    {
        // An empty vector returns before the checks, so sorted may be null in that case and the
        // outputs stay as they are.
        if(this->size_ == 0)
        {
            return;
        }

        velquin_assert(sorted != NULL);

        Twin<ValueType>* cast_sort = dynamic_cast<Twin<ValueType>*>(sorted);
        Twin<int>* cast_perm = NULL;

        velquin_assert(cast_sort != NULL);

        if(perm != NULL)
        {
            cast_perm = dynamic_cast<Twin<int>*>(perm);
        }

        // The outputs may be longer than this vector; the kernels and the copy are given size_ as
        // their length.
        velquin_assert(cast_sort->size_ >= this->size_);
        // the output must not be the input
        velquin_assert(cast_sort != this);

        if(cast_perm != NULL)
        {
            velquin_assert(cast_perm->size_ >= this->size_);

            // For the entries 3, 1, 2 the sorted output is 1, 2, 3 and the permutation 1, 2, 0:
            // sorted[i] is the entry at position perm[i] of this vector.
            Space::run(this->local_backend_,
                       [&]()
                       {
                           vector_kernels::sort_with_permutation(this->size_, this->vec_,
                                                                 cast_sort->vec_, cast_perm->vec_);
                       });
        }
        else
        {
            // The kernel without a permutation sorts in place, so the entries are copied to the
            // output first and this vector stays unchanged.
            Space::copy(this->local_backend_, this->size_, this->vec_, cast_sort->vec_);
            Space::run(this->local_backend_,
                       [&]() { vector_kernels::sort(this->size_, cast_sort->vec_); });
        }
    }

    // True when idx[0 .. n) all lie in [0, bound), checked in the space.
    bool indices_in_range_(int64_t n, const int* idx, int64_t bound) const
    {
        bool in_range = true;
        // idx points into memory of the space, so the test has to run there; reading it directly
        // here would assume that the host can reach it.
        Space::run(this->local_backend_,
                   [&]() { in_range = vector_kernels::indices_in_range(n, idx, bound); });
        return in_range;
    }

    // True when perm[0 .. n) is a permutation of 0 .. n - 1.
    bool is_permutation_(int64_t n, const int* perm) const
    {
        // Nothing to test for an empty list, and returning here avoids a scratch array of length
        // zero.
        if(n == 0)
        {
            return true;
        }

        bool* seen = NULL;
        // The scratch array has one flag for each position and lives in the same space as perm,
        // because the kernel uses both. For n = 3 the list 2, 0, 1 is valid; 0, 0, 2 is not,
        // although its entries are all in range.
        Space::allocate(n, &seen);
        bool valid = true;
        Space::run(this->local_backend_,
                   [&]() { valid = vector_kernels::is_permutation(n, perm, seen); });
        Space::release(&seen);
        return valid;
    }

    // Twin<int> and the vector of the other precision derive from other instantiations of this
    // template. Without the friendship their protected vec_ could not be read here.
    template <typename T, typename B, typename S, template <typename> class W>
    friend class ContiguousVector;

private:
    // The entries of x, a vector of this space of this vector's size.
    const ValueType* same_size_(const BaseVector<ValueType>& x) const
    {
        // The pointer form of dynamic_cast gives null for a vector of another space, which the
        // next check catches before anything is dereferenced.
        const Twin<ValueType>* cast_x = dynamic_cast<const Twin<ValueType>*>(&x);

        velquin_assert(cast_x != NULL);
        velquin_assert(this->size_ == cast_x->size_);

        return cast_x->vec_;
    }

    // The entries of x and y, vectors of this space of this vector's size.
    void same_sizes_(const BaseVector<ValueType>& x, const BaseVector<ValueType>& y,
                     const ValueType** xv, const ValueType** yv) const
    {
        const Twin<ValueType>* cast_x = dynamic_cast<const Twin<ValueType>*>(&x);
        const Twin<ValueType>* cast_y = dynamic_cast<const Twin<ValueType>*>(&y);

        velquin_assert(cast_x != NULL);
        velquin_assert(cast_y != NULL);
        velquin_assert(this->size_ == cast_x->size_);
        velquin_assert(this->size_ == cast_y->size_);

        *xv = cast_x->vec_;
        *yv = cast_y->vec_;
    }

    // The entries of a prefix sum's source, a vector of this space of this
    // vector's size.
    const ValueType* prefix_source_(const BaseVector<ValueType>& vec) const
    {
        const Twin<ValueType>* cast_vec = dynamic_cast<const Twin<ValueType>*>(&vec);

        velquin_assert(cast_vec != NULL);
        velquin_assert(this->size_ == cast_vec->size_);

        return cast_vec->vec_;
    }

    // src_offset + size <= src_size and dst_offset + size <= dst_size,
    // written so that no sum can overflow; src_text states the first as the
    // caller names its source.
    static void check_range_(int64_t src_offset, int64_t dst_offset, int64_t size, int64_t src_size,
                             int64_t dst_size, const char* src_text)
    {
        // The sign of size is not tested here; both callers require size > 0 beforehand.
        velquin_assert(src_offset >= 0);
        velquin_assert(dst_offset >= 0);
        // The order of the two tests matters: once src_offset is known to lie between 0 and
        // src_size, the subtraction cannot leave the range of int64_t, while src_offset + size
        // could for a huge size.
        velquin_assert_text(src_offset <= src_size && size <= src_size - src_offset, src_text);
        velquin_assert_text(dst_offset <= dst_size && size <= dst_size - dst_offset,
                            "dst_offset + size <= this->size_");
    }

    // An index vector of this space with as many entries as the values
    // vector of this space, each a position of this vector.
    template <typename Values>
    void check_indices_(const Twin<int>* cast_idx, const Values* cast_vec) const
    {
        // The null tests come first because the lines below dereference both pointers. Values is a
        // template parameter so that constant and writable vectors can both be passed.
        velquin_assert(cast_idx != NULL);
        velquin_assert(cast_vec != NULL);
        velquin_assert(cast_vec->size_ == cast_idx->size_);
        // For a vector of 5 entries the index 0, 4, 4 passes, while -1 or 5 fails. Repeated
        // positions are allowed.
        velquin_assert(this->indices_in_range_(cast_idx->size_, cast_idx->vec_, this->size_));
    }

    // A permutation of this vector's positions, of this space.
    const int* permutation_of_(const BaseVector<int>& permutation) const
    {
        const Twin<int>* cast_perm = dynamic_cast<const Twin<int>*>(&permutation);

        velquin_assert(cast_perm != NULL);
        // The size has to match before the entries are tested: the permutation test runs over the
        // length of the index vector, and a shorter one could be a valid permutation of fewer
        // positions.
        velquin_assert(this->size_ == cast_perm->size_);
        this->check_permutation_(cast_perm, true);

        return cast_perm->vec_;
    }

    // The entries of a permutation vector of this vector's size: every
    // position once, or for a gather (bijection false) positions only.
    void check_permutation_(const Twin<int>* cast_perm, bool bijection) const
    {
        if(bijection)
        {
            // Needed when writing through the positions. With 0, 0, 2 entry 0 would be written
            // twice and entry 1 would keep its old value, and two ranges running at once could
            // write the same entry.
            velquin_assert(this->is_permutation_(cast_perm->size_, cast_perm->vec_));
        }
        else
        {
            // Reading through the positions writes each destination entry once whatever they are,
            // so staying in range is enough.
            velquin_assert(this->indices_in_range_(cast_perm->size_, cast_perm->vec_, this->size_));
        }
    }

    // dst[perm[i]] = src[i], or dst[i] = src[perm[i]] backward.
    void permute_(ValueType* dst, const ValueType* src, const int* p, bool backward)
    {
        // For src 10, 20, 30 and p 2, 0, 1 the forward pass gives 20, 30, 10 and the backward pass
        // 30, 10, 20, so each undoes the other. dst and src must be different arrays, otherwise
        // entries would be overwritten before they are read.
        Space::run_range(this->local_backend_, this->size_,
                         [=](int64_t begin, int64_t end)
                         {
                             if(backward)
                             {
                                 vector_kernels::permute_backward(begin, end, dst, src, p);
                             }
                             else
                             {
                                 vector_kernels::permute(begin, end, dst, src, p);
                             }
                         });
    }

    void permute_in_place_(const BaseVector<int>& permutation, bool backward)
    {
        const int* const p = this->permutation_of_(permutation);

        if(this->size_ == 0)
        {
            return;
        }

        ValueType* tmp = NULL;
        Space::allocate(this->size_, &tmp);
        // The copy keeps the old entries readable while vec_ is overwritten. It must be complete
        // before permute_ starts, and tmp may be released only after permute_ is done.
        Space::copy(this->local_backend_, this->size_, this->vec_, tmp);

        this->permute_(this->vec_, tmp, p, backward);

        Space::release(&tmp);
    }

    void copy_permuted_(const BaseVector<ValueType>& src, const BaseVector<int>& permutation,
                        bool backward)
    {
        // No temporary is used here, so source and destination have to be different vectors;
        // permute_in_place_ handles the case of a single vector.
        velquin_assert(this != &src);

        const Twin<int>* cast_perm = dynamic_cast<const Twin<int>*>(&permutation);
        const Twin<ValueType>* cast_vec = dynamic_cast<const Twin<ValueType>*>(&src);

        velquin_assert(cast_perm != NULL);
        velquin_assert(cast_vec != NULL);
        // An empty destination is not allocated to fit, unlike in copy_from_twin_; the caller has
        // to size it first.
        velquin_assert(cast_vec->size_ == this->size_);
        velquin_assert(cast_perm->size_ == this->size_);
        // Forward needs each position exactly once, backward only positions in range, hence the
        // negated flag.
        this->check_permutation_(cast_perm, !backward);

        this->permute_(this->vec_, cast_vec->vec_, cast_perm->vec_, backward);
    }
};
} // namespace velquin
