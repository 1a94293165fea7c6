// liblattix matrix descriptors and matrix-info objects. Like handles, live
// objects are registered, so that a stale or foreign one is refused with a
// status rather than dereferenced.
#include "lattix_internal.hpp"

#include <mutex>
#include <new>
#include <set>

namespace
{
// Each object type gets its own instance, so descriptors and info objects are tracked apart. The
// set holds the addresses that create has handed out and destroy has not yet taken back; the mutex
// guards it alone, not the fields of the objects.
template <typename Object> struct Registry
{
    std::mutex mutex;
    std::set<Object*> live;
};

// Never destroyed, so that objects released from static destructors still find it.
template <typename Object> Registry<Object>& registry()
{
    // The initialisation of a local static runs once even when several threads make the first call
    // together.
    static Registry<Object>* r = new Registry<Object>;
    return *r;
}

template <typename Object> bool live(const Object* object)
{
    // Only the address is looked up and nothing is read through it, so a pointer to an already
    // deleted object may be asked about. The lock ends with the call: the answer holds only as
    // long as no other thread destroys the object meanwhile.
    Registry<Object>& r = registry<Object>();
    std::lock_guard<std::mutex> lock(r.mutex);
    return object != nullptr && r.live.count(const_cast<Object*>(object)) != 0;
}

template <typename Object> lattix_status create(Object** object)
{
    // Refused before anything is allocated, so there is no object left without an owner.
    if(object == nullptr)
    {
        return lattix_status_invalid_pointer;
    }
    // The nothrow form turns a failed allocation into a null pointer and so into a status. The
    // empty braces matter: members without an initialiser of their own start as zero rather than
    // indeterminate.
    Object* created = new(std::nothrow) Object{};
    if(created == nullptr)
    {
        return lattix_status_memory_error;
    }
    Registry<Object>& r = registry<Object>();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.insert(created);
    *object = created;
    return lattix_status_success;
}

template <typename Object> lattix_status destroy(Object* object)
{
    Registry<Object>& r = registry<Object>();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The erase is both the liveness check and the removal, in one step under the lock. If two
    // threads destroy the same object, one erases 1 entry and deletes it, the other erases 0 and
    // gets invalid_pointer.
    if(object == nullptr || r.live.erase(object) == 0)
    {
        return lattix_status_invalid_pointer;
    }
    delete object;
    return lattix_status_success;
}

// Sets one property of a live descriptor, refusing values outside its enumeration.
template <typename Value>
lattix_status set_property(lattix_mat_descr descr, Value _lattix_mat_descr::*field, Value value,
                           bool known)
{
    // Liveness is tested first, so a dead descriptor with a bad value reports invalid_pointer, not
    // invalid_value. In both cases the field is left untouched.
    if(!live(descr))
    {
        return lattix_status_invalid_pointer;
    }
    if(!known)
    {
        return lattix_status_invalid_value;
    }
    descr->*field = value;
    return lattix_status_success;
}

// A property of a live descriptor; the default for anything else.
template <typename Value>
Value get_property(const lattix_mat_descr descr, Value _lattix_mat_descr::*field)
{
    // The fallback is the zero value, which a newly created descriptor also holds, so a caller
    // cannot tell a dead descriptor from one with default settings by this result.
    return live(descr) ? descr->*field : Value{};
}
} // namespace

bool lattix_detail::descr_live(const _lattix_mat_descr* descr)
{
    return live(descr);
}

bool lattix_detail::info_live(const _lattix_mat_info* info)
{
    return live(info);
}

extern "C"
{

    lattix_status lattix_create_mat_descr(lattix_mat_descr* descr)
    {
        // Value-initialised: general, zero-based, lower, non-unit.
        return create(descr);
    }

    lattix_status lattix_destroy_mat_descr(lattix_mat_descr descr)
    {
        return destroy(descr);
    }

    lattix_status lattix_copy_mat_descr(lattix_mat_descr dest, const lattix_mat_descr src)
    {
        // The destination must have been created already: the assignment copies the four
        // properties into it and allocates nothing. Both objects stay registered separately and
        // each needs its own destroy.
        if(!live(dest) || !live(src))
        {
            return lattix_status_invalid_pointer;
        }
        *dest = *src;
        return lattix_status_success;
    }

    lattix_status lattix_set_mat_index_base(lattix_mat_descr descr, lattix_index_base base)
    {
        return set_property(descr, &_lattix_mat_descr::base, base,
                            base == lattix_index_base_zero || base == lattix_index_base_one);
    }

    lattix_index_base lattix_get_mat_index_base(const lattix_mat_descr descr)
    {
        return get_property(descr, &_lattix_mat_descr::base);
    }

    lattix_status lattix_set_mat_type(lattix_mat_descr descr, lattix_matrix_type type)
    {
        // A range test, unlike the other setters: it relies on the valid types being numbered
        // without gaps from general to triangular.
        return set_property(descr, &_lattix_mat_descr::type, type,
                            type >= lattix_matrix_type_general &&
                                type <= lattix_matrix_type_triangular);
    }

    lattix_matrix_type lattix_get_mat_type(const lattix_mat_descr descr)
    {
        return get_property(descr, &_lattix_mat_descr::type);
    }

    lattix_status lattix_set_mat_fill_mode(lattix_mat_descr descr, lattix_fill_mode fill_mode)
    {
        return set_property(descr, &_lattix_mat_descr::fill_mode, fill_mode,
                            fill_mode == lattix_fill_mode_lower ||
                                fill_mode == lattix_fill_mode_upper);
    }

    lattix_fill_mode lattix_get_mat_fill_mode(const lattix_mat_descr descr)
    {
        return get_property(descr, &_lattix_mat_descr::fill_mode);
    }

    lattix_status lattix_set_mat_diag_type(lattix_mat_descr descr, lattix_diag_type diag_type)
    {
        return set_property(descr, &_lattix_mat_descr::diag_type, diag_type,
                            diag_type == lattix_diag_type_non_unit ||
                                diag_type == lattix_diag_type_unit);
    }

    lattix_diag_type lattix_get_mat_diag_type(const lattix_mat_descr descr)
    {
        return get_property(descr, &_lattix_mat_descr::diag_type);
    }

    lattix_status lattix_create_mat_info(lattix_mat_info* info)
    {
        // The member initialisers apply here, so the analysis starts as not valid and with a zero
        // pivot of -1.
        return create(info);
    }

    lattix_status lattix_destroy_mat_info(lattix_mat_info info)
    {
        return destroy(info);
    }

    const char* lattix_get_status_name(lattix_status status)
    {
        // The names are string literals, which the caller must not free. There is no default
        // label, so a value outside the cases falls through to the final return.
        switch(status)
        {
        case lattix_status_success:
            return "success";
        case lattix_status_invalid_handle:
            return "invalid_handle";
        case lattix_status_not_implemented:
            return "not_implemented";
        case lattix_status_invalid_pointer:
            return "invalid_pointer";
        case lattix_status_invalid_size:
            return "invalid_size";
        case lattix_status_memory_error:
            return "memory_error";
        case lattix_status_internal_error:
            return "internal_error";
        case lattix_status_invalid_value:
            return "invalid_value";
        case lattix_status_arch_mismatch:
            return "arch_mismatch";
        case lattix_status_zero_pivot:
            return "zero_pivot";
        case lattix_status_not_initialized:
            return "not_initialized";
        case lattix_status_type_mismatch:
            return "type_mismatch";
        case lattix_status_requires_sorted_storage:
            return "requires_sorted_storage";
        case lattix_status_thrown_exception:
            return "thrown_exception";
        case lattix_status_continue:
            return "continue";
        }
        return "unknown";
    }

} // extern "C"
