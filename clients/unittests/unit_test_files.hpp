// Files as bytes, for the tests that build, damage and compare files.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin_unit
{
using Bytes = std::vector<char>;

inline Bytes read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& name, const Bytes& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// b with the bytes of word written over it at offset.
template <typename W> Bytes patched(Bytes b, size_t offset, W word)
{
    std::memcpy(b.data() + offset, &word, sizeof(W));
    return b;
}

// The first size bytes of b.
inline Bytes cut(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

// A fresh directory that TMPDIR names while the object lives, so that a test
// sees the temporary files a library call makes: what is left in it, and
// whether anything was ever made there (each file made or removed changes
// the directory's modification time, which starts at a fixed past time).
// The test framework keeps its own temporary directory meanwhile.
class temp_dir_scope
{
public:
    explicit temp_dir_scope(const std::string& dir) : dir_(dir)
    {
        keep("TMPDIR", tmpdir_);
        keep("TEST_TMPDIR", test_tmpdir_);
        const std::string framework = testing::TempDir();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("TEST_TMPDIR", framework.c_str(), 1);
        ::setenv("TMPDIR", dir_.c_str(), 1);
        const timespec past[2] = {{past_seconds, 0}, {past_seconds, 0}};
        ::utimensat(AT_FDCWD, dir_.c_str(), past, 0);
    }
    ~temp_dir_scope()
    {
        restore("TMPDIR", tmpdir_);
        restore("TEST_TMPDIR", test_tmpdir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    temp_dir_scope(const temp_dir_scope&) = delete;
    temp_dir_scope& operator=(const temp_dir_scope&) = delete;

    bool touched() const
    {
        struct stat st = {};
        return ::stat(dir_.c_str(), &st) != 0 || st.st_mtim.tv_sec != past_seconds ||
               st.st_mtim.tv_nsec != 0;
    }
    bool empty() const { return std::filesystem::is_empty(dir_); }

private:
    static constexpr time_t past_seconds = 1000000;
    using saved = std::pair<bool, std::string>;

    static void keep(const char* name, saved& s)
    {
        const char* v = std::getenv(name);
        s = v != nullptr ? saved(true, v) : saved(false, "");
    }
    static void restore(const char* name, const saved& s)
    {
        if(s.first)
        {
            ::setenv(name, s.second.c_str(), 1);
        }
        else
        {
            ::unsetenv(name);
        }
    }

    std::string dir_;
    saved tmpdir_;
    saved test_tmpdir_;
};

// An existing directory where no file can be made, not even by root: the
// process file system takes no new files.
inline std::string unwritable_directory()
{
    return "/proc";
}

// A named pipe that a thread fills with the bytes once a reader opens it:
// input that cannot be seeked, as from `<(zcat A.mtx.gz)`. A reader that
// closes the pipe early ends the writer (no SIGPIPE). The writer never blocks:
// a reader that does not open the pipe, or opens it and stops reading while
// holding it open, fails the test once the deadline passes, instead of
// hanging it in the destructor. Nor does a reader that opens the pipe again
// after taking its bytes hang the test, waiting for a writer that is gone:
// from the deadline on, until the destructor runs, any reader found in the
// pipe fails the test and is given the bytes once more, so that the read
// under test ends and the test goes on to report it.
class fifo_file
{
public:
    fifo_file(const std::string& name, Bytes bytes,
              std::chrono::milliseconds deadline = std::chrono::minutes(1))
        : name_(name)
    {
        std::remove(name_.c_str());
        made_ = ::mkfifo(name_.c_str(), 0600) == 0;
        if(made_)
        {
            const auto until = clock::now() + deadline;
            writer_ =
                std::thread([this, bytes, until, deadline] { serve(bytes, until, deadline); });
        }
    }
    ~fifo_file()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        closing_changed_.notify_all();
        if(writer_.joinable())
        {
            writer_.join();
        }
        std::remove(name_.c_str());
        // Written by the writer alone, read only after the join.
        if(!failure_.empty())
        {
            ADD_FAILURE() << failure_;
        }
    }
    fifo_file(const fifo_file&) = delete;
    fifo_file& operator=(const fifo_file&) = delete;

    bool made() const { return made_; }
    const std::string& name() const { return name_; }

private:
    using clock = std::chrono::steady_clock;

    void serve(const Bytes& bytes, clock::time_point until, std::chrono::milliseconds deadline)
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        const std::string within = " within " + std::to_string(deadline.count()) + " ms";
        // Without a reader a non-blocking open fails at once: try again until the deadline.
        int fd = -1;
        while((fd = open_for_writing()) < 0)
        {
            if(clock::now() >= until)
            {
                failure_ = "no reader opened the pipe " + name_ + within;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if(fd >= 0)
        {
            failure_ = write(fd, bytes, until, within);
        }

        std::unique_lock<std::mutex> lock(mutex_);
        if(closing_changed_.wait_until(lock, until, [this] { return closing_; }))
        {
            return;
        }
        while(!closing_changed_.wait_for(lock, std::chrono::milliseconds(10),
                                         [this] { return closing_; }))
        {
            fd = open_for_writing();
            if(fd < 0)
            {
                continue;
            }
            if(failure_.empty())
            {
                failure_ = "the pipe " + name_ +
                           " was opened again after its bytes were written, or held open, past "
                           "its deadline of " +
                           std::to_string(deadline.count()) + " ms";
            }
            lock.unlock();
            (void)write(fd, bytes, clock::now() + deadline, within);
            lock.lock();
        }
    }

    // Succeeds only while a reader has the pipe open or waits in its open.
    int open_for_writing() const { return ::open(name_.c_str(), O_WRONLY | O_NONBLOCK); }

    // Writes the bytes to fd and closes it; what went wrong, or nothing.
    std::string write(int fd, const Bytes& bytes, clock::time_point until,
                      const std::string& within) const
    {
        std::string failure;
        size_t done = 0;
        while(done < bytes.size())
        {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if(n > 0)
            {
                done += static_cast<size_t>(n);
                continue;
            }
            if(n < 0 && errno == EINTR)
            {
                continue;
            }
            if(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                // The pipe is full: wait for the reader to take some, no later than the deadline.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
                if(left.count() <= 0)
                {
                    failure = "the reader of the pipe " + name_ +
                              " holds it open but stopped reading: " + std::to_string(done) +
                              " of " + std::to_string(bytes.size()) + " bytes written" + within;
                    break;
                }
                pollfd ready = {fd, POLLOUT, 0};
                (void)::poll(&ready, 1, static_cast<int>(left.count()));
                continue;
            }
            // EPIPE: the reader closed the pipe before the end, as a reader may.
            break;
        }
        ::close(fd);
        return failure;
    }

    std::string name_;
    bool made_ = false;
    std::string failure_;
    std::mutex mutex_;
    std::condition_variable closing_changed_;
    bool closing_ = false;
    std::thread writer_;
};
} // namespace velquin_unit
