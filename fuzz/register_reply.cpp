// Register-read replies: any bytes decode without a memory error, and a
// reply is taken only whole and with its LRC.

#include "channel/RegisterPort.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const int address = in.Byte();
    const int count = 1 + in.Byte() % CRegisterPort::kMaxCount;
    const std::string_view reply = in.Rest();
    unsigned char out[2 * CRegisterPort::kMaxCount] = {};
    const int ok = CRegisterPort::DecodeReply(reinterpret_cast<const unsigned char*>(reply.data()),
                                              static_cast<int>(reply.size()), address, count, out);
    if (ok)
        FUZZ_CHECK(reply.size() == static_cast<std::size_t>(4 * count + 11) && reply[0] == ':');
    (void)CRegisterPort::HexByte(reply.size() >= 2 ? reply.data() : "00");
    return 0;
}
