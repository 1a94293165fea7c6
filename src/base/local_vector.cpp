/*
 * Vector front end that keeps its entries in a host or an accelerator backend object and forwards
 * the work to the active one through vector_. A move builds an object on the other side, copies
 * the entries, redirects vector_ and deletes the source. An asynchronous move stops after starting
 * the copy, so both objects exist and asyncf_ is set until Sync finishes the switch. Binary
 * operations need their operands on one side, while whole-vector copies may cross sides. Work that
 * needs the host, such as file access and coarse extraction, goes through a temporary host vector
 * or a move there and back.
 */
#include "base/local_vector.hpp"
#include "base/backend_manager.hpp"
#include "base/base_vector.hpp"
#include "base/host/host_vector.hpp"
#include "utils/def.hpp"
#include "utils/log.hpp"
#include "utils/types.hpp"

namespace velquin
{
// Every operation writes its trace record first, then checks its arguments
// (sizes and offsets before sides), then hands the work to vector_; those
// that visit the entries skip the backend call for an empty vector.

template <typename ValueType> LocalVector<ValueType>::LocalVector()
{
    log_debug(this, "LocalVector::LocalVector()");

    this->object_name_ = "";

    // A new vector starts on the host. Check, WriteFile_ and HostFallback_ rely on this: they copy
    // into a fresh vector and get a host copy whatever the side of the source.
    this->vector_host_ = new HostVector<ValueType>(this->local_backend_);
    this->vector_accel_ = NULL;
    // vector_ owns nothing itself; it names one of the two objects. The other methods use it
    // without a null test, so it has to name a live object until the destructor ends.
    this->vector_ = this->vector_host_;
}

template <typename ValueType> LocalVector<ValueType>::~LocalVector()
{
    log_debug(this, "LocalVector::~LocalVector()");

    // Clear works through vector_, so it has to run before the objects are deleted.
    this->Clear();

    // vector_ is one of the two; both exist while a move is pending.
    delete this->vector_host_;
    // Outside a pending move one of the two pointers is NULL, and deleting NULL does nothing.
    delete this->vector_accel_;
    this->vector_host_ = NULL;
    this->vector_accel_ = NULL;
    this->vector_ = NULL;
}

// Blocking move. Without an available accelerator, or when the entries are already there, nothing
// changes and no error is raised, so callers need not test the side first.
template <typename ValueType> void LocalVector<ValueType>::MoveToAccelerator()
{
    log_debug(this, "LocalVector::MoveToAccelerator()");

    if(_velquin_available_accelerator() && this->is_host_())
    {
        // replaces the target of a pending asynchronous move, if any
        delete this->vector_accel_;

        this->vector_accel_ = _velquin_init_base_backend_vector<ValueType>(this->local_backend_);
        // The host object holds the valid entries, so the copy has to finish before that object is
        // deleted below.
        this->vector_accel_->CopyFrom(*this->vector_host_);

        // Redirected before the delete, so that vector_ does not name a freed object.
        this->vector_ = this->vector_accel_;
        delete this->vector_host_;
        this->vector_host_ = NULL;
    }
}

// Mirror of MoveToAccelerator: a vector already on the host is left alone, and otherwise the
// accelerator object is deleted once its entries have been copied.
template <typename ValueType> void LocalVector<ValueType>::MoveToHost()
{
    log_debug(this, "LocalVector::MoveToHost()");

    if(_velquin_available_accelerator() && this->is_accel_())
    {
        // replaces the target of a pending asynchronous move, if any
        delete this->vector_host_;

        this->vector_host_ = new HostVector<ValueType>(this->local_backend_);
        // Has to come before the accelerator object is deleted, since that object is the source of
        // the entries.
        this->vector_host_->CopyFrom(*this->vector_accel_);

        this->vector_ = this->vector_host_;
        delete this->vector_accel_;
        this->vector_accel_ = NULL;
    }
}

// Starts the copy and returns with vector_ still on the host object. Sync has to be called to
// complete the move.
template <typename ValueType> void LocalVector<ValueType>::MoveToAcceleratorAsync()
{
    log_debug(this, "LocalVector::MoveToAcceleratorAsync()");

    // Only one asynchronous operation may be pending per vector, because the single flag cannot
    // tell two of them apart.
    velquin_assert(this->asyncf_ == false);

    if(_velquin_available_accelerator() && this->is_host_())
    {
        // No delete is needed first: both objects exist only while asyncf_ is true, so with the
        // flag false and the vector on the host this pointer is NULL.
        this->vector_accel_ = _velquin_init_base_backend_vector<ValueType>(this->local_backend_);
        this->vector_accel_->CopyFromAsync(*this->vector_host_);

        // the data stay on the host until Sync
        this->asyncf_ = true;
    }
}

// Counterpart of MoveToAcceleratorAsync. If the vector is already on the host, no copy starts and
// asyncf_ stays false, so a later Sync has nothing to do.
template <typename ValueType> void LocalVector<ValueType>::MoveToHostAsync()
{
    log_debug(this, "LocalVector::MoveToHostAsync()");

    velquin_assert(this->asyncf_ == false);

    if(_velquin_available_accelerator() && this->is_accel_())
    {
        // The host pointer is NULL here for the same reason as in the other direction, so no
        // object is lost by the assignment.
        this->vector_host_ = new HostVector<ValueType>(this->local_backend_);
        this->vector_host_->CopyFromAsync(*this->vector_accel_);

        // the data stay on the accelerator until Sync
        this->asyncf_ = true;
    }
}

// Completes a pending asynchronous move or copy. During a move vector_ still names the source,
// which gives the direction: after MoveToAcceleratorAsync it equals vector_host_, so Sync waits,
// redirects it to vector_accel_ and deletes the host object. With nothing pending the call has no
// effect.
template <typename ValueType> void LocalVector<ValueType>::Sync()
{
    log_debug(this, "LocalVector::Sync()");

    if(this->asyncf_ == true)
    {
        // Two live objects mean a pending move. CopyFromAsync sets the same flag but creates no
        // second object, so it takes the last branch, which only waits.
        if((this->vector_accel_ != NULL) && (this->vector_host_ != NULL))
        {
            const bool accelerator = _velquin_available_accelerator();

            if(accelerator && (this->vector_ == this->vector_accel_))
            {
                // The wait has to come before the delete, because the running copy may still be
                // reading the source object.
                _velquin_sync();

                this->vector_ = this->vector_host_;
                delete this->vector_accel_;
                this->vector_accel_ = NULL;
            }
            else if(accelerator && (this->vector_ == this->vector_host_))
            {
                // Same order as above: wait first, then switch sides and free the host source.
                _velquin_sync();

                this->vector_ = this->vector_accel_;
                delete this->vector_host_;
                this->vector_host_ = NULL;
            }
            else
            {
                // The accelerator went away: the move is abandoned, the data
                // stay where they came from and the unused target is dropped.
                if(this->vector_ == this->vector_host_)
                {
                    delete this->vector_accel_;
                    this->vector_accel_ = NULL;
                }
                else
                {
                    delete this->vector_host_;
                    this->vector_host_ = NULL;
                }
            }
        }
        else
        {
            // an asynchronous copy
            _velquin_sync();
        }
    }

    // Cleared on every path, which allows the next asynchronous operation to pass its assertion.
    this->asyncf_ = false;
}

template <typename ValueType> void LocalVector<ValueType>::Info() const
{
    std::string current_backend_name;

    // While an asynchronous move is pending this reports the source side, because vector_ has not
    // been switched yet.
    if(this->is_host_())
    {
        current_backend_name = _velquin_host_name[0];
    }
    else
    {
        velquin_assert(this->vector_ == this->vector_accel_);
        current_backend_name = _velquin_backend_name_of(this->local_backend_.backend);
    }

    // The precision is the storage size of one entry in bits; an 8-byte double, for example, gives
    // 8 * 8 = 64bit.
    LOG_INFO("LocalVector"
             << " name=" << this->object_name_ << ";"
             << " size=" << this->GetSize() << ";"
             << " prec=" << 8 * sizeof(ValueType) << "bit;"
             << " host backend={" << _velquin_host_name[0] << "};"
             << " accelerator backend={" << _velquin_backend_name_of(this->local_backend_.backend)
             << "};"
             << " current=" << current_backend_name);
}

// The size is not stored in the front end but asked of the active object, so it follows each
// Allocate, Clear or move without extra bookkeeping.
template <typename ValueType> int64_t LocalVector<ValueType>::GetSize() const
{
    return this->vector_->GetSize();
}

// A local vector is its own interior. No copy is made, so changes through the returned reference
// change this vector.
template <typename ValueType> LocalVector<ValueType>& LocalVector<ValueType>::GetInterior()
{
    return *this;
}

template <typename ValueType>
const LocalVector<ValueType>& LocalVector<ValueType>::GetInterior() const
{
    return *this;
}

template <typename ValueType> bool LocalVector<ValueType>::Check() const
{
    log_debug(this, "LocalVector::Check()");

    bool check = false;

    if(this->is_accel_())
    {
        // The temporary starts on the host and CopyFrom keeps it there, so the nested Check takes
        // the other branch and the recursion ends after one step.
        LocalVector<ValueType> vec;
        vec.CopyFrom(*this);

        check = vec.Check();

        LOG_WARNING("LocalVector::Check() is performed on the host");
    }
    else
    {
        check = this->vector_->Check();
    }

    return check;
}

// Gives the vector a new name and size on its current side. Old entries are not carried over: a
// positive size replaces the backend object, and size 0 empties the existing one.
template <typename ValueType> void LocalVector<ValueType>::Allocate(std::string name, int64_t size)
{
    log_debug(this, "LocalVector::Allocate()", name, size);

    velquin_assert(size >= 0);

    // The name changes even when size is 0.
    this->object_name_ = name;

    if(size > 0)
    {
        Velquin_Backend_Descriptor backend = this->local_backend_;

        if(this->is_host_())
        {
            // vector_ names the deleted object from here until it is reassigned below, so no call
            // that goes through vector_ may be placed in between.
            delete this->vector_host_;

            this->vector_host_ = new HostVector<ValueType>(backend);
            this->vector_host_->Allocate(size);
            this->vector_ = this->vector_host_;
        }
        else
        {
            velquin_assert(this->vector_ == this->vector_accel_);

            // As on the host, vector_ is invalid until the new object has been created and
            // assigned.
            delete this->vector_accel_;

            this->vector_accel_ = _velquin_init_base_backend_vector<ValueType>(backend);
            velquin_assert(this->vector_accel_ != NULL);

            this->vector_accel_->Allocate(size);
            this->vector_ = this->vector_accel_;
        }
    }
    else
    {
        // The object itself is kept, so vector_ remains valid and the vector stays on its side.
        this->vector_->Clear();
    }
}

// Hands an existing array to the active backend object and sets the caller's pointer to NULL,
// which marks that the array now belongs to the vector. The vector's previous entries are dropped.
template <typename ValueType>
void LocalVector<ValueType>::SetDataPtr(ValueType** ptr, std::string name, int64_t size)
{
    log_debug(this, "LocalVector::SetDataPtr()", ptr, name, size);

    velquin_assert(ptr != NULL);
    velquin_assert(size >= 0);

    // With size 0 the array pointer may be NULL; ptr itself must still be valid because it is
    // written at the end.
    if(size > 0)
    {
        velquin_assert(*ptr != NULL);
    }

    // Empties the backend object before it receives the new array. The side does not change.
    this->Clear();

    this->object_name_ = name;

    this->vector_->SetDataPtr(ptr, size);

    *ptr = NULL;
}

// Reverse of SetDataPtr: the active backend object passes its array out through ptr. The name of
// the vector is left as it was.
template <typename ValueType> void LocalVector<ValueType>::LeaveDataPtr(ValueType** ptr)
{
    log_debug(this, "LocalVector::LeaveDataPtr()", ptr);

    velquin_assert(ptr != NULL);
    // The target must be NULL so that no array the caller still holds is overwritten. SetDataPtr
    // leaves its argument NULL, so the same variable can be used for both calls.
    velquin_assert(*ptr == NULL);
    velquin_assert(this->GetSize() >= 0);

    this->vector_->LeaveDataPtr(ptr);
}

// Drops the entries but keeps the side, the backend object and the name, so the vector can be
// filled again right away.
template <typename ValueType> void LocalVector<ValueType>::Clear()
{
    log_debug(this, "LocalVector::Clear()");

    this->vector_->Clear();
}

template <typename ValueType> void LocalVector<ValueType>::Zeros()
{
    log_debug(this, "LocalVector::Zeros()");

    if(this->GetSize() > 0)
    {
        this->vector_->Zeros();
    }
}

template <typename ValueType> void LocalVector<ValueType>::Ones()
{
    log_debug(this, "LocalVector::Ones()");

    if(this->GetSize() > 0)
    {
        this->vector_->Ones();
    }
}

template <typename ValueType> void LocalVector<ValueType>::SetValues(ValueType val)
{
    log_debug(this, "LocalVector::SetValues()", val);

    if(this->GetSize() > 0)
    {
        this->vector_->SetValues(val);
    }
}

// The seed and both bounds go to the backend as given; their order is not checked here.
template <typename ValueType>
void LocalVector<ValueType>::SetRandomUniform(unsigned long long seed, ValueType a, ValueType b)
{
    log_debug(this, "LocalVector::SetRandomUniform()", seed, a, b);

    if(this->GetSize() > 0)
    {
        this->vector_->SetRandomUniform(seed, a, b);
    }
}

// The parameters are passed on unchanged, and an empty vector ignores them.
template <typename ValueType>
void LocalVector<ValueType>::SetRandomNormal(unsigned long long seed, ValueType mean, ValueType var)
{
    log_debug(this, "LocalVector::SetRandomNormal()", seed, mean, var);

    if(this->GetSize() > 0)
    {
        this->vector_->SetRandomNormal(seed, mean, var);
    }
}

// Direct access to one entry in host memory, bypassing the backend methods. The reference stays
// usable only while the host object keeps its array, so a move, Allocate or Clear ends its life.
template <typename ValueType> ValueType& LocalVector<ValueType>::operator[](int64_t i)
{
    log_debug(this, "LocalVector::operator[]()", i);

    // After a completed move to the accelerator this pointer is NULL, so entries cannot be reached
    // this way until the vector is moved back.
    velquin_assert(this->vector_host_ != NULL);
    // With 5 entries, indices 0 to 4 pass and 5 fails.
    velquin_assert((i >= 0) && (i < vector_host_->size_));

    return this->vector_host_->vec_[i];
}

template <typename ValueType> const ValueType& LocalVector<ValueType>::operator[](int64_t i) const
{
    log_debug(this, "LocalVector::operator[]()", i);

    velquin_assert(this->vector_host_ != NULL);
    velquin_assert((i >= 0) && (i < vector_host_->size_));

    return this->vector_host_->vec_[i];
}

// Shared path of the two readers. The file format is chosen by the member pointer read, which
// works on a HostVector, so an accelerator vector is moved to the host for the reading and moved
// back afterwards.
template <typename ValueType>
void LocalVector<ValueType>::ReadFile_(const std::string& filename, bool clear_first,
                                       void (HostVector<ValueType>::*read)(const std::string&))
{
    if(clear_first)
    {
        // Clearing first means that the move to the host below has no old entries to carry over.
        this->Clear();
    }

    // Remembered now, because MoveToHost changes what is_host_ returns and the original side has
    // to be restored at the end.
    const bool on_host = this->is_host_();

    if(on_host == false)
    {
        this->MoveToHost();
    }

    velquin_assert(this->vector_ == this->vector_host_);

    (this->vector_host_->*read)(filename);

    // The file name replaces any name the vector had.
    this->object_name_ = filename;

    if(on_host == false)
    {
        this->MoveToAccelerator();
    }
}

// Shared path of the two writers. Being const, it cannot move the vector as ReadFile_ does, so an
// accelerator vector is written from a temporary host copy and keeps its side.
template <typename ValueType>
void LocalVector<ValueType>::WriteFile_(const std::string& filename,
                                        void (HostVector<ValueType>::*write)(const std::string&)
                                            const) const
{
    if(this->is_host_())
    {
        velquin_assert(this->vector_ == this->vector_host_);

        (this->vector_host_->*write)(filename);
    }
    else
    {
        LocalVector<ValueType> vec_host;
        // vec_host was created on the host and stays there, so this copy brings the entries
        // across.
        vec_host.CopyFrom(*this);

        velquin_assert(vec_host.vector_ == vec_host.vector_host_);

        (vec_host.vector_host_->*write)(filename);
    }
}

template <typename ValueType>
void LocalVector<ValueType>::ReadFileASCII(const std::string& filename)
{
    log_debug(this, "LocalVector::ReadFileASCII()", filename);

    // the ASCII reader frees the old entries before any move
    this->ReadFile_(filename, true, &HostVector<ValueType>::ReadFileASCII);
}

template <typename ValueType>
void LocalVector<ValueType>::WriteFileASCII(const std::string& filename) const
{
    log_debug(this, "LocalVector::WriteFileASCII()", filename);

    this->WriteFile_(filename, &HostVector<ValueType>::WriteFileASCII);
}

template <typename ValueType>
void LocalVector<ValueType>::ReadFileBinary(const std::string& filename)
{
    log_debug(this, "LocalVector::ReadFileBinary()", filename);

    // Passing false means the old entries are not cleared beforehand and travel with the vector if
    // it has to move to the host.
    this->ReadFile_(filename, false, &HostVector<ValueType>::ReadFileBinary);
}

template <typename ValueType>
void LocalVector<ValueType>::WriteFileBinary(const std::string& filename) const
{
    log_debug(this, "LocalVector::WriteFileBinary()", filename);

    this->WriteFile_(filename, &HostVector<ValueType>::WriteFileBinary);
}

template <typename ValueType>
void LocalVector<ValueType>::CopyFrom(const LocalVector<ValueType>& src)
{
    // The cast makes the trace show the address of the vector and not treat it as a value to
    // print.
    log_debug(this, "LocalVector::CopyFrom()", (const void*)&src);

    velquin_assert(this != &src);

    // either side to either side: the destination keeps its side
    this->vector_->CopyFrom(*src.vector_);
}

// Starts a copy that Sync has to complete. Until then src should stay alive and unchanged, and no
// other asynchronous operation may start on this vector.
template <typename ValueType>
void LocalVector<ValueType>::CopyFromAsync(const LocalVector<ValueType>& src)
{
    log_debug(this, "LocalVector::CopyFromAsync()", (const void*)&src);

    velquin_assert(this->asyncf_ == false);
    velquin_assert(this != &src);

    this->vector_->CopyFromAsync(*src.vector_);

    // Set although only one backend object exists; Sync recognises the copy by that and waits
    // without switching sides.
    this->asyncf_ = true;
}

// Takes its source from the float instantiation, so the entry type may differ between the two
// vectors. The conversion is left to the backend.
template <typename ValueType>
void LocalVector<ValueType>::CopyFromFloat(const LocalVector<float>& src)
{
    log_debug(this, "LocalVector::CopyFromFloat()", (const void*)&src);

    this->vector_->CopyFromFloat(*src.vector_);
}

template <typename ValueType>
void LocalVector<ValueType>::CopyFromDouble(const LocalVector<double>& src)
{
    log_debug(this, "LocalVector::CopyFromDouble()", (const void*)&src);

    this->vector_->CopyFromDouble(*src.vector_);
}

// Copies a range of size entries between two different vectors. Unlike the whole-vector CopyFrom
// it does not cross sides: both must be on the host or both on the accelerator.
template <typename ValueType>
void LocalVector<ValueType>::CopyFrom(const LocalVector<ValueType>& src, int64_t src_offset,
                                      int64_t dst_offset, int64_t size)
{
    log_debug(this, "LocalVector::CopyFrom()", (const void*)&src, src_offset, dst_offset, size);

    velquin_assert(&src != this);
    velquin_assert(src_offset < src.GetSize());
    // The offset must name an existing entry even if size is 0: with 10 entries, offset 9 passes
    // and offset 10 fails.
    velquin_assert(dst_offset < this->GetSize());
    // Side checks compare vector_ with the two owning pointers. During a pending asynchronous move
    // a vector therefore still counts as being on its source side.
    velquin_assert(((this->vector_ == this->vector_host_) && (src.vector_ == src.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (src.vector_ == src.vector_accel_)));

    // the backend checks that both ranges fit
    this->vector_->CopyFrom(*src.vector_, src_offset, dst_offset, size);
}

// Fills this vector with the entries of src reordered by permutation. All three must have equal
// length and be on one side, and the destination must have been allocated beforehand.
template <typename ValueType>
void LocalVector<ValueType>::CopyFromPermute(const LocalVector<ValueType>& src,
                                             const LocalVector<int>& permutation)
{
    log_debug(this, "LocalVector::CopyFromPermute()", (const void*)&src, (const void*)&permutation);

    // The destination is written while src is read, so the two must be distinct; Permute is the
    // in-place variant.
    velquin_assert(&src != this);
    velquin_assert(permutation.GetSize() == this->GetSize());
    velquin_assert(this->GetSize() == src.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (src.vector_ == src.vector_host_) &&
                    (permutation.vector_ == permutation.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (src.vector_ == src.vector_accel_) &&
                    (permutation.vector_ == permutation.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->CopyFromPermute(*src.vector_, *permutation.vector_);
    }
}

// Same preconditions as CopyFromPermute; the backend applies the permutation in the opposite
// direction.
template <typename ValueType>
void LocalVector<ValueType>::CopyFromPermuteBackward(const LocalVector<ValueType>& src,
                                                     const LocalVector<int>& permutation)
{
    log_debug(this, "LocalVector::CopyFromPermuteBackward()", (const void*)&src,
              (const void*)&permutation);

    velquin_assert(&src != this);
    velquin_assert(permutation.GetSize() == this->GetSize());
    velquin_assert(this->GetSize() == src.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (src.vector_ == src.vector_host_) &&
                    (permutation.vector_ == permutation.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (src.vector_ == src.vector_accel_) &&
                    (permutation.vector_ == permutation.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->CopyFromPermuteBackward(*src.vector_, *permutation.vector_);
    }
}

template <typename ValueType>
void LocalVector<ValueType>::CloneFrom(const LocalVector<ValueType>& src)
{
    log_debug(this, "LocalVector::CloneFrom()", (const void*)&src);

    velquin_assert(this != &src);

    // Has to come first: CopyFrom keeps the side of its destination, so copying alone would not
    // make this vector match the backend of src.
    this->CloneBackend(src);
    this->CopyFrom(src);
}

// Copies as many entries as the vector already holds, so it has to be allocated first and data
// must provide at least GetSize() entries.
template <typename ValueType> void LocalVector<ValueType>::CopyFromData(const ValueType* data)
{
    log_debug(this, "LocalVector::CopyFromData()", data);

    // Required even for an empty vector, unlike in CopyFromHostData, which tests the pointer only
    // when there is something to copy.
    velquin_assert(data != NULL);

    if(this->GetSize() > 0)
    {
        this->vector_->CopyFromData(data);
    }

    this->object_name_ = "Imported from vector";
}

template <typename ValueType> void LocalVector<ValueType>::CopyFromHostData(const ValueType* data)
{
    log_debug(this, "LocalVector::CopyFromHostData()", data);

    if(this->GetSize() > 0)
    {
        velquin_assert(data != NULL);

        this->vector_->CopyFromHostData(data);
    }

    // The name is replaced even if the vector is empty and no entry was copied.
    this->object_name_ = "Imported from vector";
}

template <typename ValueType> void LocalVector<ValueType>::CopyToData(ValueType* data) const
{
    log_debug(this, "LocalVector::CopyToData()", data);

    // Checked before the size, so an empty vector also needs a valid pointer here; CopyToHostData
    // accepts NULL in that case.
    velquin_assert(data != NULL);

    if(this->GetSize() > 0)
    {
        this->vector_->CopyToData(data);
    }
}

template <typename ValueType> void LocalVector<ValueType>::CopyToHostData(ValueType* data) const
{
    log_debug(this, "LocalVector::CopyToHostData()", data);

    if(this->GetSize() > 0)
    {
        velquin_assert(data != NULL);

        this->vector_->CopyToHostData(data);
    }
}

// Updates this vector in place from x. Nothing here forbids x being this same vector, in contrast
// to the copy methods.
template <typename ValueType>
void LocalVector<ValueType>::AddScale(const LocalVector<ValueType>& x, ValueType alpha)
{
    log_debug(this, "LocalVector::AddScale()", (const void*)&x, alpha);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->AddScale(*x.vector_, alpha);
    }
}

template <typename ValueType>
void LocalVector<ValueType>::ScaleAdd(ValueType alpha, const LocalVector<ValueType>& x)
{
    log_debug(this, "LocalVector::ScaleAdd()", alpha, (const void*)&x);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->ScaleAdd(alpha, *x.vector_);
    }
}

template <typename ValueType>
void LocalVector<ValueType>::ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x,
                                           ValueType beta)
{
    log_debug(this, "LocalVector::ScaleAddScale()", alpha, (const void*)&x, beta);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->ScaleAddScale(alpha, *x.vector_, beta);
    }
}

// Range variant: the two vectors may differ in length, since only the offsets are checked here.
template <typename ValueType>
void LocalVector<ValueType>::ScaleAddScale(ValueType alpha, const LocalVector<ValueType>& x,
                                           ValueType beta, int64_t src_offset, int64_t dst_offset,
                                           int64_t size)
{
    log_debug(this, "LocalVector::ScaleAddScale()", alpha, (const void*)&x, beta, src_offset,
              dst_offset, size);

    velquin_assert(src_offset < x.GetSize());
    // Strict bound, so an empty vector fails even with offset 0, as 0 < 0 is false.
    velquin_assert(dst_offset < this->GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    // the backend checks that both ranges fit
    if(this->GetSize() > 0)
    {
        this->vector_->ScaleAddScale(alpha, *x.vector_, beta, src_offset, dst_offset, size);
    }
}

// Combines three vectors in one backend call. All need equal length and the same side, and only
// this vector is changed.
template <typename ValueType>
void LocalVector<ValueType>::ScaleAdd2(ValueType alpha, const LocalVector<ValueType>& x,
                                       ValueType beta, const LocalVector<ValueType>& y,
                                       ValueType gamma)
{
    log_debug(this, "LocalVector::ScaleAdd2()", alpha, (const void*)&x, beta, (const void*)&y,
              gamma);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(this->GetSize() == y.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_) &&
                    (y.vector_ == y.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_) &&
                    (y.vector_ == y.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->ScaleAdd2(alpha, *x.vector_, beta, *y.vector_, gamma);
    }
}

template <typename ValueType> void LocalVector<ValueType>::Scale(ValueType alpha)
{
    log_debug(this, "LocalVector::Scale()", alpha);

    if(this->GetSize() > 0)
    {
        this->vector_->Scale(alpha);
    }
}

template <typename ValueType>
ValueType LocalVector<ValueType>::Dot(const LocalVector<ValueType>& x) const
{
    log_debug(this, "LocalVector::Dot()", (const void*)&x);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        return this->vector_->Dot(*x.vector_);
    }

    // An empty product is 0, returned without asking the backend.
    return static_cast<ValueType>(0);
}

// Same checks and same result for empty vectors as Dot, but a separate backend operation.
template <typename ValueType>
ValueType LocalVector<ValueType>::DotNonConj(const LocalVector<ValueType>& x) const
{
    log_debug(this, "LocalVector::DotNonConj()", (const void*)&x);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        return this->vector_->DotNonConj(*x.vector_);
    }

    return static_cast<ValueType>(0);
}

template <typename ValueType> ValueType LocalVector<ValueType>::Norm() const
{
    log_debug(this, "LocalVector::Norm()");

    if(this->GetSize() > 0)
    {
        return this->vector_->Norm();
    }

    // The norm of an empty vector is defined as 0 here.
    return static_cast<ValueType>(0);
}

template <typename ValueType> ValueType LocalVector<ValueType>::Reduce() const
{
    log_debug(this, "LocalVector::Reduce()");

    if(this->GetSize() > 0)
    {
        return this->vector_->Reduce();
    }

    return static_cast<ValueType>(0);
}

// In-place form: the same backend object is passed as input and output, so the backend has to cope
// with both being one.
template <typename ValueType> ValueType LocalVector<ValueType>::InclusiveSum()
{
    log_debug(this, "LocalVector::InclusiveSum()");

    // the prefix sums reach the backend whatever the size
    return this->vector_->InclusiveSum(*this->vector_);
}

// Reads from vec and writes here, leaving vec unchanged.
template <typename ValueType>
ValueType LocalVector<ValueType>::InclusiveSum(const LocalVector<ValueType>& vec)
{
    log_debug(this, "LocalVector::InclusiveSum()", (const void*)&vec);

    // The input may be longer than the output: 3 entries here and 5 in vec pass, the reverse
    // fails. The length of this vector is the smaller one.
    velquin_assert(this->GetSize() <= vec.GetSize());
    velquin_assert(this->is_host_() == vec.is_host_());

    return this->vector_->InclusiveSum(*vec.vector_);
}

// In place like InclusiveSum(), with the vector as its own input, and called even when it is
// empty.
template <typename ValueType> ValueType LocalVector<ValueType>::ExclusiveSum()
{
    log_debug(this, "LocalVector::ExclusiveSum()");

    return this->vector_->ExclusiveSum(*this->vector_);
}

template <typename ValueType>
ValueType LocalVector<ValueType>::ExclusiveSum(const LocalVector<ValueType>& vec)
{
    log_debug(this, "LocalVector::ExclusiveSum()", (const void*)&vec);

    // As for the inclusive sum, vec needs at least as many entries as this vector.
    velquin_assert(this->GetSize() <= vec.GetSize());
    velquin_assert(this->is_host_() == vec.is_host_());

    return this->vector_->ExclusiveSum(*vec.vector_);
}

template <typename ValueType> ValueType LocalVector<ValueType>::Asum() const
{
    log_debug(this, "LocalVector::Asum()");

    if(this->GetSize() > 0)
    {
        return this->vector_->Asum();
    }

    return static_cast<ValueType>(0);
}

// Returns the index from the backend and the matching value through the reference argument.
template <typename ValueType> int64_t LocalVector<ValueType>::Amax(ValueType& value) const
{
    // value is an output, so the trace shows what the caller's variable held before the call.
    log_debug(this, "LocalVector::Amax()", value);

    if(this->GetSize() > 0)
    {
        return this->vector_->Amax(value);
    }

    // For an empty vector value is still set, to 0, and the index -1 says that there is no entry.
    // Callers must test for -1 before using the result as an index.
    value = static_cast<ValueType>(0);

    return -1;
}

// One-operand form: this vector is both a factor and the result, so its old entries are lost.
template <typename ValueType>
void LocalVector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x)
{
    log_debug(this, "LocalVector::PointWiseMult()", (const void*)&x);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->PointWiseMult(*x.vector_);
    }
}

// Two-operand form: the factors are x and y, and this vector only receives the result. It must
// already have their length.
template <typename ValueType>
void LocalVector<ValueType>::PointWiseMult(const LocalVector<ValueType>& x,
                                           const LocalVector<ValueType>& y)
{
    log_debug(this, "LocalVector::PointWiseMult()", (const void*)&x, (const void*)&y);

    velquin_assert(this->GetSize() == x.GetSize());
    velquin_assert(this->GetSize() == y.GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) && (x.vector_ == x.vector_host_) &&
                    (y.vector_ == y.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (x.vector_ == x.vector_accel_) &&
                    (y.vector_ == y.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->PointWiseMult(*x.vector_, *y.vector_);
    }
}

template <typename ValueType> void LocalVector<ValueType>::Power(double power)
{
    log_debug(this, "LocalVector::Power()", power);

    if(this->GetSize() > 0)
    {
        this->vector_->Power(power);
    }
}

// Reorders the entries in place. The permutation must have one index per entry and be on the same
// side as the vector.
template <typename ValueType>
void LocalVector<ValueType>::Permute(const LocalVector<int>& permutation)
{
    log_debug(this, "LocalVector::Permute()", (const void*)&permutation);

    velquin_assert(permutation.GetSize() == this->GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) &&
                    (permutation.vector_ == permutation.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) &&
                    (permutation.vector_ == permutation.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->Permute(*permutation.vector_);
    }
}

// In-place counterpart of Permute with the same preconditions, applying the permutation in the
// opposite direction.
template <typename ValueType>
void LocalVector<ValueType>::PermuteBackward(const LocalVector<int>& permutation)
{
    log_debug(this, "LocalVector::PermuteBackward()", (const void*)&permutation);

    velquin_assert(permutation.GetSize() == this->GetSize());
    velquin_assert(((this->vector_ == this->vector_host_) &&
                    (permutation.vector_ == permutation.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) &&
                    (permutation.vector_ == permutation.vector_accel_)));

    if(this->GetSize() > 0)
    {
        this->vector_->PermuteBackward(*permutation.vector_);
    }
}

// Runs a transfer where the output currently is and, if an accelerator backend refuses by not
// returning true, repeats it on the host. The member pointer belongs to BaseVector and is called
// through vector_, so the same pointer serves both tries although the object behind vector_
// changes in between.
template <typename ValueType>
void LocalVector<ValueType>::HostFallback_(const char* operation, Transfer_ transfer,
                                           const LocalVector<ValueType>& src,
                                           const LocalVector<int>& map)
{
    // An empty output has nothing to receive, so the call succeeds without reaching the backend,
    // whatever the inputs hold.
    if(this->GetSize() == 0)
    {
        return;
    }

    if((this->vector_->*transfer)(*src.vector_, *map.vector_) == true)
    {
        return;
    }

    if(this->is_host_() == false)
    {
        // The output moves to the host with its entries; the inputs stay
        // where they are and are used through host copies.
        this->MoveToHost();

        // Both temporaries start on the host and keep that side in CopyFrom. The inputs are const
        // and are not moved.
        LocalVector<int> map_host;
        map_host.CopyFrom(map);

        LocalVector<ValueType> src_host;
        src_host.CopyFrom(src);

        if((this->vector_->*transfer)(*src_host.vector_, *map_host.vector_) == true)
        {
            LOG_WARNING("LocalVector::" << operation << "() is performed on the host");

            // Brings the result back, so after a successful fallback the caller finds the output
            // on the side where it was.
            this->MoveToAccelerator();

            return;
        }
    }

    // refused on the host: nothing is restored
    LOG_INFO("Computation of LocalVector::" << operation << "() fail");
    // Prints size, precision and current side before the fatal error, to help find the cause.
    this->Info();
    FATAL_ERROR(__FILE__, __LINE__);
}

// The checks cover the sides only; no relation between the sizes of the output, vec_fine and map
// is tested here.
template <typename ValueType>
void LocalVector<ValueType>::Restriction(const LocalVector<ValueType>& vec_fine,
                                         const LocalVector<int>& map)
{
    log_debug(this, "LocalVector::Restriction()", (const void*)&vec_fine, (const void*)&map);

    velquin_assert(&vec_fine != this);
    velquin_assert(
        ((this->vector_ == this->vector_host_) && (vec_fine.vector_ == vec_fine.vector_host_)) ||
        ((this->vector_ == this->vector_accel_) && (vec_fine.vector_ == vec_fine.vector_accel_)));
    // Together with the check above this puts all three vectors on one side for the first try in
    // HostFallback_.
    velquin_assert(((this->vector_ == this->vector_host_) && (map.vector_ == map.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (map.vector_ == map.vector_accel_)));

    this->HostFallback_("Restriction", &BaseVector<ValueType>::Restriction, vec_fine, map);
}

// Takes the same route as Restriction with the other transfer: the output is this vector, and a
// refusal by the accelerator leads to a second try on the host.
template <typename ValueType>
void LocalVector<ValueType>::Prolongation(const LocalVector<ValueType>& vec_coarse,
                                          const LocalVector<int>& map)
{
    log_debug(this, "LocalVector::Prolongation()", (const void*)&vec_coarse, (const void*)&map);

    velquin_assert(&vec_coarse != this);
    velquin_assert(((this->vector_ == this->vector_host_) &&
                    (vec_coarse.vector_ == vec_coarse.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) &&
                    (vec_coarse.vector_ == vec_coarse.vector_accel_)));
    velquin_assert(((this->vector_ == this->vector_host_) && (map.vector_ == map.vector_host_)) ||
                   ((this->vector_ == this->vector_accel_) && (map.vector_ == map.vector_accel_)));

    this->HostFallback_("Prolongation", &BaseVector<ValueType>::Prolongation, vec_coarse, map);
}

// Reads from this vector and writes to values, which must be allocated by the caller.
template <typename ValueType>
void LocalVector<ValueType>::GetIndexValues(const LocalVector<int>& index,
                                            LocalVector<ValueType>* values) const
{
    log_debug(this, "LocalVector::GetIndexValues()", (const void*)&index, values);

    velquin_assert(values != NULL);

    // kinds and sizes are the backend's to check
    this->vector_->GetIndexValues(*index.vector_, values->vector_);
}

template <typename ValueType>
void LocalVector<ValueType>::SetIndexValues(const LocalVector<int>& index,
                                            const LocalVector<ValueType>& values)
{
    log_debug(this, "LocalVector::SetIndexValues()", (const void*)&index, (const void*)&values);

    this->vector_->SetIndexValues(*index.vector_, *values.vector_);
}

template <typename ValueType>
void LocalVector<ValueType>::AddIndexValues(const LocalVector<int>& index,
                                            const LocalVector<ValueType>& values)
{
    log_debug(this, "LocalVector::AddIndexValues()", (const void*)&index, (const void*)&values);

    this->vector_->AddIndexValues(*index.vector_, *values.vector_);
}

// Copies the half-open range from start up to but not including end into a plain array. With 10
// entries, start 4 and end 10 is valid and covers 6 entries.
template <typename ValueType>
void LocalVector<ValueType>::GetContinuousValues(int64_t start, int64_t end,
                                                 ValueType* values) const
{
    log_debug(this, "LocalVector::GetContinuousValues()", start, end, values);

    velquin_assert(start >= 0);
    velquin_assert(end >= start);
    velquin_assert(end <= this->GetSize());

    if(end > start)
    {
        // Tested only for a non-empty range, so start == end may come with a NULL array.
        velquin_assert(values != NULL);

        this->vector_->GetContinuousValues(start, end, values);
    }
}

template <typename ValueType>
void LocalVector<ValueType>::SetContinuousValues(int64_t start, int64_t end,
                                                 const ValueType* values)
{
    log_debug(this, "LocalVector::SetContinuousValues()", start, end, values);

    velquin_assert(start >= 0);
    velquin_assert(end >= start);
    velquin_assert(end <= this->GetSize());
    // NULL is accepted for an empty range, for example start 4 and end 4.
    velquin_assert(values != NULL || end - start == 0);

    // an empty range reaches the backend too
    this->vector_->SetContinuousValues(start, end, values);
}

// Host-only operation. The results go to the caller's plain arrays size and map, so the fallback
// has nothing to copy back into a vector.
template <typename ValueType>
void LocalVector<ValueType>::ExtractCoarseMapping(int64_t start, int64_t end, const int* index,
                                                  int nc, int* size, int* map) const
{
    log_debug(this, "LocalVector::ExtractCoarseMapping()", start, end, index, nc, size, map);

    velquin_assert(index != NULL);
    velquin_assert(size != NULL);
    velquin_assert(map != NULL);
    velquin_assert(start >= 0);
    velquin_assert(end >= start);

    if(this->is_host_())
    {
        this->vector_->ExtractCoarseMapping(start, end, index, nc, size, map);
    }
    else
    {
        LOG_WARNING("LocalVector::ExtractCoarseMapping() is performed on the host");

        LocalVector<ValueType> vec_host;
        // CloneFrom first puts the copy on this vector's backend, so MoveToHost is needed
        // afterwards. The nested call then finds a host vector and takes the direct branch.
        vec_host.CloneFrom(*this);
        vec_host.MoveToHost();

        vec_host.ExtractCoarseMapping(start, end, index, nc, size, map);
    }
}

// Follows the same scheme as ExtractCoarseMapping, with boundary as the output array.
template <typename ValueType>
void LocalVector<ValueType>::ExtractCoarseBoundary(int64_t start, int64_t end, const int* index,
                                                   int nc, int* size, int* boundary) const
{
    log_debug(this, "LocalVector::ExtractCoarseBoundary()", start, end, index, nc, size, boundary);

    velquin_assert(index != NULL);
    velquin_assert(size != NULL);
    velquin_assert(boundary != NULL);
    velquin_assert(start >= 0);
    velquin_assert(end >= start);

    if(this->is_host_())
    {
        this->vector_->ExtractCoarseBoundary(start, end, index, nc, size, boundary);
    }
    else
    {
        LOG_WARNING("LocalVector::ExtractCoarseBoundary() is performed on the host");

        LocalVector<ValueType> vec_host;
        // The clone is moved instead of this vector, because the method is const and must leave
        // the side as it is.
        vec_host.CloneFrom(*this);
        vec_host.MoveToHost();

        vec_host.ExtractCoarseBoundary(start, end, index, nc, size, boundary);
    }
}

// Writes the sorted entries to another vector and, on request, the permutation to perm. This
// vector is not changed. Both outputs must be allocated beforehand and may be longer than the
// input.
template <typename ValueType>
void LocalVector<ValueType>::Sort(LocalVector<ValueType>* sorted, LocalVector<int>* perm) const
{
    log_debug(this, "LocalVector::Sort()", sorted, perm);

    velquin_assert(sorted != NULL);
    velquin_assert(this != sorted);
    velquin_assert(this->GetSize() <= sorted->GetSize());
    velquin_assert(this->is_host_() == sorted->is_host_());

    if(perm != NULL)
    {
        velquin_assert(this->GetSize() <= perm->GetSize());
        velquin_assert(this->is_host_() == perm->is_host_());
    }

    if(this->GetSize() > 0)
    {
        // A NULL perm is passed on as NULL, which tells the backend that no permutation is wanted.
        this->vector_->Sort(sorted->vector_, (perm != NULL) ? perm->vector_ : NULL);
    }
}

// The side is not stored separately; it follows from which owning pointer vector_ equals. Code
// that changes one of these pointers therefore has to keep vector_ in step.
template <typename ValueType> bool LocalVector<ValueType>::is_host_() const
{
    return this->vector_ == this->vector_host_;
}

template <typename ValueType> bool LocalVector<ValueType>::is_accel_() const
{
    // Once the vector is on the host with no move pending, vector_accel_ is NULL while vector_ is
    // not, so the comparison gives false.
    return this->vector_ == this->vector_accel_;
}

// The definitions above are visible only in this source file, so each usable entry type has to be
// instantiated here. The int instantiation also serves the permutation, map and index arguments.
#define VELQUIN_INSTANTIATE_LOCAL_VECTOR(T) template class LocalVector<T>;
VELQUIN_FOR_ALL_TYPES(VELQUIN_INSTANTIATE_LOCAL_VECTOR)
#undef VELQUIN_INSTANTIATE_LOCAL_VECTOR
} // namespace velquin
