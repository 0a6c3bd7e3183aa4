/*
 * Queues each chunk with its due time and moves both queues forward from OnIdle, which OnReceive
 * also calls: due bytes reach the inner device, and what it answers is held again before it goes
 * out.
 */
#include "tests/sim/SlowLink.h"

#include "platform/Clock.h"

namespace sim {

void SlowLink::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    m_toDevice.push_back({std::string(reinterpret_cast<const char*>(data), n), plat::NowMs() + m_holdMs});
    OnIdle(out);
}

void SlowLink::OnIdle(Line& out)
{
    const std::int64_t now = plat::NowMs();
    CaptureLine answer;
    while (!m_toDevice.empty() && m_toDevice.front().due <= now) {
        const std::string& bytes = m_toDevice.front().bytes;
        m_inner.OnReceive(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), answer);
        m_toDevice.pop_front();
    }
    m_inner.OnIdle(answer);
    if (!answer.bytes.empty())
        m_fromDevice.push_back({std::move(answer.bytes), now + m_holdMs});
    // With a hold of 300, bytes received at 1000 reach the device from 1300 on; an answer made at
    // 1305 leaves no earlier than 1605.
    while (!m_fromDevice.empty() && m_fromDevice.front().due <= now) {
        out.Send(m_fromDevice.front().bytes);
        m_fromDevice.pop_front();
    }
}

void SlowLink::OnLineReset()
{
    // Bytes still on their way are lost with the connection.
    m_toDevice.clear();
    m_fromDevice.clear();
    m_inner.OnLineReset();
}

}  // namespace sim
