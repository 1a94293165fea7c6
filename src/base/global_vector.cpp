/*
 * Implements a vector spread over several processes, where each process keeps its own share in one
 * interior LocalVector and reads global and local sizes from a layout held by pointer. A layout
 * must be attached before Allocate or SetDataPtr, which turn a global size into this process's
 * share. Arithmetic, moves between host and accelerator and element access then go straight to the
 * interior. File output writes one small head file from rank 0 plus one file per rank, and input
 * follows the head file back to this rank's own entries.
 */
#include "base/global_vector.hpp"
#include "base/backend_manager.hpp"
#include "base/head_file.hpp"
#include "base/parallel_manager.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

#include <cmath>
#include <complex>

namespace velquin
{
namespace
{
// These overloads let Norm call one name for each instantiated ValueType and get the same type
// back: float stays float, double stays double, and a complex argument selects the template below
// and gives a complex root.
float square_root(float x)
{
    return std::sqrt(x);
}
double square_root(double x)
{
    return std::sqrt(x);
}
template <typename T> std::complex<T> square_root(const std::complex<T>& x)
{
    return std::sqrt(x);
}
} // namespace

template <typename ValueType> GlobalVector<ValueType>::GlobalVector()
{
    log_debug(this, "GlobalVector::GlobalVector()");

    LOG_INFO("Multinode support disabled");
    FATAL_ERROR(__FILE__, __LINE__);
}

// Keeps only the address of pm, so the layout must outlive this vector or be replaced through
// SetParallelManager. No entries are allocated here; the interior gets its size later from
// Allocate, SetDataPtr or a file read.
template <typename ValueType> GlobalVector<ValueType>::GlobalVector(const ParallelManager& pm)
{
    log_debug(this, "GlobalVector::GlobalVector()", (const void*)&pm);

    velquin_assert(pm.Status() == true);

    this->object_name_ = "";
    this->pm_ = &pm;
}

template <typename ValueType> GlobalVector<ValueType>::~GlobalVector()
{
    log_debug(this, "GlobalVector::~GlobalVector()");

    // Clear is virtual, but called from a destructor it resolves to this class's version, so it
    // touches the interior only. The layout is not deleted, because the vector merely refers to
    // it.
    this->Clear();
}

// Drops the entries but keeps the layout pointer and the object name, so Allocate or SetDataPtr
// can follow without attaching the layout again.
template <typename ValueType> void GlobalVector<ValueType>::Clear()
{
    log_debug(this, "GlobalVector::Clear()");

    this->vector_interior_.Clear();
}

// Swaps the layout pointer and leaves the interior as it is. If the current entries match neither
// local count of the new layout, GetSize reports 0 until the vector is allocated or filled again.
template <typename ValueType>
void GlobalVector<ValueType>::SetParallelManager(const ParallelManager& pm)
{
    log_debug(this, "GlobalVector::SetParallelManager()", (const void*)&pm);

    velquin_assert(pm.Status() == true);

    this->pm_ = &pm;
}

// Hands out the real interior, not a copy. Resizing it through this reference bypasses the layout
// checks in Allocate and SetDataPtr, and GetSize depends on the interior's length matching the
// layout.
template <typename ValueType> LocalVector<ValueType>& GlobalVector<ValueType>::GetInterior()
{
    log_debug(this, "GlobalVector::GetInterior()");

    return this->vector_interior_;
}

template <typename ValueType>
const LocalVector<ValueType>& GlobalVector<ValueType>::GetInterior() const
{
    log_debug(this, "GlobalVector::GetInterior() const");

    return this->vector_interior_;
}

template <typename ValueType> int64_t GlobalVector<ValueType>::GetLocalSize() const
{
    return this->vector_interior_.GetSize();
}

// The global size is not stored; it is worked out on each call by matching the interior's length
// against the layout's local counts. The layout pointer is dereferenced without a check, so one
// must be attached.
template <typename ValueType> int64_t GlobalVector<ValueType>::GetSize() const
{
    const int64_t local = this->GetLocalSize();
    // Example: with 50 local of 200 global rows and 40 local of 160 global columns, an interior of
    // 40 entries fails this test, passes the next one and yields 160. An interior of 45 entries
    // matches neither and yields 0.
    if(local == this->pm_->GetLocalNrow())
    {
        return this->pm_->GetGlobalNrow();
    }
    if(local == this->pm_->GetLocalNcol())
    {
        return this->pm_->GetGlobalNcol();
    }
    return 0;
}

// Goes the opposite way to GetSize, from a global size to this process's share. With 200 global
// rows, 160 global columns and local counts 50 and 40, a size of 200 gives 50, 160 gives 40 and
// 100 gives -1.
template <typename ValueType> int64_t GlobalVector<ValueType>::LocalSizeOf_(int64_t size) const
{
    int64_t local_size = -1;
    if(this->pm_->GetGlobalNrow() == size)
    {
        local_size = this->pm_->GetLocalNrow();
    }
    if(this->pm_->GetGlobalNcol() == size)
    {
        local_size = this->pm_->GetLocalNcol();
    }
    return local_size;
}

// Goes through GetSize and the layout, so it needs an attached layout even when there are no
// entries yet.
template <typename ValueType> void GlobalVector<ValueType>::Info() const
{
    std::string current;
    if(this->is_host_())
    {
        current = _velquin_host_name[0];
    }
    else
    {
        // The interior must be in one of two places; once it is known not to be on the host, it
        // has to be on the accelerator for the backend name to be right.
        velquin_assert(this->is_accel_() == true);
        current = _velquin_backend_name_of(this->local_backend_.backend);
    }

    // The precision is the storage width of one entry, so double prints 64bit and
    // std::complex<double> prints 128bit. The subdomain count is the layout's number of processes.
    LOG_INFO("GlobalVector"
             << " name=" << this->object_name_ << ";"
             << " size=" << this->GetSize() << ";"
             << " prec=" << 8 * sizeof(ValueType) << "bit;"
             << " subdomains=" << this->pm_->num_procs_ << ";"
             << " host backend={" << _velquin_host_name[0] << "};"
             << " accelerator backend={" << _velquin_backend_name_of(this->local_backend_.backend)
             << "};"
             << " current=" << current);
}

template <typename ValueType> bool GlobalVector<ValueType>::Check() const
{
    log_debug(this, "GlobalVector::Check()");

    return this->vector_interior_.Check();
}

template <typename ValueType> bool GlobalVector<ValueType>::is_host_() const
{
    return this->vector_interior_.is_host_();
}

template <typename ValueType> bool GlobalVector<ValueType>::is_accel_() const
{
    return this->vector_interior_.is_accel_();
}

// The size is global and must equal the layout's global row or column count. For example, size 200
// on a process that owns 50 of 200 rows allocates 50 interior entries. Each process calls this
// with the same global size and gets its own share.
template <typename ValueType> void GlobalVector<ValueType>::Allocate(std::string name, int64_t size)
{
    log_debug(this, "GlobalVector::Allocate()", name, size);

    // The layout is tested first because the next check and LocalSizeOf_ both dereference it.
    velquin_assert(this->pm_ != NULL);
    velquin_assert(this->pm_->global_nrow_ == size || this->pm_->global_ncol_ == size);

    this->object_name_ = name;

    const int64_t local_size = this->LocalSizeOf_(size);
    velquin_assert(local_size != -1);

    this->vector_interior_.Allocate("Interior of " + name, local_size);
}

template <typename ValueType>
void GlobalVector<ValueType>::SetDataPtr(ValueType** ptr, std::string name, int64_t size)
{
    log_debug(this, "GlobalVector::SetDataPtr()", ptr, name, size);

    // All arguments are checked before Clear, so a rejected call leaves the old entries in place.
    // The buffer behind ptr has to hold this process's local count of entries, not the global size
    // passed in.
    velquin_assert(ptr != NULL);
    velquin_assert(*ptr != NULL);
    velquin_assert(this->pm_ != NULL);
    velquin_assert(this->pm_->global_nrow_ == size || this->pm_->global_ncol_ == size);

    // The old entries go first, since the interior is about to take over a different buffer.
    this->Clear();

    this->object_name_ = name;

    const int64_t local_size = this->LocalSizeOf_(size);
    velquin_assert(local_size != -1);

    this->vector_interior_.SetDataPtr(ptr, "Interior of " + name, local_size);
}

// Passes the interior's buffer out through ptr. The object name and layout stay attached, so the
// vector can be given new entries afterwards.
template <typename ValueType> void GlobalVector<ValueType>::LeaveDataPtr(ValueType** ptr)
{
    log_debug(this, "GlobalVector::LeaveDataPtr()", ptr);

    velquin_assert(ptr != NULL);
    // The caller must pass in a null pointer, so that no buffer it still holds is overwritten and
    // lost. An empty vector is rejected by the next check, as it has no entries to hand over.
    velquin_assert(*ptr == NULL);
    velquin_assert(this->vector_interior_.GetSize() > 0);

    this->vector_interior_.LeaveDataPtr(ptr);
}

// The index counts within this process's share: with 50 local entries, 0 to 49 are valid on each
// such process, and the same index names a different global entry on another rank.
template <typename ValueType> ValueType& GlobalVector<ValueType>::operator[](int64_t i)
{
    log_debug(this, "GlobalVector::operator[]()", i);

    velquin_assert((i >= 0) && (i < this->GetLocalSize()));

    return this->vector_interior_[i];
}

template <typename ValueType> const ValueType& GlobalVector<ValueType>::operator[](int64_t i) const
{
    log_debug(this, "GlobalVector::operator[]() const", i);

    velquin_assert((i >= 0) && (i < this->GetLocalSize()));

    return this->vector_interior_[i];
}

template <typename ValueType>
void GlobalVector<ValueType>::CopyFrom(const GlobalVector<ValueType>& src)
{
    log_debug(this, "GlobalVector::CopyFrom()", (const void*)&src);

    velquin_assert(this != &src);
    // Layouts are compared by address, not by content. Two managers with identical sizes still
    // fail here; equal addresses guarantee that both vectors are split in the same way.
    velquin_assert(this->pm_ == src.pm_);

    this->vector_interior_.CopyFrom(src.vector_interior_);
}

template <typename ValueType>
void GlobalVector<ValueType>::CloneFrom(const GlobalVector<ValueType>& src)
{
    log_debug(this, "GlobalVector::CloneFrom()", (const void*)&src);

    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType> int64_t GlobalVector<ValueType>::Amax(ValueType& value) const
{
    log_debug(this, "GlobalVector::Amax()", value);

    FATAL_ERROR(__FILE__, __LINE__);
}

template <typename ValueType> ValueType GlobalVector<ValueType>::Norm() const
{
    log_debug(this, "GlobalVector::Norm()");

    // Squares and sums through Dot with the vector itself, then takes the root: entries 3 and 4
    // give a Dot of 25 and a norm of 5. Whatever range of entries Dot covers is also the range of
    // the norm.
    return square_root(this->Dot(*this));
}

template <typename ValueType>
void GlobalVector<ValueType>::Restriction(const GlobalVector<ValueType>&, const LocalVector<int>&)
{
}

template <typename ValueType>
void GlobalVector<ValueType>::Prolongation(const GlobalVector<ValueType>&, const LocalVector<int>&)
{
}

// Operations that only forward to the interior part: trace, then the interior
// operation with the interior parts of the vector arguments.
#define VELQUIN_FORWARD(result, signature, text, call, ...)                                        \
    template <typename ValueType> result GlobalVector<ValueType>::signature                        \
    {                                                                                              \
        log_debug(this, text, ##__VA_ARGS__);                                                      \
        return this->vector_interior_.call;                                                        \
    }

// Commas inside the parentheses of a signature or call do not split macro arguments, so whole
// parameter lists can be passed. Arguments after the call are only for the trace; ## drops the
// comma when there are none. Returning a void expression is legal C++, so one macro serves both
// void and value results. Vector arguments are traced by address.
VELQUIN_FORWARD(void, MoveToAccelerator(), "GlobalVector::MoveToAccelerator()", MoveToAccelerator())
VELQUIN_FORWARD(void, MoveToHost(), "GlobalVector::MoveToHost()", MoveToHost())
VELQUIN_FORWARD(void, Zeros(), "GlobalVector::Zeros()", Zeros())
VELQUIN_FORWARD(void, Ones(), "GlobalVector::Ones()", Ones())
VELQUIN_FORWARD(void, SetValues(ValueType val), "GlobalVector::SetValues()", SetValues(val), val)
VELQUIN_FORWARD(void, SetRandomUniform(unsigned long long seed, ValueType a, ValueType b),
                "GlobalVector::SetRandomUniform()", SetRandomUniform(seed, a, b), seed, a, b)
VELQUIN_FORWARD(void, SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var),
                "GlobalVector::SetRandomNormal()", SetRandomNormal(seed, mean, var), seed, mean,
                var)
VELQUIN_FORWARD(void, AddScale(const GlobalVector<ValueType>& x, ValueType alpha),
                "GlobalVector::Addscale()", AddScale(x.vector_interior_, alpha), (const void*)&x,
                alpha)
VELQUIN_FORWARD(void, ScaleAdd(ValueType alpha, const GlobalVector<ValueType>& x),
                "GlobalVector::ScaleAdd()", ScaleAdd(alpha, x.vector_interior_), alpha,
                (const void*)&x)
VELQUIN_FORWARD(void,
                ScaleAdd2(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta,
                          const GlobalVector<ValueType>& y, ValueType gamma),
                "GlobalVector::ScaleAdd2()",
                ScaleAdd2(alpha, x.vector_interior_, beta, y.vector_interior_, gamma), alpha,
                (const void*)&x, beta, (const void*)&y, gamma)
VELQUIN_FORWARD(void,
                ScaleAddScale(ValueType alpha, const GlobalVector<ValueType>& x, ValueType beta),
                "GlobalVector::ScaleAddScale()", ScaleAddScale(alpha, x.vector_interior_, beta),
                alpha, (const void*)&x, beta)
VELQUIN_FORWARD(void, Scale(ValueType alpha), "GlobalVector::Scale()", Scale(alpha), alpha)
VELQUIN_FORWARD(ValueType, Dot(const GlobalVector<ValueType>& x) const, "GlobalVector::Dot()",
                Dot(x.vector_interior_), (const void*)&x)
VELQUIN_FORWARD(ValueType, DotNonConj(const GlobalVector<ValueType>& x) const,
                "GlobalVector::DotNonConj()", DotNonConj(x.vector_interior_), (const void*)&x)
VELQUIN_FORWARD(ValueType, Reduce() const, "GlobalVector::Reduce()", Reduce())
VELQUIN_FORWARD(ValueType, InclusiveSum(), "GlobalVector::InclusiveSum()", InclusiveSum())
VELQUIN_FORWARD(ValueType, InclusiveSum(const GlobalVector<ValueType>& vec),
                "GlobalVector::InclusiveSum()", InclusiveSum(vec.vector_interior_),
                (const void*)&vec)
VELQUIN_FORWARD(ValueType, ExclusiveSum(), "GlobalVector::ExclusiveSum()", ExclusiveSum())
VELQUIN_FORWARD(ValueType, ExclusiveSum(const GlobalVector<ValueType>& vec),
                "GlobalVector::ExclusiveSum()", ExclusiveSum(vec.vector_interior_),
                (const void*)&vec)
VELQUIN_FORWARD(ValueType, Asum() const, "GlobalVector::Asum()", Asum())
VELQUIN_FORWARD(void, PointWiseMult(const GlobalVector<ValueType>& x),
                "GlobalVector::PointWiseMult()", PointWiseMult(x.vector_interior_), (const void*)&x)
VELQUIN_FORWARD(void,
                PointWiseMult(const GlobalVector<ValueType>& x, const GlobalVector<ValueType>& y),
                "GlobalVector::PointWiseMult()",
                PointWiseMult(x.vector_interior_, y.vector_interior_), (const void*)&x,
                (const void*)&y)
VELQUIN_FORWARD(void, Power(double power), "GlobalVector::Power()", Power(power), power)
#undef VELQUIN_FORWARD

// Files: a head file naming each rank's file, relative to the head file, and
// one ordinary vector file per rank with that rank's interior entries.

template <typename ValueType>
void GlobalVector<ValueType>::WriteFile_(const std::string& filename,
                                         void (LocalVector<ValueType>::*write)(const std::string&)
                                             const) const
{
    // The name is checked before anything is written, because the head file will refer to the rank
    // files by names built from it.
    require_listable_name(filename, "GlobalVector");

    // Only rank 0 writes the shared head file, so processes do not compete for it. Each rank then
    // writes its own part, so all of them must make this call; rank 2 writing x.vec produces
    // x.vec.rank.2.
    if(this->pm_->rank_ == 0)
    {
        if(!write_head_file(filename, this->pm_->num_procs_, {".rank."}))
        {
            LOG_INFO("Cannot open GlobalVector file [write]: " << filename);
            FATAL_ERROR(__FILE__, __LINE__);
        }
    }

    (this->vector_interior_.*write)(filename + ".rank." + std::to_string(this->pm_->rank_));
}

template <typename ValueType>
void GlobalVector<ValueType>::ReadFile_(const std::string& filename,
                                        void (LocalVector<ValueType>::*read)(const std::string&))
{
    velquin_assert(this->pm_->Status() == true);

    std::vector<std::string> names;
    std::string bad;
    // Asks for the one file name that belongs to this rank. On failure, bad holds the name that is
    // logged before the fatal error.
    if(!read_head_file(filename, this->pm_->rank_, 1, &names, &bad))
    {
        LOG_INFO("Cannot open GlobalVector file [read]: " << bad);
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // Read beside the interior, which changes only when the entries fit the layout.
    LocalVector<ValueType> part;
    // The temporary takes the interior's backend setting before it reads, so the buffer passed
    // over later comes from a vector with the same backend configuration.
    part.CloneBackend(this->vector_interior_);
    (part.*read)(names[0]);

    const int64_t n = part.GetSize();
    // Either local count is accepted, since a vector may follow the rows or the columns. With
    // local counts 50 and 40, a file with 45 entries stops here and the old interior is still
    // intact.
    if(n != this->pm_->GetLocalNrow() && n != this->pm_->GetLocalNcol())
    {
        LOG_INFO("GlobalVector file " << names[0] << " holds " << n
                                      << " entries, which is no local size of the layout");
        FATAL_ERROR(__FILE__, __LINE__);
    }

    // Starts as null because LeaveDataPtr expects a null target. The buffer then moves from the
    // temporary to the interior, so the entries are not copied.
    ValueType* data = NULL;
    if(n > 0)
    {
        part.LeaveDataPtr(&data);
    }
    this->vector_interior_.Clear();
    this->vector_interior_.SetDataPtr(&data, names[0], n);

    // The whole vector is named after the head file, while the interior took the name of this
    // rank's file.
    this->object_name_ = filename;
}

template <typename ValueType>
void GlobalVector<ValueType>::WriteFileASCII(const std::string& filename) const
{
    log_debug(this, "GlobalVector::WriteFileASCII()", filename);
    // The text and binary variants differ only in the LocalVector member function passed here;
    // head file and naming are shared.
    this->WriteFile_(filename, &LocalVector<ValueType>::WriteFileASCII);
}

template <typename ValueType>
void GlobalVector<ValueType>::WriteFileBinary(const std::string& filename) const
{
    log_debug(this, "GlobalVector::WriteFileBinary()", filename);
    this->WriteFile_(filename, &LocalVector<ValueType>::WriteFileBinary);
}

template <typename ValueType>
void GlobalVector<ValueType>::ReadFileASCII(const std::string& filename)
{
    log_debug(this, "GlobalVector::ReadFileASCII()", filename);
    this->ReadFile_(filename, &LocalVector<ValueType>::ReadFileASCII);
}

template <typename ValueType>
void GlobalVector<ValueType>::ReadFileBinary(const std::string& filename)
{
    log_debug(this, "GlobalVector::ReadFileBinary()", filename);
    this->ReadFile_(filename, &LocalVector<ValueType>::ReadFileBinary);
}

// The member definitions live in this source file, so other sources can link only against the
// value types instantiated here. A new value type must be added to the list behind
// VELQUIN_FOR_FLOAT_TYPES.
#define VELQUIN_INSTANTIATE_GLOBAL_VECTOR(T) template class GlobalVector<T>;
VELQUIN_FOR_FLOAT_TYPES(VELQUIN_INSTANTIATE_GLOBAL_VECTOR)
#undef VELQUIN_INSTANTIATE_GLOBAL_VECTOR
} // namespace velquin
