// The Кальво-1 record list of the portable data device over TCP: after a
// valid identification (built here from the first input byte), whatever
// the device sends as its list fills the choice dialog with at most its
// capacity of lines, each inside its buffer, or ends with an error box.

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "reading/ExchangeBuffer.h"
#include "reading/Kalvo1Reader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingDialogs.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

namespace {

class Ui : public IUiLink, public IReadingDialogs {
public:
    void Post(UiMessage) override {}
    void Invoke(const std::function<void()>& fn) override { fn(); }
    int MessageBox(const std::string&) override { return ++boxes, 1; }
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg& dlg) override
    {
        ++lists;
        dlg.OnInitDialog();
        FUZZ_CHECK(dlg.m_Lines.size() == static_cast<std::size_t>(dlg.m_nCount));
        for (const std::string& line : dlg.m_Lines)
            FUZZ_CHECK(line.size() < 128 && line.find('\0') == std::string::npos);
        for (dlg.m_nCurSel = 0; dlg.m_nCurSel < dlg.m_nCount; ++dlg.m_nCurSel)
            if (dlg.OnOK() == CChooseRecordDlg::OkResult::Accept)
                FUZZ_CHECK(dlg.m_nSel == dlg.m_nCurSel);
        return false;
    }
    int boxes = 0;
    int lists = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static plat::ScaledClock clock{1000};
    static plat::ScopedClock scoped{clock};
    static fuzz::Loopback server;
    static Ui ui;
    static auto exchange = std::make_unique<CExchangeBuffer>();
    static std::atomic<std::int32_t> stop{0};
    static CReadSession session(ui, ui, *exchange, &stop);
    if (size < 1 || size > 1024)
        return 0;
    session.m_bUpdMode = 1;

    // The 22-byte identification of a device of kind 1, 2 or 3, with its sum.
    std::uint8_t reply[22] = {'U', 0, static_cast<std::uint8_t>(1 + data[0] % 3)};
    for (int i = 0; i < 21; ++i)
        reply[21] = static_cast<std::uint8_t>(reply[21] + reply[i]);

    PortSettings port{};
    std::strcpy(port.Net.szHost, "127.0.0.1");
    port.Net.nTcpPort = server.port;
    if (!session.m_Channel.Open(port))
        return 0;
    const int peer = ::accept4(server.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(peer >= 0);
    FUZZ_CHECK(::send(peer, reply, sizeof reply, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof reply));
    if (size > 1)
        FUZZ_CHECK(::send(peer, data + 1, size - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(size - 1));
    ::shutdown(peer, SHUT_WR);

    CKalvo1Reader reader(&session, &session.m_Channel, &stop);
    const int boxes = ui.boxes, lists = ui.lists;
    FUZZ_CHECK(!reader.SelectUpdRecord());
    // Either the list reached the dialog or an error box said why not.
    FUZZ_CHECK((ui.lists == lists + 1) != (ui.boxes > boxes));
    session.m_Channel.Close();
    ::close(peer);
    return 0;
}
