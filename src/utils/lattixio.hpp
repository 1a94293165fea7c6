// The lattixio container: a 16-byte header followed by named objects (dense
// vectors, dense matrices and seven sparse layouts), and its C interface.
#pragma once

#include <cstdint>
#include <cstdio>

// Lets a program write dense and sparse arrays to a file and load them back through C-linkage
// functions, with a C++ layer of checked enumerations beneath. A handle obtained from
// lattixio_open is passed to the other file calls until lattixio_close. When reading, the format
// decides which family of readers applies. Each family offers two routes: a metadata call followed
// by a lattixiox_read call that fills caller buffers, or a single lattixio_read call that returns
// array pointers through void**.
extern "C"
{

    // The codes run from 0 to 10 without gaps because status_t tests validity against a count of
    // 11. A new code 11 would be judged invalid until that count became 12.
    typedef enum lattixio_status_
    {
        lattixio_status_success = 0,
        lattixio_status_invalid_handle = 1,
        lattixio_status_invalid_pointer = 2,
        lattixio_status_invalid_value = 3,
        lattixio_status_invalid_enum = 4,
        lattixio_status_invalid_file = 5,
        lattixio_status_invalid_file_operation = 6,
        lattixio_status_invalid_format = 7,
        lattixio_status_invalid_mode = 8,
        lattixio_status_invalid_size = 9,
        lattixio_status_invalid_memory = 10
    } lattixio_status;

    // One value is chosen per open; there is no combined read and write mode.
    typedef enum lattixio_rwmode_
    {
        lattixio_rwmode_read = 0,
        lattixio_rwmode_write = 1
    } lattixio_rwmode;

    // The value names the function family to use, so 4 leads to the coo calls. Renumbering would
    // change the meaning of formats already stored, and format_t relies on the range staying
    // contiguous from 0 to 8.
    typedef enum lattixio_format_
    {
        lattixio_format_dense_vector = 0,
        lattixio_format_dense_matrix = 1,
        lattixio_format_sparse_csx = 2,
        lattixio_format_sparse_gebsx = 3,
        lattixio_format_sparse_coo = 4,
        lattixio_format_sparse_dia = 5,
        lattixio_format_sparse_ell = 6,
        lattixio_format_sparse_hyb = 7,
        lattixio_format_sparse_mcsx = 8
    } lattixio_format;

    // Pointer, index and value arrays each carry their own type argument, so an object may pair
    // int64 pointers with int32 indices.
    typedef enum lattixio_type_
    {
        lattixio_type_int32 = 0,
        lattixio_type_int64 = 1,
        lattixio_type_float32 = 2,
        lattixio_type_float64 = 3,
        lattixio_type_complex32 = 4,
        lattixio_type_complex64 = 5,
        lattixio_type_int8 = 6
    } lattixio_type;

    // The numbers match lattixio_direction, yet the types are distinct, so C++ refuses to convert
    // one to the other implicitly.
    typedef enum lattixio_order_
    {
        lattixio_order_row = 0,
        lattixio_order_column = 1
    } lattixio_order;

    typedef enum lattixio_direction_
    {
        lattixio_direction_row = 0,
        lattixio_direction_column = 1
    } lattixio_direction;

    // The base travels with the index arrays because their contents cannot reveal it: under base
    // one the first row or column is 1, under base zero it is 0.
    typedef enum lattixio_index_base_
    {
        lattixio_index_base_zero = 0,
        lattixio_index_base_one = 1
    } lattixio_index_base;

    // Room for 511 characters and the terminating null. As a function parameter this type decays
    // to char*, so the compiler does not enforce the length.
    typedef char lattixio_string[512];

    // Declared without a body here, so callers can hold and pass the pointer but cannot copy the
    // object or depend on its layout.
    struct _lattixio_handle;
    typedef struct _lattixio_handle* lattixio_handle;

    // The handle comes back through p_handle_ because the return value is the status. Arguments
    // after filename_ reach the callee without count or type, and a float arrives as a double, so
    // they must match what the callee expects.
    lattixio_status lattixio_open(lattixio_handle* p_handle_, lattixio_rwmode mode_,
                                  const char* filename_, ...);
    // The handle is passed by value, so the caller's variable keeps its old pointer afterwards and
    // should not be used again.
    lattixio_status lattixio_close(lattixio_handle handle_);
    lattixio_status lattixio_read_format(lattixio_handle handle_, lattixio_format* format_);
    // No capacity is passed, so the caller must supply a buffer large enough for the name.
    lattixio_status lattixio_read_name(lattixio_handle handle_, char* name_);
    // Needs no handle. Multiplying the element size by a count from the metadata gives the buffer
    // size: 100 float64 elements take 100 * 8 = 800 bytes.
    lattixio_status lattixio_type_get_size(lattixio_type type_, uint64_t* p_size_);

    // Dense vector
    lattixio_status lattixio_write_dense_vector(lattixio_handle handle_, lattixio_type data_type_,
                                                uint64_t data_nmemb_, const void* data_,
                                                uint64_t data_ld_, const char* name_, ...);
    // Call this before lattixiox_read_dense_vector, which receives a bare void* and cannot tell
    // whether the buffer suits the stored type and count.
    lattixio_status lattixiox_read_metadata_dense_vector(lattixio_handle handle_,
                                                         lattixio_type* data_type_,
                                                         uint64_t* data_nmemb_);
    // The increment is an input that the metadata call does not report: it describes the caller's
    // buffer, which must allow for the spacing as well as the element count.
    lattixio_status lattixiox_read_dense_vector(lattixio_handle handle_, void* data_,
                                                uint64_t data_inc_);
    lattixio_status lattixio_read_dense_vector(lattixio_handle handle_, lattixio_type* data_type_,
                                               uint64_t* data_nmemb_, void** data_);

    // Dense matrix
    lattixio_status lattixio_write_dense_matrix(lattixio_handle handle_, lattixio_order order_,
                                                uint64_t m_, uint64_t n_, lattixio_type data_type_,
                                                const void* data_, uint64_t data_ld_,
                                                const char* name_, ...);
    // Reports order and dimensions but no leading dimension, which the caller picks for its own
    // buffer.
    lattixio_status lattixiox_read_metadata_dense_matrix(lattixio_handle handle_,
                                                         lattixio_order* data_order_, uint64_t* m_,
                                                         uint64_t* n_, lattixio_type* data_type_);
    // By the usual convention data_ld_ is at least n_ in row order and m_ in column order. A 3 by
    // 5 matrix in row order with a leading dimension of 8 spans 2 * 8 + 5 = 21 elements.
    lattixio_status lattixiox_read_dense_matrix(lattixio_handle handle_, void* data_,
                                                uint64_t data_ld_);
    // The order is returned with the array because m_ and n_ alone do not say whether neighbouring
    // elements share a row or a column.
    lattixio_status lattixio_read_dense_matrix(lattixio_handle handle_, lattixio_order* data_order_,
                                               uint64_t* m_, uint64_t* n_,
                                               lattixio_type* data_type_, void** data_);

// Compressed rows or columns (csx) and the modified compressed layout (mcsx)
#define LATTIXIO_CSX_DECLARE(kind)                                                                 \
    lattixio_status lattixio_write_sparse_##kind(                                                  \
        lattixio_handle handle_, lattixio_direction dir_, uint64_t m_, uint64_t n_, uint64_t nnz_, \
        lattixio_type ptr_type_, const void* ptr_, lattixio_type ind_type_, const void* ind_,      \
        lattixio_type val_type_, const void* val_, lattixio_index_base base_, const char* name_,   \
        ...);                                                                                      \
    lattixio_status lattixiox_read_metadata_sparse_##kind(                                         \
        lattixio_handle handle_, lattixio_direction* dir_, uint64_t* m_, uint64_t* n_,             \
        uint64_t* nnz_, lattixio_type* ptr_type_, lattixio_type* ind_type_,                        \
        lattixio_type* val_type_, lattixio_index_base* base_);                                     \
    lattixio_status lattixiox_read_sparse_##kind(lattixio_handle handle_, void* ptr_, void* ind_,  \
                                                 void* val_);                                      \
    lattixio_status lattixio_read_sparse_##kind(                                                   \
        lattixio_handle handle_, lattixio_direction* dir_, uint64_t* m_, uint64_t* n_,             \
        uint64_t* nnz_, lattixio_type* ptr_type_, void** ptr_, lattixio_type* ind_type_,           \
        void** ind_, lattixio_type* val_type_, void** val_, lattixio_index_base* base_);
    // Each use expands to four functions, with kind pasted into their names, so a text search for
    // lattixio_write_sparse_csx misses its declaration. Editing the macro changes both layouts at
    // once. In csx the pointer array has one entry more than the compressed dimension: with m_ =
    // 4, n_ = 6 and nnz_ = 9 it holds 5 entries by row or 7 by column, while the index and value
    // arrays hold 9 each.
    LATTIXIO_CSX_DECLARE(csx)
    LATTIXIO_CSX_DECLARE(mcsx)
#undef LATTIXIO_CSX_DECLARE

    // General block compressed rows or columns
    lattixio_status lattixio_write_sparse_gebsx(lattixio_handle handle_, lattixio_direction dir_,
                                                lattixio_direction dirb_, uint64_t mb_,
                                                uint64_t nb_, uint64_t nnzb_,
                                                uint64_t row_block_dim_, uint64_t col_block_dim_,
                                                lattixio_type ptr_type_, const void* ptr_,
                                                lattixio_type ind_type_, const void* ind_,
                                                lattixio_type val_type_, const void* val_,
                                                lattixio_index_base base_, const char* name_, ...);
    // Sizes count blocks, not elements. With mb_ = 2, nb_ = 3 and blocks of 2 by 4 the matrix is 4
    // by 12; nnzb_ = 5 means 5 indices and 5 * 2 * 4 = 40 values. The two directions share a type,
    // so swapping dir_ and dirb_ compiles without complaint.
    lattixio_status lattixiox_read_metadata_sparse_gebsx(
        lattixio_handle handle_, lattixio_direction* dir_, lattixio_direction* dirb_, uint64_t* mb_,
        uint64_t* nb_, uint64_t* nnzb_, uint64_t* row_block_dim_, uint64_t* col_block_dim_,
        lattixio_type* ptr_type_, lattixio_type* ind_type_, lattixio_type* val_type_,
        lattixio_index_base* base_);
    // Each buffer must match the type and count reported by the metadata call, since void* drops
    // both.
    lattixio_status lattixiox_read_sparse_gebsx(lattixio_handle handle_, void* ptr_, void* ind_,
                                                void* val_);
    lattixio_status lattixio_read_sparse_gebsx(
        lattixio_handle handle_, lattixio_direction* dir_, lattixio_direction* dirb_, uint64_t* mb_,
        uint64_t* nb_, uint64_t* nnzb_, uint64_t* row_block_dim_, uint64_t* col_block_dim_,
        lattixio_type* ptr_type_, void** ptr_, lattixio_type* ind_type_, void** ind_,
        lattixio_type* val_type_, void** val_, lattixio_index_base* base_);

    // Coordinates
    lattixio_status lattixio_write_sparse_coo(lattixio_handle handle_, uint64_t m_, uint64_t n_,
                                              uint64_t nnz_, lattixio_type row_ind_type_,
                                              const void* row_ind_, lattixio_type col_ind_type_,
                                              const void* col_ind_, lattixio_type val_type_,
                                              const void* val_, lattixio_index_base base_,
                                              const char* name_, ...);
    // Rows and columns have separate index types, and all three arrays hold nnz_ entries. Nine
    // entries with int32 rows, int64 columns and float64 values take 36, 72 and 72 bytes.
    lattixio_status lattixiox_read_metadata_sparse_coo(lattixio_handle handle_, uint64_t* m_,
                                                       uint64_t* n_, uint64_t* nnz_,
                                                       lattixio_type* row_ind_type_,
                                                       lattixio_type* col_ind_type_,
                                                       lattixio_type* val_type_,
                                                       lattixio_index_base* base_);
    // Exchanging row_ind_ and col_ind_ still compiles, and with equal index types it would yield
    // the transposed pattern.
    lattixio_status lattixiox_read_sparse_coo(lattixio_handle handle_, void* row_ind_,
                                              void* col_ind_, void* val_);
    // Subtract the returned base from both index arrays before using them as C offsets.
    lattixio_status lattixio_read_sparse_coo(lattixio_handle handle_, uint64_t* m_, uint64_t* n_,
                                             uint64_t* nnz_, lattixio_type* row_ind_type_,
                                             void** row_ind_, lattixio_type* col_ind_type_,
                                             void** col_ind_, lattixio_type* val_type_, void** val_,
                                             lattixio_index_base* base_);

// Diagonals (dia) and ELLPACK (ell): the same argument lists
#define LATTIXIO_DIA_ELL_DECLARE(kind, count)                                                      \
    lattixio_status lattixio_write_sparse_##kind(                                                  \
        lattixio_handle handle_, uint64_t m_, uint64_t n_, uint64_t count,                         \
        lattixio_type ind_type_, const void* ind_, lattixio_type val_type_, const void* val_,      \
        lattixio_index_base base_, const char* name_, ...);                                        \
    lattixio_status lattixiox_read_metadata_sparse_##kind(                                         \
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* count,                      \
        lattixio_type* ind_type_, lattixio_type* val_type_, lattixio_index_base* base_);           \
    lattixio_status lattixiox_read_sparse_##kind(lattixio_handle handle_, void* ind_, void* val_); \
    lattixio_status lattixio_read_sparse_##kind(                                                   \
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* count,                      \
        lattixio_type* ind_type_, void** ind_, lattixio_type* val_type_, void** val_,              \
        lattixio_index_base* base_);
    // The second macro argument only names the count parameter; the types and order are identical.
    // For ell, width_ is the number of slots per row, so m_ = 4 and width_ = 3 give 12 indices and
    // 12 values, including padding for shorter rows.
    LATTIXIO_DIA_ELL_DECLARE(dia, ndiag_)
    LATTIXIO_DIA_ELL_DECLARE(ell, width_)
#undef LATTIXIO_DIA_ELL_DECLARE

    // ELLPACK plus coordinates
    lattixio_status lattixio_write_sparse_hyb(
        lattixio_handle handle_, uint64_t m_, uint64_t n_, uint64_t coo_nnz_,
        lattixio_type coo_row_ind_type_, const void* coo_row_ind_, lattixio_type coo_col_ind_type_,
        const void* coo_col_ind_, lattixio_type coo_val_type_, const void* coo_val_,
        lattixio_index_base coo_base_, uint64_t ell_width_, lattixio_type ell_ind_type_,
        const void* ell_ind_, lattixio_type ell_val_type_, const void* ell_val_,
        lattixio_index_base ell_base_, const char* name_, ...);
    // Both parts describe the same m_ by n_ matrix but keep separate types and index bases, so one
    // part's base must not be applied to the other. With m_ = 4, ell_width_ = 2 and coo_nnz_ = 3
    // there are 8 ELLPACK slots and 3 coordinate entries.
    lattixio_status lattixiox_read_metadata_sparse_hyb(
        lattixio_handle handle_, uint64_t* m_, uint64_t* n_, uint64_t* coo_nnz_,
        lattixio_type* coo_row_ind_type_, lattixio_type* coo_col_ind_type_,
        lattixio_type* coo_val_type_, lattixio_index_base* coo_base_, uint64_t* ell_width_,
        lattixio_type* ell_ind_type_, lattixio_type* ell_val_type_, lattixio_index_base* ell_base_);
    // Takes five untyped buffers, the three coordinate arrays first and then the two ELLPACK
    // arrays.
    lattixio_status lattixiox_read_sparse_hyb(lattixio_handle handle_, void* coo_row_ind_,
                                              void* coo_col_ind_, void* coo_val_, void* ell_ind_,
                                              void* ell_val_);
    lattixio_status lattixio_read_sparse_hyb(lattixio_handle handle_, uint64_t* m_, uint64_t* n_,
                                             uint64_t* coo_nnz_, lattixio_type* coo_row_ind_type_,
                                             void** coo_row_ind_, lattixio_type* coo_col_ind_type_,
                                             void** coo_col_ind_, lattixio_type* coo_val_type_,
                                             void** coo_val_, lattixio_index_base* coo_base_,
                                             uint64_t* ell_width_, lattixio_type* ell_ind_type_,
                                             void** ell_ind_, lattixio_type* ell_val_type_,
                                             void** ell_val_, lattixio_index_base* ell_base_);
} // extern "C"

// The container layer under the C interface: routines on a C stream.
namespace lattixio
{
// One stored enumeration: implicit to and from the C enumeration, and a
// membership test against its member count.
template <typename E, uint32_t Members> struct enum_t
{
    // Kept as a raw 32-bit number, not as E, so an out-of-range value can be held and tested
    // before it is treated as an enumerator.
    uint32_t value;
    // Not explicit, so C enumerators convert on their own. The default is member zero, which is a
    // valid value and not an unset marker: a default status_t means success.
    enum_t(E e = E(0)) : value(static_cast<uint32_t>(e)) {}
    // Converts without a check, so call is_invalid first on a number from outside. A format_t
    // holding 9 would become a lattixio_format that matches no enumerator.
    operator E() const { return static_cast<E>(value); }
    // One comparison suffices because value is unsigned and the members count up from zero: for
    // format_t, 8 passes and 9 is invalid.
    bool is_invalid() const { return value >= Members; }
};

using status_t = enum_t<lattixio_status, 11>;
using format_t = enum_t<lattixio_format, 9>;
using order_t = enum_t<lattixio_order, 2>;
using direction_t = enum_t<lattixio_direction, 2>;
using index_base_t = enum_t<lattixio_index_base, 2>;
using rwmode_t = enum_t<lattixio_rwmode, 2>;

// Derives from enum_t instead of aliasing it so that size() can be added. The using declaration
// inherits the constructor, without which a lattixio_type would not convert to type_t.
struct type_t : enum_t<lattixio_type, 6>
{
    using enum_t<lattixio_type, 6>::enum_t;
    // Returns the size directly, leaving no room for a status, unlike lattixio_type_get_size.
    uint64_t size() const;
};

// C++ cannot pass a received "..." straight on to another variadic function, so a variadic caller
// has to expand its own arguments before calling this.
status_t open(lattixio_handle* p_handle_, rwmode_t mode, const char* filename, ...);
status_t close(lattixio_handle handle_);

// Filling a format_t lets the caller test the number with is_invalid before using it as a
// lattixio_format.
status_t fread_format(FILE* in_, format_t* format_);
// As no length is passed, name_ must already point to enough room for the name.
status_t fread_name(FILE* in_, char* name_);

// The bytes from the read position to the end of an open file: what bounds
// the arrays a reader sizes from stored counts.
status_t bytes_left(lattixio_handle handle_, uint64_t* bytes_);
} // namespace lattixio
