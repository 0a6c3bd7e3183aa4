#pragma once
// A thin wrapper around the serial-line descriptor that the program opened
// and configured. It never opens, configures or closes the line: every read
// ends on the time-outs the program set on the descriptor (VMIN=0, VTIME),
// and every failed or empty transfer becomes a DriverError.

#include <cstddef>
#include <cstdint>

namespace Ork714 {

// The serial time-out record the wrapper keeps for its callers (read
// interval, read total multiplier and constant, write total multiplier and
// constant, in milliseconds). It is stored only, never applied: the line's
// own time-outs are the program's.
struct Timeouts {
    std::uint32_t read_interval = 0;
    std::uint32_t read_total_multiplier = 0;
    std::uint32_t read_total_constant = 0;
    std::uint32_t write_total_multiplier = 0;
    std::uint32_t write_total_constant = 0;
};

class Serial_port {
public:
    // `handle` is the open descriptor; -1 means no connection.
    explicit Serial_port(int handle) : port_handle(handle) {}

    // The time-out arguments are ignored: the descriptor's own apply.
    void read_byte(char& byte, int timeout);
    // One blocking read of up to `count` bytes; returns how many arrived and
    // raises "Таймаут чтения данных" when none did.
    std::size_t read(void* buffer, std::size_t count, int timeout);
    void write_byte(char byte, int timeout);
    // Writes every byte, retrying partial writes; raises "Таймаут записи
    // данных" when the line takes no more.
    void write(const void* buffer, std::size_t count, int timeout);
    // Waits up to `timeout_ms` for the character `c`, dropping whatever comes
    // before it; on a time-out or a line failure both buffers are discarded.
    char wait_for_char(char c, int timeout_ms);
    // Bytes waiting in the input and the output queue.
    int in_queue();
    int out_queue();
    // Discard the input or the output buffer; false when the line refused.
    bool purge_input();
    bool purge_output();
    bool set_timeouts(const Timeouts& timeouts);
    Timeouts get_timeouts() const { return stored_timeouts; }

private:
    void check_connection() const;
    void purge_all();

    int port_handle;
    Timeouts stored_timeouts;
};

}  // namespace Ork714
