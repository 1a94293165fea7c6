// The CSR kernels of multigrid setup. They work on raw arrays only, so the
// host CSR matrix and the emulated accelerator's CSR matrix run the same
// bodies; callers check and cast the operands, and allocate every output and
// work array. One header per algorithm, host_csr_amg_<part>_kernels.hpp:
// aggregation (AmgRows, strength, greedy and PMIS aggregation), prolongation
// (tentative, smoothed and two-phase aggregation prolongations),
// rs_coarsening and pmis_coarsening (the Ruge-Stueben splittings),
// truncation, direct_interpolation, mm_interpolation and extpi_interpolation
// (direct, matrix-product extended and extended+i), pairwise (pairwise
// aggregation and its coarse operator) and renumbering (of distributed
// blocks).
#pragma once

#include "base/host/host_csr_amg_aggregation_kernels.hpp"
#include "base/host/host_csr_amg_direct_interpolation_kernels.hpp"
#include "base/host/host_csr_amg_extpi_interpolation_kernels.hpp"
#include "base/host/host_csr_amg_mm_interpolation_kernels.hpp"
#include "base/host/host_csr_amg_pairwise_kernels.hpp"
#include "base/host/host_csr_amg_pmis_coarsening_kernels.hpp"
#include "base/host/host_csr_amg_prolongation_kernels.hpp"
#include "base/host/host_csr_amg_renumbering_kernels.hpp"
#include "base/host/host_csr_amg_rs_coarsening_kernels.hpp"
#include "base/host/host_csr_amg_truncation_kernels.hpp"
