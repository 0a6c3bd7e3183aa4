/*
 * Answers a host byte by byte: OnReceive turns each request byte into a reply, taking short texts
 * from Identification and List and leaving image transfer to SendKalvo1Image. The setters, the
 * queries and OnReceive share the records, faults and selection under m_mutex, which
 * Identification and List expect their caller to hold. An 'I' is kept in m_afterI until the next
 * byte, which may come in a later call.
 */
#include "tests/sim/Kalvo1Upd.h"

namespace sim {

namespace {

std::uint8_t Sum(const std::string& bytes)
{
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return sum;
}

}  // namespace

void Kalvo1Upd::SetRecord(int n, const std::string& header, std::vector<std::uint8_t> image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string h = header.substr(0, 16);
    h.resize(16, '\0');
    image.resize(32768, 0);
    m_records[n] = {h, std::move(image)};
}

void Kalvo1Upd::SetIdentLength(int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identLength = length;
}

void Kalvo1Upd::SetListFault(ListFault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listFault = fault;
}

void Kalvo1Upd::SetImageFault(Kalvo1Fault fault, int block)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_imageFault = fault;
    m_faultBlock = block;
}

int Kalvo1Upd::Selected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selected;
}

std::string Kalvo1Upd::Selections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selections;
}

std::string Kalvo1Upd::Identification() const
{
    std::string r(static_cast<std::size_t>(m_identLength), '\0');
    r[0] = 'U';
    r[2] = static_cast<char>(m_kind);
    // With 16 bytes, positions 9 to 14 hold 9 to 14 and position 15 the sum of the 15 before it;
    // kind 2 gives 85 + 2 + 69 = 156.
    for (int i = 9; i < m_identLength - 1; ++i)
        r[i] = static_cast<char>(i);
    r.back() = static_cast<char>(Sum(r.substr(0, r.size() - 1)));
    return r;
}

std::string Kalvo1Upd::List() const
{
    std::string list = "L";
    list += static_cast<char>(m_records.size());
    int listed = 0;
    for (const auto& [n, record] : m_records) {
        if (listed == Capacity(m_kind))
            break;
        list += 'R';
        // Numbers above 9 run on past the digits: record 12 is sent as '<', record 24 as 'H'.
        list += static_cast<char>('0' + (m_listFault == ListFault::ZeroRecord ? 0 : n));
        if (m_listFault == ListFault::ShortHeader)
            return list + record.first.substr(0, 10);
        list += record.first;
        ++listed;
    }
    // A full list ends without a sum, so WrongSum shows only while there is room left.
    if (listed < Capacity(m_kind)) {
        std::uint8_t sum = Sum(list);
        if (m_listFault == ListFault::WrongSum)
            sum = static_cast<std::uint8_t>(sum + 1);
        list += static_cast<char>(sum);
    }
    return list;
}

void Kalvo1Upd::OnReceive(const unsigned char* data, std::size_t n, Line& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        std::string answer;
        std::vector<std::uint8_t> image;
        Kalvo1Fault fault = Kalvo1Fault::None;
        int block = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Whatever follows 'I' is taken as its argument, even a 'U' or 'G'.
            if (m_afterI) {
                m_afterI = false;
                if (c == '0') {
                    answer = List();
                } else {
                    m_selections += static_cast<char>(c);
                    m_selected = c - '0';
                    answer = "OK";
                }
            } else if (c == 'I') {
                m_afterI = true;
            } else if (c == 'U') {
                answer = Identification();
            } else if (c == 'G') {
                auto it = m_records.find(m_selected);
                // An unknown selection yields 32 KiB of zeros, so a non-empty image marks a 'G'
                // below, where sending happens with the mutex released.
                image = it != m_records.end() ? it->second.second : std::vector<std::uint8_t>(32768, 0);
                fault = m_imageFault;
                block = m_faultBlock;
            }
        }
        if (!answer.empty())
            out.Send(answer);
        if (!image.empty())
            SendKalvo1Image(out, image, fault, block);
    }
}

void Kalvo1Upd::OnLineReset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The selection and its log survive a reset.
    m_afterI = false;
}

}  // namespace sim
