// liblattix internals shared by its sources: the objects behind the opaque
// types and the liveness checks of the registries.
#pragma once

#include "lattix.hpp"

#include <vector>

struct _lattix_mat_descr
{
    lattix_matrix_type type;
    lattix_index_base base;
    lattix_fill_mode fill_mode;
    lattix_diag_type diag_type;
};

// What the block IC(0) analysis found; the factorization runs only on the
// very arrays and sizes it was made for.
struct lattix_bsric0_analysis
{
    bool valid = false;
    lattix_direction dir = lattix_direction_row;
    lattix_int mb = 0;
    lattix_int nnzb = 0;
    lattix_int bs = 0;
    lattix_index_base base = lattix_index_base_zero;
    const void* ptr = nullptr;
    const void* ind = nullptr;
    std::vector<lattix_int> diag; // position of each block row's diagonal block, -1 if none
    lattix_int zero_pivot = -1;
};

struct _lattix_mat_info
{
    lattix_bsric0_analysis bsric0;
};

namespace lattix_detail
{
// Each returns whether the object is live; the handle's stream is stored
// through stream when it is.
bool handle_live(lattix_handle handle, torqStream_t* stream);
bool descr_live(const _lattix_mat_descr* descr);
bool info_live(const _lattix_mat_info* info);
} // namespace lattix_detail
