#pragma once
// A reader whose register reads are answered from memory instead of the
// channel: a register table (two data bytes per register, in the order a
// reply carries them), a log of every read, and reads that fail on demand.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <unistd.h>

#include "reading/ExchangeBuffer.h"
#include "reading/Ork714Reader.h"
#include "reading/ReadSession.h"
#include "tests/reading/FakeUi.h"

struct RegisterTable {
    std::map<int, std::vector<std::uint8_t>> regs;  // register -> its 2 bytes
    std::set<int> dead;                             // first registers that never answer
    std::map<int, int> failures;                    // first register -> failed reads left
    std::map<int, std::vector<std::uint8_t>> blocks;  // first register -> whole reply data
    std::vector<int> log;                           // first register of every read

    // Puts bytes at consecutive registers from `first` (padded to whole registers).
    void Put(int first, std::vector<std::uint8_t> bytes)
    {
        if (bytes.size() % 2)
            bytes.push_back(0);
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            regs[first + int(i / 2)] = {bytes[i], bytes[i + 1]};
    }
    int Read(int first, int count, std::uint8_t* out)
    {
        log.push_back(first);
        if (dead.count(first))
            return 0;
        auto f = failures.find(first);
        if (f != failures.end() && f->second > 0) {
            --f->second;
            return 0;
        }
        auto b = blocks.find(first);
        if (b != blocks.end()) {
            for (int i = 0; i < 2 * count; ++i)
                out[i] = i < int(b->second.size()) ? b->second[i] : 0;
            return 1;
        }
        for (int r = 0; r < count; ++r) {
            auto it = regs.find(first + r);
            if (it == regs.end())
                return 0;
            out[2 * r] = it->second[0];
            out[2 * r + 1] = it->second[1];
        }
        return 1;
    }
};

template <class Reader>
class MemoryReader : public Reader {
public:
    MemoryReader(CReadSession* session, RegisterTable& table)
        : Reader(session, &session->m_Channel, session->StopFlag()), m_table(table)
    {
    }
    std::vector<int> addresses;

protected:
    int ReadRegisters(int address, int first, int count, std::uint8_t* out) override
    {
        addresses.push_back(address);
        if (onRead)
            onRead(first);
        return m_table.Read(first, count, out);
    }

public:
    std::function<void(int)> onRead;

private:
    RegisterTable& m_table;
};

// A session over a fake UI and an exchange buffer of its own.
struct SessionFixture {
    FakeUi ui;
    std::unique_ptr<CExchangeBuffer> exchange = std::make_unique<CExchangeBuffer>();
    std::atomic<std::int32_t> stop{0};
    CReadSession session{ui, ui, *exchange, &stop};

    SessionFixture() { session.m_nCycleTime = 0; }
};

// Links the built ОРК714 driver library into `folder` (ending with '/'),
// where the reader looks for it beside the program; false when it failed.
inline bool LinkOrk714Driver(const std::string& folder)
{
    const std::string library = std::string(OSTREL_BIN_DIR) + "/" + COrk714Reader::kLibraryName;
    return symlink(library.c_str(), (folder + COrk714Reader::kLibraryName).c_str()) == 0;
}
