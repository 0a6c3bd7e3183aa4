#pragma once
// The line side of the simulated peers: a simulated device reacts to the
// bytes it receives, and a server carries them over a pseudo-terminal pair
// (the channel opens the slave through the COM map) or a loopback TCP port.
// Servers run the device on their own thread and stop cleanly when destroyed.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <cstdint>

namespace sim {

// Where a simulated device sends its answer.
class Line {
public:
    virtual ~Line() = default;
    virtual void Send(const void* data, std::size_t n) = 0;
    void Send(const std::string& text) { Send(text.data(), text.size()); }
    // Sends what the line takes now without waiting; returns the count
    // (a device with a long answer sends it piece by piece from OnIdle, so
    // a peer that stops reading never blocks the server).
    virtual std::size_t TrySend(const void* data, std::size_t n)
    {
        Send(data, n);
        return n;
    }
};

// A line that only collects what is sent on it: a relay in front of a
// device holds the device's answer there before passing it on.
class CaptureLine : public Line {
public:
    void Send(const void* data, std::size_t n) override { bytes.append(static_cast<const char*>(data), n); }
    std::string bytes;
};

// A simulated device. Servers call it from their thread, one call at a time.
class Device {
public:
    virtual ~Device() = default;
    // Bytes from the line exactly as they arrived.
    virtual void OnReceive(const unsigned char* data, std::size_t n, Line& out) = 0;
    // Called every few milliseconds of real time (time-driven behaviour:
    // delayed answers, guard times). Protocol time is plat::NowMs().
    virtual void OnIdle(Line& out) {}
    // A new connection started or the line was dropped: forget partial input.
    virtual void OnLineReset() {}
};

// Serves a device on the master side of a pseudo-terminal pair.
class PtyServer {
public:
    explicit PtyServer(Device& device);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Ok() const { return m_master >= 0; }
    // The slave device the channel opens.
    const std::string& SlavePath() const { return m_slavePath; }
    // Points COM port `n` of this process at the slave (OSTREL_COMn).
    void PointComPort(int n) const;
    // Bytes the server has received so far (all of them, in order).
    std::string Received() const;
    // The far end hangs up: the server closes its side of the pair and
    // serves no more, so the line the channel holds shows a hang-up (end of
    // file) from then on.
    void HangUp()
    {
        m_hangUpOnData = 0;
        m_hangUpNow = true;
    }
    // The same once the next `k` data chunks have come from the channel; the
    // last of them never reaches the device.
    void HangUpOnNextData(int k = 1) { m_hangUpOnData = k; }
    // The server has hung up.
    bool HungUp() const { return m_hungUp.load(); }

private:
    void Run();
    void CloseLine();

    Device& m_device;
    int m_master = -1;
    int m_slave = -1;  // kept open so the master never sees a hang-up
    int m_stop = -1;
    std::atomic<bool> m_hangUpNow{false};
    std::atomic<int> m_hangUpOnData{0};
    std::atomic<bool> m_hungUp{false};
    std::string m_slavePath;
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// A TCP server on 127.0.0.1 (ephemeral port) that bridges one connection at
// a time to a device: the TCP-to-serial converter at a meter. It can drop
// the connection.
class TcpServer {
public:
    explicit TcpServer(Device& device);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool Ok() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }
    // The next `k` data chunks from the client close the connection instead
    // of reaching the device (the data are lost, as when the link breaks).
    void DropOnNextData(int k = 1) { m_dropOnData = k; }
    // Closes the current connection now.
    void Drop() { m_dropNow = true; }
    // The converter has gone: it resets the current connection (the client
    // sees "connection reset") and every later one as soon as it comes.
    void Reset()
    {
        m_resetOnData = 0;
        m_resetNow = true;
    }
    // The same once the next `k` data chunks have come from the client; the
    // last of them never reaches the device.
    void ResetOnNextData(int k = 1) { m_resetOnData = k; }
    // The converter has gone.
    bool HasReset() const { return m_reset.load(); }
    // Bytes received over every connection, in order.
    std::string Received() const;

private:
    void Run();
    void CloseConnection();
    // Closes the current connection with a reset; from then on the converter
    // resets every connection.
    void ResetConnection();

    Device& m_device;
    int m_listen = -1;
    int m_conn = -1;
    int m_stop = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_dropOnData{0};
    std::atomic<bool> m_dropNow{false};
    std::atomic<int> m_resetOnData{0};
    std::atomic<bool> m_resetNow{false};
    std::atomic<bool> m_reset{false};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// A peer that sends what the test queues, each chunk when its time comes
// (protocol milliseconds from the Push), whatever it receives.
class ScriptedPeer : public Device {
public:
    void Push(const std::string& bytes, int delayMs = 0);
    // True when every queued chunk has gone out.
    bool Idle() const;
    void OnReceive(const unsigned char*, std::size_t, Line&) override {}
    void OnIdle(Line& out) override;

private:
    struct Chunk {
        std::string bytes;
        std::int64_t due;
    };
    mutable std::mutex m_mutex;
    std::vector<Chunk> m_queue;
};

// Sets OSTREL_COMn for this process (empty path removes it).
void SetComPath(int n, const std::string& path);

}  // namespace sim
