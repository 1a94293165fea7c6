// Files as bytes, for the tests that build, damage and compare files.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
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

// A named pipe that a thread fills with the bytes once a reader opens it:
// input that cannot be seeked, as from `<(zcat A.mtx.gz)`. A reader that
// stops early ends the writer (no SIGPIPE); one that never opens the pipe
// leaves the writer waiting for a minute at most.
class fifo_file
{
public:
    fifo_file(const std::string& name, Bytes bytes) : name_(name)
    {
        std::remove(name_.c_str());
        made_ = ::mkfifo(name_.c_str(), 0600) == 0;
        if(made_)
        {
            writer_ = std::thread([this, bytes] { write(bytes); });
        }
    }
    ~fifo_file()
    {
        if(writer_.joinable())
        {
            writer_.join();
        }
        std::remove(name_.c_str());
    }
    fifo_file(const fifo_file&) = delete;
    fifo_file& operator=(const fifo_file&) = delete;

    bool made() const { return made_; }
    const std::string& name() const { return name_; }

private:
    void write(const Bytes& bytes) const
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        int fd = -1;
        for(int tries = 0; tries < 6000 && fd < 0; ++tries)
        {
            fd = ::open(name_.c_str(), O_WRONLY | O_NONBLOCK);
            if(fd < 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if(fd < 0)
        {
            return;
        }
        ::fcntl(fd, F_SETFL, 0);
        size_t done = 0;
        while(done < bytes.size())
        {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if(n <= 0)
            {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }

    std::string name_;
    bool made_ = false;
    std::thread writer_;
};
} // namespace velquin_unit
