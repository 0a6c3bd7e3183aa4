/*
 * Hands the driver's messages to the program's callbacks, and drops them when the owner or the
 * callback concerned is null.
 */
#include "ork714/Owner.h"

#include <cstdlib>
#include <cstring>

namespace Ork714 {

void Owner::MessageBox(const std::string& text, const std::string& caption) const
{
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
