#include "ork714/Owner.h"

#include <cstdlib>
#include <cstring>

namespace Ork714 {

bool Owner::Stopped() const
{
    return m_callbacks && m_callbacks->is_stopped && m_callbacks->is_stopped(m_callbacks->context) != 0;
}

void Owner::MessageBox(const std::string& text, const std::string& caption) const
{
    // A failure the stop brought about is no failure of the device: the
    // operator who stopped the reading gets no box for it.
    if (Stopped())
        return;
    if (m_callbacks && m_callbacks->message_box)
        m_callbacks->message_box(m_callbacks->context, text.c_str(), caption.c_str(), ORK714_MB_OK);
}

void Owner::PostStatusText(const std::string& text) const
{
    if (!m_callbacks || !m_callbacks->post_status_text)
        return;
    // A text of 150 bytes is cut to 99, so the block never exceeds 100 bytes with its NUL.
    const std::size_t len = text.size() < 99 ? text.size() : 99;
    auto* copy = static_cast<char*>(std::malloc(len + 1));
    if (!copy)
        return;
    std::memcpy(copy, text.data(), len);
    copy[len] = '\0';
    m_callbacks->post_status_text(m_callbacks->context, copy);
}

}  // namespace Ork714
