// Adapters whose serials hold what a file name cannot carry, on the default
// machine: listed by discovery and adapter information, reached by path and
// locked like any other, each under its own encoded lock name in /tmp, with
// the other adapters' Arcwright numbers as on the default machine.
#include <cstdint>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "discovery_fixture.h"
#include "flash/ovnflashlib.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "support/lock_holder.h"

namespace {
namespace odd_serial_test {

using disctest::json;
using disctest::read_discovery;
using disctest::TableGuard;
using disctest::ufi;
using hlvdtest::read_file;
using hlvdtest::source_path;

// The AW3 (Arcwright0) gets a serial with '/', the Trelmont (Arcwright1) the
// text that serial's lock name is made of, and the SLI-4 FC HBA a '/' too.
const char *const kSerials[] = {"AW3/SIM01", "AW3%2FSIM01", "AW2SIM00001", "VRWSIM00001"};

std::string odd_machine()
{
    json m = json::parse(read_file(source_path("sim/machines/default.json")));
    for (json &a : m["adapters"]) {
        if (a["name"] == "aw3")
            a["serial"] = kSerials[0];
        else if (a["name"] == "trelmont")
            a["serial"] = kSerials[1];
        else if (a["name"] == "fc-sli4")
            a["serial"] = "FC4/SIM01";
    }
    return m.dump();
}

struct Read {
    RM_STATUS result;
    VEXO_status_t status;
    std::string value;
};

Read get(const std::string &path)
{
    char buf[VEXO_VALUE_SIZE] = "";
    uint32_t size = sizeof buf;
    VEXO_status_t status = VEXO_STATUS_SUCCESS;
    RM_STATUS r = MAL_GetPropValFromPath(path.c_str(), buf, &size, &status);
    return {r, status, r == RM_STATUS_OK ? buf : ""};
}

std::vector<std::string> lock_files(const hlvdtest::SimHost &host)
{
    std::vector<std::string> names;
    DIR *d = opendir(host.path("/tmp").c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).rfind("VEXO_ASIC_", 0) == 0)
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    return names;
}

TEST(OddSerial, AdapterIsListedAndManagedLikeAnyOther)
{
    hlvdtest::SimHost host(odd_machine());
    TableGuard guard;
    const std::string images = host.path("/images"), xml = host.path("/discovery.xml");
    ASSERT_EQ(0, mkdir(images.c_str(), 0755));
    ufi(images, "aw2.ufi", 2, "4.2.500.1");

    // Every function of the default machine is listed, the AW3's (bus 4)
    // and the SLI-4 HBA's (bus 8) among them.
    ASSERT_EQ(0, oem_do_discovery_with_files(xml.c_str(), images.c_str()));
    std::vector<std::string> buses;
    for (const DiscoveredDevice &d : read_discovery(xml))
        buses.push_back(d.busnumber + "." + d.funcnumber);
    EXPECT_EQ((std::vector<std::string>{"7.0", "7.1", "8.0", "4.0", "5.0", "3.0", "6.0"}), buses);
    int count = -1;
    EXPECT_EQ(0, oem_get_adapter_info(nullptr, &count, images.c_str()));
    EXPECT_EQ(7, count);

    char service[256], hierarchy[256];
    ASSERT_EQ(RM_STATUS_OK, MAL_VEXO_Init(service, hierarchy));
    for (int i = 0; i < 4; ++i) {
        Read r = get("/Arcwright" + std::to_string(i) + "/SerialNumber");
        EXPECT_EQ(RM_STATUS_OK, r.result) << i;
        EXPECT_EQ(kSerials[i], r.value) << "the default machine's Arcwright" << i;
    }
    VEXO_status_t status = VEXO_STATUS_FAILURE;
    EXPECT_EQ(RM_STATUS_OK, MAL_SetPropValFromPath("/Arcwright0/AdvancedMode", "Disabled", 9, &status));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, status);

    // Its lock is its encoded serial: another holder of that name keeps
    // Arcwright0 busy and no other adapter, not even the one whose serial
    // is that very text.
    {
        hlvdtest::LockHolder other(host.path("/tmp/VEXO_ASIC_AW3%2FSIM01.txt"));
        Read busy = get("/Arcwright0/SerialNumber");
        EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, busy.result);
        EXPECT_EQ(VEXO_STATUS_ADAPTER_BUSY, busy.status);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(kSerials[i], get("/Arcwright" + std::to_string(i) + "/SerialNumber").value) << i;
    }
    EXPECT_EQ(kSerials[0], get("/Arcwright0/SerialNumber").value);
    EXPECT_EQ(std::vector<std::string>{}, lock_files(host)) << "every lock released, in /tmp itself";
    EXPECT_EQ(RM_STATUS_OK, MAL_VEXO_Exit());
}

} // namespace odd_serial_test
} // namespace
