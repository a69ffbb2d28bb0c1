/*
 * Answers the PHY properties of a converged adapter's port and runs its 10GBASE-T actions, turning
 * each request into a driver ioctl routed by the port's domain, port number and driver bitmap.
 * Handlers and actions on a BaseT10G group find the group, its port and its adapter through
 * route_of_group; PHYType is read directly on the port group. The statistics handler stores every
 * statistics property from one answer through VEXO_update_10GbaseT_properties, which also stamps
 * the port in vexo_glob_timer, so reads in the next 10 seconds are answered from the stored
 * values. NVPValue reads always query the PHY, and a write reads first and skips the ioctl when
 * the value already matches.
 */
#include "mgmt/aw/vexo-backend/network/phy_baset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/time.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/function_attribs.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

namespace
{

// Stored in a property whose value the family or the PHY cannot give.
const char kNotAvailable[] = "N/A";
// Statistics stamped less than this long ago are answered from the stored properties instead of
// querying the PHY again.
const long kRefreshWindowMs = 10000;

// Where a BaseT10G group's commands go: its port group and adapter.
struct PhyRoute {
    node *group;
    node *port;
    node *adapter;
    int aw_port_number;
    unsigned int domain;
    unsigned int phba_port;
    // Driver bitmap of the adapter instance and port; every ioctl below takes it as part of the
    // route.
    int driver;
};

// Fills `r` from a BaseT10G group, whose parent is the port group and grandparent the adapter;
// returns false and leaves `r` untouched when the group or either ancestor is null.
bool route_of_group(node *group, PhyRoute *r)
{
    node *port = group ? group->parent : nullptr;
    node *adapter = port ? port->parent : nullptr;
    if (!group || !port || !adapter)
        return false;
    r->group = group;
    r->port = port;
    r->adapter = adapter;
    r->aw_port_number = get_port_number(port);
    r->domain = get_domain_id(port);
    r->phba_port = get_phba_port_number(port);
    r->driver = get_port_bitmap(instance_number(adapter), static_cast<int>(r->phba_port));
    return true;
}

// The refresh stamp of a port; null for an adapter or port beyond the table.
struct timeval *port_stamp(node *port, node *adapter)
{
    int row = instance_number(adapter);
    unsigned int slot = get_phba_port_number(port);
    // vexo_glob_timer has VEXO_TIMER_ADAPTERS rows and VEXO_TIMER_PORTS slots; a negative instance
    // number or an out-of-range port gets no stamp, which every caller treats as a failure.
    if (row < 0 || row >= VEXO_TIMER_ADAPTERS || slot >= VEXO_TIMER_PORTS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: no stamp for adapter %d port %u\n", __func__, row, slot);
        return nullptr;
    }
    return &vexo_glob_timer[row][slot];
}

// Milliseconds since a stamp; negative when the stamp lies ahead.
long elapsed_ms(const struct timeval &stamp)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    // Seconds and microseconds are subtracted separately, and the microsecond difference is cut to
    // whole milliseconds before it is added: now 5 s 200 us and stamp 4 s 999900 us give 1000 +
    // (-699700 / 1000 = -699) = 301 ms.
    double ms = static_cast<double>(now.tv_sec - stamp.tv_sec) * 1000.0;
    ms += static_cast<double>((now.tv_usec - stamp.tv_usec) / 1000);
    return static_cast<long>(ms);
}

// Offsets within the words both versions share.
const CounterRow kStatRows[] = {
    {"10GBaseTDiagStatus", offsetof(BASET_STATS_WORDS, status), COUNTER_HEX},
    {"Temperature", offsetof(BASET_STATS_WORDS, temperature), COUNTER_SIGNED},
    {"PairASNR", offsetof(BASET_STATS_WORDS, PairASNR), COUNTER_HEX},
    {"PairBSNR", offsetof(BASET_STATS_WORDS, PairBSNR), COUNTER_HEX},
    {"PairCSNR", offsetof(BASET_STATS_WORDS, PairCSNR), COUNTER_HEX},
    {"PairDSNR", offsetof(BASET_STATS_WORDS, PairDSNR), COUNTER_HEX},
    {"TimeSinceLinkHigh", offsetof(BASET_STATS_WORDS, LinkTimeHi), COUNTER_SIGNED},
    {"TimeSinceLinkLow", offsetof(BASET_STATS_WORDS, LinkTimeLo), COUNTER_SIGNED},
    {"AverageMSEPairA", offsetof(BASET_STATS_WORDS, PairAAvgMSE), COUNTER_SIGNED},
    {"AverageMSEPairB", offsetof(BASET_STATS_WORDS, PairBAvgMSE), COUNTER_SIGNED},
    {"AverageMSEPairC", offsetof(BASET_STATS_WORDS, PairCAvgMSE), COUNTER_SIGNED},
    {"AverageMSEPairD", offsetof(BASET_STATS_WORDS, PairDAvgMSE), COUNTER_SIGNED},
    {"LDPCFrameHigh", offsetof(BASET_STATS_WORDS, LDPCFrameErrsHi), COUNTER_UNSIGNED},
    {"LDPCFrameLow", offsetof(BASET_STATS_WORDS, LDPCFrameErrsLo), COUNTER_UNSIGNED},
    {"PHYCRC8High", offsetof(BASET_STATS_WORDS, PHYCRC8ErrsHi), COUNTER_UNSIGNED},
    {"PHYCRC8Low", offsetof(BASET_STATS_WORDS, PHYCRC8ErrsLo), COUNTER_UNSIGNED},
    {"MDIPLLEventCounter", offsetof(BASET_STATS_WORDS, MDIPLLEventCtr), COUNTER_SIGNED},
    {"10GEMIEventCounter", offsetof(BASET_STATS_WORDS, EMI10GEventCtr), COUNTER_SIGNED},
};
// Kept out of kStatRows because a version-0 answer holds it as one 32-bit word and a version-1
// answer as two halves; with the 18 rows it makes the 19 statistics properties.
const char kFrameCounter[] = "PHYFrameCounter";

// The port group's PortNumber as a number; false when it cannot be read.
bool port_number_property(node *port, uint32_t *out)
{
    char text[VEXO_VALUE_SIZE] = "";
    // PortNumber is the port index that VEXO_get_port_discovery_config stores; NVPValue, the cable
    // test and the self test send it as the PHY address, and atoi turns a text that is no number
    // into 0.
    if (!port || internal_get_property(port, "PortNumber", text) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get PortNumber\n", __func__);
        return false;
    }
    *out = static_cast<uint32_t>(std::atoi(text));
    return true;
}

// A decimal text that fits 32 bits.
bool decimal_u32(const char *text, uint32_t *out)
{
    // Only a text that starts with a digit passes, so an empty text (which strtoull would turn
    // into 0 with nothing left over), leading spaces and a sign are refused; "4294967296" fails
    // the range check and "12a" the end check.
    if (text[0] < '0' || text[0] > '9')
        return false;
    char *end = nullptr;
    // Cleared so that only an ERANGE raised by this strtoull call counts.
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Self-test names and their request codes, compared without regard to case.
struct NamedCode {
    const char *name;
    uint32_t code;
};
const NamedCode kTestTypes[] = {{"Noise", 1}, {"NonLinear", 2}, {"CrossTalk", 5}};
const NamedCode kCables[] = {{"PairA", 0}, {"PairB", 1}, {"PairC", 2}, {"PairD", 3}};

// Returns the code of the entry whose name matches `name` ignoring case, or 0 when none matches,
// which in kCables is also PairA's code.
template <size_t N> uint32_t code_of(const NamedCode (&table)[N], const char *name)
{
    for (const NamedCode &c : table)
        if (strcasecmp(c.name, name) == 0)
            return c.code;
    return 0;
}

} // namespace

extern "C" int VEXO_update_10GbaseT_properties(node *baset, const GET_10GBASET_STATS_PARAMS *v0,
                                               const GET_10GBASET_STATS_PARAMS_V1 *v1, int flag)
{
    node *port = baset ? baset->parent : nullptr;
    node *adapter = port ? port->parent : nullptr;
    if (!baset || !port || !adapter)
        return 1;
    // Each failed store ORs in 1, so result is 1 when any single property could not be stored.
    int result = 0;
    // With no answer every statistics property becomes "N/A"; flag 0 stops here, so the stamp is
    // not renewed and the next read queries again.
    if (!v0 && !v1) {
        for (const CounterRow &row : kStatRows)
            result |= set_prop_val(baset, row.name, "%s", kNotAvailable) != VEXO_STATUS_SUCCESS;
        result |= set_prop_val(baset, kFrameCounter, "%s", kNotAvailable) != VEXO_STATUS_SUCCESS;
        if (flag == 0)
            return result;
    }
    // Reached with an answer, or without one and a nonzero flag; either way the port's stamp is
    // set to now, which opens the 10-second window.
    struct timeval *stamp = port_stamp(port, adapter);
    if (!stamp)
        return 1;
    gettimeofday(stamp, nullptr);
    // flag 1 returns 0 here even when the "N/A" fill failed, and with an answer present it stores
    // none of it.
    if (flag == 1)
        return 0;
    if (!v0 && !v1)
        return result;

    // When both answers are given the version-1 one wins; both carry the BASET_STATS_WORDS block
    // that kStatRows indexes by offset.
    const BASET_STATS_WORDS &w = v1 ? v1->response.w : v0->response.w;
    result |= set_counter_rows(baset, reinterpret_cast<const uint8_t *>(&w), kStatRows);
    if (v1) {
        // The halves are joined high first: Hi 1 and Lo 5 give 4294967301.
        unsigned long long frames =
            (static_cast<unsigned long long>(v1->response.PHYFrameCtrHi) << 32) | v1->response.PHYFrameCtrLo;
        result |= set_prop_val(baset, kFrameCounter, "%llu", frames) != VEXO_STATUS_SUCCESS;
    } else {
        result |= set_prop_val(baset, kFrameCounter, "%u", v0->response.PHYFrameCtr) != VEXO_STATUS_SUCCESS;
    }
    return result;
}

VEXO_status_t handle_10GbaseT_properties(node *property, char *value, int)
{
    PhyRoute r;
    if (!value || !vexo_is_property(property) || !route_of_group(property->parent, &r))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(r.group))
        return refuse_on_vf(value);
    int family = get_aw_type(r.adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // These families are never queried: every statistic reads "N/A" and, since flag is 0, the
    // stamp is left as it was.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW) {
        int stored = VEXO_update_10GbaseT_properties(r.group, nullptr, nullptr, 0);
        answer_cached(property, value);
        return stored == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
    }
    char clear_supported[VEXO_VALUE_SIZE] = "";
    // Read before the window check, so a group lacking this property fails even while fresh values
    // are stored; only the exact text "True" selects the version-1 query.
    if (internal_get_property(r.group, "IsClearCountersSupported", clear_supported) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get IsClearCountersSupported\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    struct timeval *stamp = port_stamp(r.port, r.adapter);
    if (!stamp) {
        vexo_set_fixed_status(VEXO_STATUS_GET_BASET_STATS);
        return VEXO_STATUS_FAILURE;
    }
    // A stamp 3.5 s old gives 3500 and the stored values are answered; 12 s, or a negative age
    // after the clock went back, falls through to a new query.
    long ms = elapsed_ms(*stamp);
    if (ms >= 0 && ms < kRefreshWindowMs) {
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }

    // Version 1 is tried first; a NOT_SUPPORTED answer falls back to the version-0 query below,
    // while any other failure ends the read.
    if (std::strcmp(clear_supported, "True") == 0) {
        GET_10GBASET_STATS_PARAMS_V1 v1;
        std::memset(&v1, 0, sizeof v1);
        // The statistics queries address the PHY by the port's phba number, not by PortNumber.
        v1.request.phy_addr = r.phba_port;
        VEXO_status_t st = ioctl_get_baseT_stats_v1(r.aw_port_number, &v1, r.domain, r.phba_port, r.driver);
        if (st == VEXO_STATUS_SUCCESS) {
            if (VEXO_update_10GbaseT_properties(r.group, nullptr, &v1, 0) != 0)
                return VEXO_STATUS_FAILURE;
            answer_cached(property, value);
            return VEXO_STATUS_SUCCESS;
        }
        if (st != VEXO_STATUS_NOT_SUPPORTED) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_baseT_stats_v1 failed with status = %d\n",
                   __func__, st);
            vexo_set_fixed_status(VEXO_STATUS_GET_BASET_STATS);
            return VEXO_STATUS_FAILURE;
        }
    }

    GET_10GBASET_STATS_PARAMS v0;
    std::memset(&v0, 0, sizeof v0);
    v0.request.phy_addr = r.phba_port;
    VEXO_status_t st = ioctl_get_baseT_stats(r.aw_port_number, &v0, r.domain, r.phba_port, r.driver);
    // A PHY without statistics: everything reads "N/A" and flag 1 renews the stamp, so reads in
    // the next 10 seconds answer "N/A" without asking the driver, yet this call still returns
    // VEXO_STATUS_NOT_SUPPORTED.
    if (st == VEXO_STATUS_NOT_SUPPORTED) {
        VEXO_update_10GbaseT_properties(r.group, nullptr, nullptr, 1);
        answer_cached(property, value);
        return VEXO_STATUS_NOT_SUPPORTED;
    }
    // Failures leave the stamp untouched, so the next read retries at once.
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_baseT_stats failed with status = %d\n", __func__,
               st);
        vexo_set_fixed_status(VEXO_STATUS_GET_BASET_STATS);
        return VEXO_STATUS_FAILURE;
    }
    if (VEXO_update_10GbaseT_properties(r.group, &v0, nullptr, 0) != 0)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_over_temperature(node *property, char *value, int)
{
    PhyRoute r;
    if (!value || !vexo_is_property(property) || !route_of_group(property->parent, &r))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(r.group))
        return refuse_on_vf(value);
    int family = get_aw_type(r.adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // AW2 stores "N/A"; for other families the result of VEXO_get_over_temperature is not checked,
    // so the handler answers success either way.
    if (family == AW_TYPE_AW2) {
        if (set_prop_val(r.group, "PHYLinkDownReason", "%s", kNotAvailable) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
    } else {
        // The driver's reason stays as last read when the query fails.
        VEXO_get_over_temperature(r.group, r.aw_port_number);
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_10baseT_nvpvalue(node *property, char *value, int type)
{
    PhyRoute r;
    if (!value || !vexo_is_property(property) || !route_of_group(property->parent, &r))
        return VEXO_STATUS_FAILURE;
    uint32_t phy_addr = 0;
    // Read before the VF check, so a port without a readable PortNumber fails on a VF too.
    if (!port_number_property(r.port, &phy_addr))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(r.group))
        return type == 0 ? refuse_on_vf(value) : refuse_on_vf(nullptr);

    // Reads have no refresh window: each one not on AW2 goes to the PHY.
    if (type == 0) {
        int family = get_aw_type(r.adapter);
        if (family == AW_TYPE_UNREADABLE)
            return VEXO_STATUS_FAILURE;
        if (family == AW_TYPE_AW2) {
            set_prop_val(r.group, "NVPValue", "%s", kNotAvailable);
            answer_cached(property, value);
            return VEXO_STATUS_SUCCESS;
        }
        GET_10GBASET_NVPVALUE_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        rec.request.phy_addr = phy_addr;
        VEXO_status_t st = ioctl_get_nvp_value(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
        // Unsupported is answered as "N/A" with the status of that store, so the read counts as
        // successful.
        if (st == VEXO_STATUS_NOT_SUPPORTED) {
            VEXO_status_t stored = set_prop_val(r.group, "NVPValue", "%s", kNotAvailable);
            answer_cached(property, value);
            return stored;
        }
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_nvp_value failed with status = %d\n", __func__,
                   st);
            vexo_set_fixed_status(VEXO_STATUS_GET_10BASET_NVPVALUE);
            return VEXO_STATUS_FAILURE;
        }
        // The 32-bit answer is shown signed: 0xFFFFFFFF reads as -1.
        if (set_prop_val(r.group, "NVPValue", "%d", static_cast<int32_t>(rec.response.nvpvalue)) !=
            VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NVPValue\n", __func__);
            return VEXO_STATUS_FAILURE;
        }
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }

    // A write first runs the read path into a local buffer; if that read fails the write fails
    // without touching the PHY.
    char current[VEXO_VALUE_SIZE] = "";
    if (handle_10baseT_nvpvalue(property, current, 0) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // A value equal to the current one, ignoring case, is accepted with no ioctl.
    if (strcasecmp(current, value) == 0)
        return VEXO_STATUS_SUCCESS;
    SET_10GBASET_NVPVALUE_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    rec.request.phy_addr = phy_addr;
    // A text that is no number would reach the PHY as 0.
    if (!decimal_u32(value, &rec.request.nvpvalue)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: NVPValue %s is not a number\n", __func__, value);
        vexo_set_fixed_status(VEXO_STATUS_SET_BASET_NVPVALUE);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t st = ioctl_set_nvp_value(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_nvp_value failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_BASET_NVPVALUE);
        return VEXO_STATUS_FAILURE;
    }
    // The stored NVPValue is not updated after a write; the next read fetches it from the PHY.
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_PHYType(node *property, char *value, int)
{
    if (!value || !vexo_is_property(property))
        return VEXO_STATUS_FAILURE;
    // This property sits directly on the port group, so the route is built here instead of by
    // route_of_group.
    node *port = property->parent;
    node *adapter = port ? port->parent : nullptr;
    if (!port || !adapter)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(port))
        return refuse_on_vf(value);
    unsigned int phba_port = get_phba_port_number(port);
    int driver = get_port_bitmap(instance_number(adapter), static_cast<int>(phba_port));
    GET_PHY_DETAILS_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    VEXO_status_t st = ioctl_get_phy_details(get_port_number(port), &rec, get_domain_id(port), phba_port, driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_phy_details failed with status = %d\n", __func__,
               st);
        // On failure PHYType reads "N/A" and the ioctl's own status is returned.
        set_prop_val(port, "PHYType", "%s", kNotAvailable);
        answer_cached(property, value);
        return st;
    }
    uint16_t phy_type = 0;
    // The type is the first two bytes of the answer taken in host order; memcpy reads them
    // whatever their alignment. A type of 26 is stored as "0x1a".
    std::memcpy(&phy_type, rec.data, sizeof phy_type);
    VEXO_status_t stored = set_prop_val(port, "PHYType", "0x%x", static_cast<unsigned int>(phy_type));
    answer_cached(property, value);
    return stored;
}

VEXO_status_t do_RunTDR(node *context, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    PhyRoute r;
    if (!route_of_group(context, &r))
        return VEXO_STATUS_FAILURE;
    uint32_t phy_addr = 0;
    if (!port_number_property(r.port, &phy_addr))
        return VEXO_STATUS_FAILURE;
    RUN_TDR_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    rec.request.phy_addr = phy_addr;
    VEXO_status_t st = ioctl_run_tdr_test(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_run_tdr_test failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_RUN_TDR_TEST_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    const char *const results[] = {"PairAResult", "PairBResult", "PairCResult", "PairDResult"};
    const char *const lengths[] = {"PairALengthEstimation", "PairBLengthEstimation", "PairCLengthEstimation",
                                   "PairDLengthEstimation"};
    // Each length is taken as signed 32-bit and multiplied by 10 in 64 bits: PairALen 25 is stored
    // as 250 and 0xFFFFFFFF as -10.
    const uint32_t lens[] = {rec.response.PairALen, rec.response.PairBLen, rec.response.PairCLen,
                             rec.response.PairDLen};
    int pair_result[4];
    for (int i = 0; i < 4; ++i) {
        // PairStatus holds one 4-bit result per pair with pair A in the lowest nibble: 0x0312
        // gives A 2, B 1, C 3, D 0.
        pair_result[i] = static_cast<int>((rec.response.PairStatus >> (4 * i)) & 0xF);
        set_prop_val(r.group, results[i], "%d", pair_result[i]);
    }
    set_prop_val(r.group, "NVPUsed", "%d", static_cast<int32_t>(rec.response.NVPUsed));
    // A pair with result 1 keeps its previous estimate.
    for (int i = 0; i < 4; ++i)
        if (pair_result[i] != 1)
            set_prop_val(r.group, lengths[i], "%lld", 10LL * static_cast<int32_t>(lens[i]));
    // None of the stores is checked; once the ioctl succeeded the action reports success.
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_SelfTest(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    PhyRoute r;
    if (!params || !route_of_group(context, &r))
        return VEXO_STATUS_FAILURE;
    uint32_t phy_addr = 0;
    if (!port_number_property(r.port, &phy_addr))
        return VEXO_STATUS_FAILURE;
    const char *test_type = params[0];
    const char *source = params[1];
    const char *target = params[2];
    // CrossTalk, in any case, needs a TargetCable; every other test sends target code 0.
    const bool crosstalk = strcasecmp(test_type, "CrossTalk") == 0;
    if (crosstalk && target[0] == '\0') {
        vexo_set_fixed_status(VEXO_STATUS_TGTCABLE_NEED);
        return VEXO_STATUS_FAILURE;
    }
    RUN_10GBASET_SELFTEST_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    rec.request.phy_addr = phy_addr;
    rec.request.testtype = code_of(kTestTypes, test_type);
    rec.request.srccable = code_of(kCables, source);
    rec.request.tgtcable = crosstalk ? code_of(kCables, target) : 0;
    if (r.driver != VEXO_DRIVER_ISCSI && r.driver != VEXO_DRIVER_NIC) {
        // Nothing ran: the untouched request must not pass for a result.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: no driver serves port %u\n", __func__, r.phba_port);
        vexo_set_fixed_status(VEXO_STATUS_SELF_TEST_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t st = ioctl_run_selftest(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_run_selftest failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SELF_TEST_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // Stored signed, so a result word 0xFFFFFFFF shows as -1.
    set_prop_val(r.group, "SelfTestResult", "%d", static_cast<int32_t>(rec.response.result));
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_ClearCounters(node *context, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    PhyRoute r;
    if (!route_of_group(context, &r))
        return VEXO_STATUS_FAILURE;
    // Clearing is offered only on the TRELMONT family and only when IsClearCountersSupported reads
    // "True" in any case; otherwise the status is VEXO_STATUS_CLR_COUNTERS_NOT_SUPPORTED.
    if (get_aw_type(r.adapter) != AW_TYPE_TRELMONT) {
        vexo_set_fixed_status(VEXO_STATUS_CLR_COUNTERS_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    char supported[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(r.group, "IsClearCountersSupported", supported) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(supported, "True") != 0) {
        vexo_set_fixed_status(VEXO_STATUS_CLR_COUNTERS_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    GET_10GBASET_STATS_PARAMS_V1 rec;
    std::memset(&rec, 0, sizeof rec);
    rec.request.phy_addr = r.phba_port;
    // The counters are cleared through the version-1 statistics query with CTR set. Its answer is
    // not stored and the stamp is not renewed, so the stored statistics stay until the 10-second
    // window lapses.
    rec.request.CTR = 1;
    VEXO_status_t st = ioctl_get_baseT_stats_v1(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st != VEXO_STATUS_SUCCESS)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_baseT_stats_v1 failed with status = %d\n", __func__,
               st);
    // The ioctl status is returned as it came, without a fixed status.
    return st;
}
