// The pass-through area the transport keeps for its commands: whatever the
// commands before it left behind, answered, refused or cut off, and from
// however many threads, a driver finds the command whole at the front of
// the area and nothing behind it.
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/transport/command_area.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/aw/vexo-backend/transport/vexo_mailbox.h"
#include "sim/fault_plan.h"
#include "transport_fixture.h"
#include "vmkmgmt.h"

namespace
{
namespace command_area_test
{

using namespace transporttest;

// What a driver was handed by one pass-through.
struct Handed {
    uint32_t end;          // header and payload
    long last_nonzero;     // offset of the last nonzero byte of the area, -1 for none
    bool uniform_payload;  // every payload byte alike
};

std::mutex handed_mutex;
std::vector<Handed> handed;

typedef int (*invoke_fn)(vmk_MgmtUserHandle, uint64_t, uint64_t, int, void *, void *);

} // namespace command_area_test
} // namespace

// Every management callback of this program passes here on its way to the
// simulated drivers; the pass-throughs are looked at before the driver
// answers.
extern "C" int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, uint64_t instance_id, uint64_t callback_id,
                                             int arg_count, void *request, void *data)
{
    using namespace command_area_test;
    static invoke_fn real = reinterpret_cast<invoke_fn>(dlsym(RTLD_NEXT, "vmk_MgmtUserCallbackInvokeInt"));
    ovnnet_mgmtReq req;
    std::memcpy(&req, request, sizeof req);
    if (req.length == VEXO_PASSTHROUGH_SIZE && data) {
        const uint8_t *area = static_cast<const uint8_t *>(data);
        IOCTL_REQUEST_HEADER hdr;
        std::memcpy(&hdr, area, sizeof hdr);
        Handed h{IOCTL_HEADER_SIZE + hdr.request_length, -1, true};
        for (long i = VEXO_PASSTHROUGH_SIZE - 1; i >= 0 && h.last_nonzero < 0; --i)
            if (area[i])
                h.last_nonzero = i;
        for (uint32_t i = IOCTL_HEADER_SIZE + 1; i < h.end && i < VEXO_PASSTHROUGH_SIZE; ++i)
            h.uniform_payload = h.uniform_payload && area[i] == area[IOCTL_HEADER_SIZE];
        std::lock_guard<std::mutex> lock(handed_mutex);
        handed.push_back(h);
    }
    return real(handle, instance_id, callback_id, arg_count, request, data);
}

namespace
{
namespace command_area_test
{

class CommandArea : public TransportTest
{
  protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        handed.clear();
    }

    // A command of `length` payload bytes of `fill` (an opcode the firmware
    // does not know: it answers without data) through the command buffers.
    VEXO_status_t command(int aw_port_number, int driver_type, uint32_t length, uint8_t fill)
    {
        std::vector<uint8_t> payload(length, fill);
        return VEXO_prepare_mailbox_cmd(aw_port_number, 250, 1, length,
                                        static_cast<uint16_t>(length + IOCTL_HEADER_SIZE), payload.data(),
                                        VEXO_DIR_READ, 0, 0, driver_type);
    }

    // Every pass-through so far found nothing behind its command.
    void expect_nothing_behind()
    {
        std::lock_guard<std::mutex> lock(handed_mutex);
        ASSERT_FALSE(handed.empty());
        for (size_t i = 0; i < handed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(handed[i].last_nonzero, static_cast<long>(handed[i].end));
            EXPECT_TRUE(handed[i].uniform_payload);
        }
    }
};

TEST_F(CommandArea, ShortCommandsAfterLongOnesFindNothingBehindThem)
{
    // Long then short, answered, on both drivers; then a long one the
    // adapter never answers (the power fails half way), and a short one
    // after it; then a caller's own buffer, which travels in the area too;
    // last a short answer that says the whole answer needs far more.
    for (int driver : {VEXO_DRIVER_NIC, VEXO_DRIVER_ISCSI}) {
        SCOPED_TRACE(driver);
        command(1, driver, 40000, 0xA5);
        command(1, driver, 12, 0x5A);
    }
    hlvdsim::FaultSpec cut;
    cut.kind = "power-loss";
    cut.opcode = 250;
    cut.length = 10;
    ASSERT_GT(hlvdsim::fault_add(host.root(), cut, nullptr), 0);
    command(kNicCallback, VEXO_DRIVER_NIC, 30000, 0xC3);
    command(kNicCallback, VEXO_DRIVER_NIC, 100, 0x3C);
    std::vector<uint8_t> own(IOCTL_HEADER_SIZE + 20, 0x77);
    std::memset(own.data(), 0, IOCTL_HEADER_SIZE);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, VEXO_IssueIOCTL(0, 250, 1, 20, own.data(), 0, 0, VEXO_DRIVER_ISCSI,
                                                   kIscsiCallback));
    command(kIscsiCallback, VEXO_DRIVER_ISCSI, 8, 0x11);
    hlvdsim::FaultSpec big;
    big.kind = "status";
    big.opcode = 250;
    big.status = 4;
    big.actual_length = 60000;
    ASSERT_GT(hlvdsim::fault_add(host.root(), big, nullptr), 0);
    EXPECT_EQ(VEXO_STATUS_INSUFFICIENT_BUFFER, command(kIscsiCallback, VEXO_DRIVER_ISCSI, 4, 0x22));
    command(kIscsiCallback, VEXO_DRIVER_ISCSI, 4, 0x33);
    expect_nothing_behind();
    EXPECT_EQ(10u, handed.size());
    EXPECT_EQ(10u, fw_log().size());
}

TEST_F(CommandArea, APayloadGoesOutAndComesBackWhole)
{
    // Only the last byte is set: the driver still finds it in place, and
    // the caller gets its payload back byte for byte from an answer that
    // carries no data (the command is not supported).
    std::vector<uint8_t> payload(100, 0);
    payload[99] = 0x5A;
    EXPECT_EQ(VEXO_STATUS_NOT_SUPPORTED,
              VEXO_prepare_mailbox_cmd(kIscsiCallback, 250, 1, 100, 116, payload.data(), VEXO_DIR_READ, 0, 0,
                                       VEXO_DRIVER_ISCSI));
    ASSERT_EQ(1u, handed.size());
    EXPECT_EQ(static_cast<long>(IOCTL_HEADER_SIZE + 99), handed[0].last_nonzero);
    std::vector<uint8_t> expect(100, 0);
    expect[99] = 0x5A;
    EXPECT_EQ(expect, payload);
}

TEST_F(CommandArea, ThreadsTakeTurnsWithTheArea)
{
    // Commands of different lengths and contents from four threads at once:
    // none is handed over with another's bytes in it or behind it.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i)
                command(kIscsiCallback, VEXO_DRIVER_ISCSI, 500u + 3000u * static_cast<uint32_t>(t),
                        static_cast<uint8_t>(0x10 * (t + 1)));
        });
    for (std::thread &t : threads)
        t.join();
    expect_nothing_behind();
    EXPECT_EQ(40u, handed.size());
}

} // namespace command_area_test
} // namespace
