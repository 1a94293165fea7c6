// Files as bytes, for the tests that build, damage and compare files.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
