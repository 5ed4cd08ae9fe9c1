#pragma once
// What the small game servers (tools/demo_server, bench's flood_server) share: a console that the threads of
// their connections write to in turn, and a connection's lines as they read them.

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace quorle::tools {

// Serialises the output of the connection threads.
class Out {
  public:
    void print(std::string_view text) {
        const std::lock_guard lock(mutex_);
        std::cout << text << std::endl;
    }

  private:
    std::mutex mutex_;
};

// The next line `socket` sends, into `line` without its line end; `pending` keeps what was read past it.
// False once the connection fails or closes, with `ec` saying why.
inline bool read_line(asio::ip::tcp::socket& socket, std::string& pending, std::string& line,
                      std::error_code& ec) {
    const std::size_t n = asio::read_until(socket, asio::dynamic_buffer(pending), "\n", ec);
    if (ec) return false;
    line = pending.substr(0, n);
    pending.erase(0, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

}  // namespace quorle::tools
