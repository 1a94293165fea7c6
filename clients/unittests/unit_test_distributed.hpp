// Distributed objects in one process: a group of ranks that run one at a time
// on their own threads and talk through an in-memory transport, and the cuts
// of a reference matrix and vector into each rank's parts.
#pragma once

#include "unit_test_common.hpp"
#include "unit_test_local_matrix.hpp"
#include "unit_test_reference.hpp"

#include "base/global_matrix.hpp"
#include "base/global_vector.hpp"
#include "base/parallel_manager.hpp"
#include "base/parallel_transport.hpp"
#include "utils/allocate_free.hpp"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velquin_unit
{
// Ranks of one group. Run() starts a thread per rank; exactly one of them runs
// at a time, until it finishes or waits for a message nobody has sent yet, and
// then hands over to the next rank that can go on. A message of the wrong size
// or a state in which every unfinished rank waits fails the test and releases
// the waiters with an exception; nothing hangs.
class LoopbackGroup
{
public:
    explicit LoopbackGroup(int size) : size_(size)
    {
        for(int r = 0; r < size; ++r)
        {
            endpoints_.emplace_back(new Endpoint(this, r));
            velquin::ParallelManager::BindTransport_(endpoints_.back().get(),
                                                     endpoints_.back().get());
        }
    }

    ~LoopbackGroup()
    {
        for(auto& endpoint : endpoints_)
        {
            velquin::ParallelManager::UnbindTransport_(endpoint.get());
        }
    }

    LoopbackGroup(const LoopbackGroup&) = delete;
    LoopbackGroup& operator=(const LoopbackGroup&) = delete;

    int size() const { return size_; }

    // The communicator handle of rank r.
    const void* comm(int r) const { return endpoints_[static_cast<size_t>(r)].get(); }

    // Runs body(rank) on every rank; the descriptor's rank follows the running
    // rank, so only rank 0 prints.
    void Run(const std::function<void(int)>& body)
    {
        state_.assign(static_cast<size_t>(size_), State::ready);
        queues_.assign(static_cast<size_t>(size_), {});
        wait_src_.assign(static_cast<size_t>(size_), -1);
        wait_tag_.assign(static_cast<size_t>(size_), -1);
        current_ = 0;
        deadlock_ = false;
        switch_to(0);

        std::vector<std::thread> threads;
        for(int r = 0; r < size_; ++r)
        {
            threads.emplace_back(
                [this, r, &body]
                {
                    {
                        std::unique_lock<std::mutex> lock(mutex_);
                        cv_.wait(lock, [this, r] { return current_ == r; });
                    }
                    try
                    {
                        body(r);
                    }
                    catch(const Abandoned&)
                    {
                    }
                    std::unique_lock<std::mutex> lock(mutex_);
                    state_[static_cast<size_t>(r)] = State::done;
                    hand_over(r);
                });
        }
        for(auto& t : threads)
        {
            t.join();
        }
        switch_to(0);

        for(int r = 0; r < size_; ++r)
        {
            EXPECT_TRUE(queues_[static_cast<size_t>(r)].empty())
                << "rank " << r << " did not receive " << queues_[static_cast<size_t>(r)].size()
                << " message(s)";
        }
    }

    // The internal operations of a layout, reached by the tests only here.
    template <typename T>
    static void communicate(const velquin::ParallelManager& pm, T* send, T* recv)
    {
        pm.CommunicateAsync_(send, recv);
        pm.CommunicateSync_();
    }
    template <typename T>
    static void inverse_communicate(const velquin::ParallelManager& pm, T* send, T* recv)
    {
        pm.InverseCommunicateAsync_(send, recv);
        pm.InverseCommunicateSync_();
    }
    template <typename J, typename T>
    static void communicate_csr(const velquin::ParallelManager& pm, int* send_row_ptr, J* send_col,
                                T* send_val, int* recv_row_ptr, J* recv_col, T* recv_val,
                                bool inverse)
    {
        if(inverse)
        {
            pm.InverseCommunicateCSRAsync_(send_row_ptr, send_col, send_val, recv_row_ptr, recv_col,
                                           recv_val);
            pm.InverseCommunicateCSRSync_();
        }
        else
        {
            pm.CommunicateCSRAsync_(send_row_ptr, send_col, send_val, recv_row_ptr, recv_col,
                                    recv_val);
            pm.CommunicateCSRSync_();
        }
    }
    static void generate(velquin::ParallelManager* pm, const std::vector<int64_t>& ghost,
                         const velquin::ParallelManager& parent, bool transposed)
    {
        pm->GenerateFromGhostColumnsWithParent_(static_cast<int64_t>(ghost.size()), ghost.data(),
                                                parent, transposed);
    }
    static void boundary_to_local(velquin::ParallelManager* pm)
    {
        pm->BoundaryTransformGlobalToLocal_();
    }
    static void boundary_fine_to_coarse(velquin::ParallelManager* pm, const int* f2c)
    {
        pm->BoundaryTransformGlobalFineToLocalCoarse_(f2c);
    }
    static int64_t sum(const velquin::ParallelManager& pm, int64_t v)
    {
        return pm.SumOverRanks_(v);
    }
    static int64_t prefix(const velquin::ParallelManager& pm, int64_t v)
    {
        return pm.ExclusivePrefixOverRanks_(v);
    }
    static int rank_of(const velquin::ParallelManager& pm) { return pm.rank_; }
    static const void* comm_of(const velquin::ParallelManager& pm) { return pm.comm_; }
    static int procs_of(const velquin::ParallelManager& pm) { return pm.num_procs_; }

private:
    struct Abandoned
    {
    };

    enum class State
    {
        ready,
        waiting,
        done
    };

    struct Message
    {
        int source;
        int tag;
        std::vector<char> bytes;
    };

    struct Endpoint : velquin::ParallelTransport
    {
        Endpoint(LoopbackGroup* group, int rank) : group(group), rank(rank) {}
        int Rank() const override { return rank; }
        int Size() const override { return group->size_; }
        void Send(int dest, int tag, const void* data, int64_t bytes) override
        {
            group->send(rank, dest, tag, data, bytes);
        }
        void Recv(int src, int tag, void* data, int64_t bytes) override
        {
            group->recv(rank, src, tag, data, bytes);
        }

        LoopbackGroup* group;
        int rank;
    };

    static void switch_to(int r) { velquin::_get_backend_descriptor()->rank = r; }

    bool has_message(int r, int src, int tag) const
    {
        for(const Message& m : queues_[static_cast<size_t>(r)])
        {
            if(m.source == src && m.tag == tag)
            {
                return true;
            }
        }
        return false;
    }

    bool can_run(int r) const
    {
        const auto s = state_[static_cast<size_t>(r)];
        return s == State::ready ||
               (s == State::waiting && has_message(r, wait_src_[static_cast<size_t>(r)],
                                                   wait_tag_[static_cast<size_t>(r)]));
    }

    // Called with the lock held by rank r, which stops running.
    void hand_over(int r)
    {
        for(int step = 1; step <= size_; ++step)
        {
            const int next = (r + step) % size_;
            if(can_run(next))
            {
                current_ = next;
                switch_to(next);
                cv_.notify_all();
                return;
            }
        }
        bool all_done = true;
        for(State s : state_)
        {
            all_done = all_done && s == State::done;
        }
        if(!all_done)
        {
            ADD_FAILURE() << "every unfinished rank waits for a message nobody sends";
            deadlock_ = true;
        }
        current_ = -1;
        cv_.notify_all();
    }

    void send(int source, int dest, int tag, const void* data, int64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if(dest < 0 || dest >= size_ || bytes < 0)
        {
            ADD_FAILURE() << "rank " << source << " sends to rank " << dest;
            throw Abandoned();
        }
        Message m{source, tag, std::vector<char>(static_cast<size_t>(bytes))};
        if(bytes > 0)
        {
            std::memcpy(m.bytes.data(), data, static_cast<size_t>(bytes));
        }
        queues_[static_cast<size_t>(dest)].push_back(std::move(m));
    }

    void recv(int r, int src, int tag, void* data, int64_t bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while(!has_message(r, src, tag))
        {
            state_[static_cast<size_t>(r)] = State::waiting;
            wait_src_[static_cast<size_t>(r)] = src;
            wait_tag_[static_cast<size_t>(r)] = tag;
            hand_over(r);
            cv_.wait(lock, [this, r] { return current_ == r || deadlock_; });
            if(current_ != r)
            {
                throw Abandoned();
            }
        }
        state_[static_cast<size_t>(r)] = State::ready;

        auto& queue = queues_[static_cast<size_t>(r)];
        for(auto it = queue.begin(); it != queue.end(); ++it)
        {
            if(it->source == src && it->tag == tag)
            {
                if(static_cast<int64_t>(it->bytes.size()) != bytes)
                {
                    ADD_FAILURE() << "rank " << r << " expects " << bytes << " bytes from rank "
                                  << src << " (tag " << tag << "), the message has "
                                  << it->bytes.size();
                    queue.erase(it);
                    throw Abandoned();
                }
                if(bytes > 0)
                {
                    std::memcpy(data, it->bytes.data(), static_cast<size_t>(bytes));
                }
                queue.erase(it);
                return;
            }
        }
    }

    int size_;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int current_ = 0;
    bool deadlock_ = false;
    std::vector<State> state_;
    std::vector<std::deque<Message>> queues_;
    std::vector<int> wait_src_;
    std::vector<int> wait_tag_;
};

// A death-test statement: watchdog armed, failed assertions end with status 1.
inline void violation(const std::function<void()>& statement)
{
    death_test_watchdog();
    std::signal(SIGABRT, exit_on_abort);
    statement();
}

// Row and column cuts: rank r owns [cuts[r], cuts[r + 1]).
using Cuts = std::vector<int64_t>;

inline int owner_of(const Cuts& cuts, int64_t index)
{
    return static_cast<int>(std::upper_bound(cuts.begin(), cuts.end(), index) - cuts.begin()) - 1;
}

// One rank's share of a matrix: its interior block in local numbering, its
// ghost block with one column per distinct foreign column (ascending), and
// the layout arrays that match.
template <typename T> struct RankPart
{
    Csr<T> interior{0};
    Csr<T> ghost{0};
    std::vector<int64_t> ghost_cols;
    std::vector<int> recvs, recv_offset{0}, sends, send_offset{0}, boundary;
};

// The columns of rank r's rows that rank r does not own, ascending.
template <typename T>
std::vector<int64_t> foreign_columns(const Csr<T>& A, const Cuts& rows, const Cuts& cols, int r)
{
    std::vector<int64_t> ghost;
    for(int64_t i = rows[static_cast<size_t>(r)]; i < rows[static_cast<size_t>(r) + 1]; ++i)
    {
        for(int32_t k = A.row_offset[static_cast<size_t>(i)];
            k < A.row_offset[static_cast<size_t>(i) + 1]; ++k)
        {
            const int64_t j = A.col[static_cast<size_t>(k)];
            if(owner_of(cols, j) != r)
            {
                ghost.push_back(j);
            }
        }
    }
    std::sort(ghost.begin(), ghost.end());
    ghost.erase(std::unique(ghost.begin(), ghost.end()), ghost.end());
    return ghost;
}

template <typename T> RankPart<T> split(const Csr<T>& A, const Cuts& rows, const Cuts& cols, int r)
{
    const int procs = static_cast<int>(rows.size()) - 1;
    const int64_t r0 = rows[static_cast<size_t>(r)];
    const int64_t nrow = rows[static_cast<size_t>(r) + 1] - r0;
    const int64_t c0 = cols[static_cast<size_t>(r)];
    const int64_t ncol = cols[static_cast<size_t>(r) + 1] - c0;

    RankPart<T> p;
    p.ghost_cols = foreign_columns(A, rows, cols, r);
    p.interior = Csr<T>(static_cast<int>(nrow), static_cast<int>(ncol));
    p.ghost = Csr<T>(static_cast<int>(nrow), static_cast<int>(p.ghost_cols.size()));
    for(int64_t i = r0; i < r0 + nrow; ++i)
    {
        for(int32_t k = A.row_offset[static_cast<size_t>(i)];
            k < A.row_offset[static_cast<size_t>(i) + 1]; ++k)
        {
            const int64_t j = A.col[static_cast<size_t>(k)];
            const T v = A.val[static_cast<size_t>(k)];
            if(owner_of(cols, j) == r)
            {
                p.interior.add(static_cast<int>(j - c0), v);
            }
            else
            {
                const auto pos = std::lower_bound(p.ghost_cols.begin(), p.ghost_cols.end(), j) -
                                 p.ghost_cols.begin();
                p.ghost.add(static_cast<int>(pos), v);
            }
        }
        p.interior.end_row();
        p.ghost.end_row();
    }

    // Receive from the owners of the ghost columns, in rank order.
    for(size_t g = 0; g < p.ghost_cols.size(); ++g)
    {
        const int q = owner_of(cols, p.ghost_cols[g]);
        if(p.recvs.empty() || p.recvs.back() != q)
        {
            p.recvs.push_back(q);
            p.recv_offset.push_back(p.recv_offset.back());
        }
        ++p.recv_offset.back();
    }

    // Send to every rank that needs some of our columns, what it needs, ascending.
    for(int q = 0; q < procs; ++q)
    {
        if(q == r)
        {
            continue;
        }
        int count = 0;
        for(int64_t j : foreign_columns(A, rows, cols, q))
        {
            if(owner_of(cols, j) == r)
            {
                p.boundary.push_back(static_cast<int>(j - c0));
                ++count;
            }
        }
        if(count > 0)
        {
            p.sends.push_back(q);
            p.send_offset.push_back(p.send_offset.back() + count);
        }
    }
    return p;
}

// The layout's ghost map lists the split's ghost columns, in receive order.
template <typename T>
void expect_ghost_map(const velquin::ParallelManager& pm, const RankPart<T>& p)
{
    const int64_t* map = pm.GetGhostToGlobalMap();
    for(size_t g = 0; g < p.ghost_cols.size(); ++g)
    {
        EXPECT_EQ(map[g], p.ghost_cols[g]) << "ghost " << g;
    }
}

// Gives pm rank r's layout of a matrix of global size nrow x ncol.
template <typename T>
void set_layout(velquin::ParallelManager* pm, const void* comm, const Cuts& rows, const Cuts& cols,
                const RankPart<T>& p, int r)
{
    pm->SetMPICommunicator(comm);
    pm->SetGlobalNrow(rows.back());
    pm->SetGlobalNcol(cols.back());
    pm->SetLocalNrow(rows[static_cast<size_t>(r) + 1] - rows[static_cast<size_t>(r)]);
    pm->SetLocalNcol(cols[static_cast<size_t>(r) + 1] - cols[static_cast<size_t>(r)]);
    pm->SetReceivers(static_cast<int>(p.recvs.size()), p.recvs.data(), p.recv_offset.data());
    pm->SetSenders(static_cast<int>(p.sends.size()), p.sends.data(), p.send_offset.data());
    pm->SetBoundaryIndex(static_cast<int>(p.boundary.size()), p.boundary.data());
}

// A matrix cut into rank parts at the same cuts for rows and columns.
struct SplitCase
{
    std::string name;
    Csr<double> A;
    Cuts cuts;
};

// Runs body(r, pm, p) on every rank of a new group, with pm holding rank r's
// layout and p rank r's part of A cut at cuts.
inline void on_split_ranks(
    const Csr<double>& A, const Cuts& cuts,
    const std::function<void(int, const velquin::ParallelManager&, const RankPart<double>&)>& body)
{
    LoopbackGroup group(static_cast<int>(cuts.size()) - 1);
    group.Run(
        [&](int r)
        {
            const RankPart<double> p = split(A, cuts, cuts, r);
            velquin::ParallelManager pm;
            set_layout(&pm, group.comm(r), cuts, cuts, p, r);
            body(r, pm, p);
        });
}

// Rank r's entries of a global vector.
template <typename T> std::vector<T> part_of(const std::vector<T>& x, const Cuts& cuts, int r)
{
    return std::vector<T>(x.begin() + cuts[static_cast<size_t>(r)],
                          x.begin() + cuts[static_cast<size_t>(r) + 1]);
}

// Cuts of n entries into parts as even as possible.
inline Cuts even_cuts(int64_t n, int procs)
{
    Cuts cuts;
    for(int r = 0; r <= procs; ++r)
    {
        cuts.push_back(n * r / procs);
    }
    return cuts;
}
// Rank r's distributed matrix of a split: both blocks handed over as CSR
// arrays, then converted to f and moved to b.
template <typename T>
std::unique_ptr<velquin::GlobalMatrix<T>>
make_global_matrix(Backend b, const velquin::ParallelManager& pm, const RankPart<T>& p,
                   Format f = Format{velquin::CSR, 1})
{
    auto A = std::make_unique<velquin::GlobalMatrix<T>>(pm);
    int* local_row = host_array_of(p.interior.row_offset);
    int* local_col = host_array_of(p.interior.col);
    T* local_val = host_array_of(p.interior.val);
    int* ghost_row = host_array_of(p.ghost.row_offset);
    int* ghost_col = host_array_of(p.ghost.col);
    T* ghost_val = host_array_of(p.ghost.val);
    A->SetDataPtrCSR(&local_row, &local_col, &local_val, &ghost_row, &ghost_col, &ghost_val, "A",
                     p.interior.nnz(), p.ghost.nnz());
    A->ConvertTo(f.id, f.blockdim);
    if(b == Backend::Accelerator)
    {
        A->MoveToAccelerator();
    }
    return A;
}

// A distributed vector holding this rank's entries of x.
template <typename T>
std::unique_ptr<velquin::GlobalVector<T>>
make_global_vector(Backend b, const velquin::ParallelManager& pm, int64_t size,
                   const std::vector<T>& local)
{
    auto v = std::make_unique<velquin::GlobalVector<T>>(pm);
    v->Allocate("v", size);
    if(!local.empty())
    {
        v->GetInterior().CopyFromHostData(local.data());
    }
    if(b == Backend::Accelerator)
    {
        v->MoveToAccelerator();
    }
    return v;
}

// Appends one row of (column, value) entries in column order.
template <typename T> void add_sorted_row(Csr<T>* rows, std::vector<std::pair<int, T>>* entries)
{
    std::sort(entries->begin(), entries->end(),
              [](const std::pair<int, T>& a, const std::pair<int, T>& b)
              { return a.first < b.first; });
    for(const auto& e : *entries)
    {
        rows->add(e.first, e.second);
    }
    rows->end_row();
}

// This rank's rows of a distributed matrix with global column indices, taken
// through the layout (interior columns from the owned range, ghost columns
// from the ghost map), sorted within each row.
template <typename T>
Csr<T> global_rows(const velquin::GlobalMatrix<T>& A, const velquin::ParallelManager& pm)
{
    const Csr<T> interior = csr_of(A.GetInterior());
    const Csr<T> ghost = csr_of(A.GetGhost());
    const int64_t begin = pm.GetGlobalColumnBegin(-1);
    const int64_t* map = pm.GetGhostToGlobalMap();

    Csr<T> rows(interior.n, static_cast<int>(pm.GetGlobalNcol()));
    for(int i = 0; i < interior.n; ++i)
    {
        std::vector<std::pair<int, T>> entries;
        for(int32_t k = interior.row_offset[i]; k < interior.row_offset[i + 1]; ++k)
        {
            entries.emplace_back(static_cast<int>(begin + interior.col[k]), interior.val[k]);
        }
        if(i < ghost.n)
        {
            for(int32_t k = ghost.row_offset[i]; k < ghost.row_offset[i + 1]; ++k)
            {
                entries.emplace_back(static_cast<int>(map[ghost.col[k]]), ghost.val[k]);
            }
        }
        add_sorted_row(&rows, &entries);
    }
    return rows;
}

// Rows cuts[r] to cuts[r + 1] of A, sorted within each row.
template <typename T> Csr<T> rows_of(const Csr<T>& A, const Cuts& cuts, int r)
{
    Csr<T> rows(static_cast<int>(cuts[r + 1] - cuts[r]), A.m);
    for(int64_t i = cuts[r]; i < cuts[r + 1]; ++i)
    {
        std::vector<std::pair<int, T>> entries;
        for(int32_t k = A.row_offset[i]; k < A.row_offset[i + 1]; ++k)
        {
            entries.emplace_back(A.col[k], A.val[k]);
        }
        add_sorted_row(&rows, &entries);
    }
    return rows;
}

// The rows of every rank, in rank order, as one matrix.
template <typename T> Csr<T> stacked(const std::vector<Csr<T>>& parts)
{
    int n = 0;
    for(const Csr<T>& p : parts)
    {
        n += p.n;
    }
    Csr<T> A(n, parts.empty() ? 0 : parts[0].m);
    for(const Csr<T>& p : parts)
    {
        for(int i = 0; i < p.n; ++i)
        {
            for(int32_t k = p.row_offset[i]; k < p.row_offset[i + 1]; ++k)
            {
                A.add(p.col[k], p.val[k]);
            }
            A.end_row();
        }
    }
    return A;
}

// Results gathered through their own layouts. A computed matrix carries the
// layout it was made with (its columns, coarse ones for a prolongation, are
// made global through it); a matrix without a layout, or whose layout has no
// communicator, is a one-process matrix whose local columns are global.
template <typename T> Csr<T> global_rows(const velquin::GlobalMatrix<T>& A)
{
    const velquin::ParallelManager* pm = A.GetParallelManager();
    if(pm != nullptr && pm->Status())
    {
        return global_rows(A, *pm);
    }
    EXPECT_EQ(A.GetGhostNnz(), 0) << "a one-process matrix with ghost entries";
    const Csr<T> interior = csr_of(A.GetInterior());
    return rows_of(interior, Cuts{0, interior.n}, 0);
}

// Each rank's rows of a matrix, put together after the run in rank order.
template <typename T> class RowGather
{
public:
    explicit RowGather(int procs) : parts_(static_cast<size_t>(procs), Csr<T>(0)) {}

    // On rank r: its rows through the matrix's own layout.
    void add(int r, const velquin::GlobalMatrix<T>& A) { add(r, global_rows(A)); }
    void add(int r, const Csr<T>& rows) { parts_.at(static_cast<size_t>(r)) = rows; }

    Csr<T> whole() const { return stacked(parts_); }

private:
    std::vector<Csr<T>> parts_;
};

// Local+ghost vectors (one entry per local row, then one per ghost value in
// receive order) put together into the global vector: every global row must
// be owned by exactly one rank, and every rank's ghost entries must equal
// their owners' values.
template <typename T> class LocalGhostGather
{
public:
    explicit LocalGhostGather(int procs) : parts_(static_cast<size_t>(procs)) {}

    // On rank r, with the layout the vector follows; pm's collective reads
    // make every rank call it.
    void add(int r, const velquin::ParallelManager& pm, const std::vector<T>& local_and_ghost)
    {
        Part& p = parts_.at(static_cast<size_t>(r));
        const int64_t nlocal = pm.GetLocalNrow();
        const int nghost = pm.GetNumReceivers();
        const int64_t* map = pm.GetGhostToGlobalMap();
        p.begin = pm.GetGlobalRowBegin(-1);
        p.global_size = pm.GetGlobalNrow();
        ASSERT_EQ(static_cast<int64_t>(local_and_ghost.size()), nlocal + nghost)
            << "rank " << r << ": local rows and ghost values";
        p.local.assign(local_and_ghost.begin(), local_and_ghost.begin() + nlocal);
        p.ghost.assign(local_and_ghost.begin() + nlocal, local_and_ghost.end());
        p.ghost_index.assign(map, map + nghost);
        p.added = true;
    }

    std::vector<T> global() const
    {
        if(parts_.empty() || !parts_[0].added)
        {
            ADD_FAILURE() << "rank 0 added no vector";
            return {};
        }
        const int64_t n = parts_[0].global_size;
        std::vector<T> x(static_cast<size_t>(n), T(0));
        std::vector<int> owners(static_cast<size_t>(n), 0);
        for(size_t r = 0; r < parts_.size(); ++r)
        {
            const Part& p = parts_[r];
            if(!p.added || p.global_size != n || p.begin < 0 ||
               p.begin + static_cast<int64_t>(p.local.size()) > n)
            {
                ADD_FAILURE() << "rank " << r << " added no vector of " << n << " global rows";
                return {};
            }
            for(size_t i = 0; i < p.local.size(); ++i)
            {
                x[static_cast<size_t>(p.begin) + i] = p.local[i];
                ++owners[static_cast<size_t>(p.begin) + i];
            }
        }
        for(int64_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(owners[static_cast<size_t>(i)], 1) << "owners of global row " << i;
        }
        for(size_t r = 0; r < parts_.size(); ++r)
        {
            const Part& p = parts_[r];
            for(size_t k = 0; k < p.ghost.size(); ++k)
            {
                const int64_t g = p.ghost_index[k];
                if(g < 0 || g >= n)
                {
                    ADD_FAILURE() << "rank " << r << ", ghost " << k << ": global row " << g;
                    continue;
                }
                EXPECT_EQ(p.ghost[k], x[static_cast<size_t>(g)])
                    << "rank " << r << ", ghost " << k << " (global row " << g
                    << ") differs from its owner's value";
            }
        }
        return x;
    }

private:
    struct Part
    {
        bool added = false;
        int64_t begin = -1;
        int64_t global_size = -1;
        std::vector<T> local;
        std::vector<T> ghost;
        std::vector<int64_t> ghost_index;
    };
    std::vector<Part> parts_;
};

// Coarse numbers of this rank's rows (aggregates or coarse points, counted
// from 0 on each rank, negative for none) made global: the coarse counts of
// the lower ranks are added. Every rank calls it.
inline std::vector<int64_t> global_coarse(const velquin::ParallelManager& pm,
                                          const std::vector<int>& local, int64_t ncoarse)
{
    const int64_t first = LoopbackGroup::prefix(pm, ncoarse);
    std::vector<int64_t> global;
    for(int c : local)
    {
        EXPECT_LT(c, ncoarse) << "a coarse number beyond the rank's count";
        global.push_back(c < 0 ? c : first + c);
    }
    return global;
}
} // namespace velquin_unit
