// The portable data device handshake over TCP: whatever the far end sends
// after the 'U', the reader takes a reply only of 16 or 22 bytes with its
// identifier and sum, and otherwise ends with an error box.

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "reading/ExchangeBuffer.h"
#include "reading/MeterReader.h"
#include "reading/ReadSession.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

namespace {

// Plays both the UI link and the dialogs without a window. Invoke runs its function at once on the
// calling thread, and boxes counts the error boxes so that the harness can compare the count
// before and after a run.
class Ui : public IUiLink, public IReadingDialogs {
public:
    void Post(UiMessage) override {}
    void Invoke(const std::function<void()>& fn) override { fn(); }
    int MessageBox(const std::string&) override { return ++boxes, 1; }
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }
    int boxes = 0;
};

// The inherited constructors are enough here, and the four reads do nothing because the harness
// calls only IdentifyUpd.
class Reader : public CMeterReader {
public:
    using CMeterReader::CMeterReader;
    void ReadCurrent() override {}
    void ReadTotals() override {}
    void ReadDays() override {}
    void ReadHours() override {}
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
    if (size > 64)
        return 0;

    PortSettings port{};
    std::strcpy(port.Net.szHost, "127.0.0.1");
    port.Net.nTcpPort = server.port;
    if (!session.m_Channel.Open(port))
        return 0;
    const int peer = ::accept4(server.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(peer >= 0);
    if (size > 0)
        FUZZ_CHECK(::send(peer, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size));
    ::shutdown(peer, SHUT_WR);

    Reader reader(&session, &session.m_Channel, &stop);
    const int boxesBefore = ui.boxes;
    const int kind = reader.IdentifyUpd();
    // A kind (0 included) comes from a whole reply without a box; a failure
    // has said why in exactly one.
    if (kind != Reader::kUpdFailed) {
        FUZZ_CHECK((size == 16 || size >= 22) && data[0] == 'U' && kind == data[2]);
        FUZZ_CHECK(ui.boxes == boxesBefore);
    } else {
        FUZZ_CHECK(ui.boxes == boxesBefore + 1);
    }
    session.m_Channel.Close();
    ::close(peer);
    return 0;
}
