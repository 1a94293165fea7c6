// The fatal end of a host CSR operation: the message on rank 0, then the
// fatal-error report, which names the host CSR matrix's own source.
#pragma once

namespace velquin
{
[[noreturn]] void host_matrix_csr_fatal(const char* message);
} // namespace velquin
