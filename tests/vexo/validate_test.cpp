// Validation of values against their definitions.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mgmt/vexo/core/hm_types.h"
#include "mgmt/vexo/core/validate.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace {
namespace validate_test {

// One row of the table: a definition made of a datatype, a choice list and two bounds, then the
// text handed in, the status expected, and for accepted rows the text the buffer must hold
// afterwards.
struct Case {
    int datatype;
    // Comma-separated choices, read only by the list rows. Every other row passes an empty string.
    const char *list;
    // For integers, min and max bound the number. For strings, the rows show they bound the
    // length. IP, subnet mask and list rows leave both at 0.
    int min;
    int max;
    const char *value;
    VEXO_status_t expect;
    const char *after; // value afterwards when it is accepted; null: unchanged
};

// Accepted IPv6 text is rewritten in place. For example, in "2001:db8::ab:1" the "::" stands for
// the four zero groups that bring the count to eight, and each group is padded to four upper-case
// digits. Integer rows show that a leading 0x means hex and a leading 0 means octal, so "0x65"
// reads as 101 and falls out of 0..100. A "08" is refused as no number at all rather than as out
// of range.
const Case kCases[] = {
    // IPv6, rewritten to eight groups of four upper-case digits.
    {VEXO_TYPE_IP, "", 0, 0, "fe80::1", VEXO_STATUS_SUCCESS, "FE80:0000:0000:0000:0000:0000:0000:0001"},
    {VEXO_TYPE_IP, "", 0, 0, "1:2:3:4:5:6:7:8", VEXO_STATUS_SUCCESS, "0001:0002:0003:0004:0005:0006:0007:0008"},
    {VEXO_TYPE_IP, "", 0, 0, "FE80::", VEXO_STATUS_SUCCESS, "FE80:0000:0000:0000:0000:0000:0000:0000"},
    {VEXO_TYPE_IP, "", 0, 0, "1:2:3:4:5:6:7:", VEXO_STATUS_SUCCESS, "0001:0002:0003:0004:0005:0006:0007:0000"},
    {VEXO_TYPE_IP, "", 0, 0, "2001:db8::ab:1", VEXO_STATUS_SUCCESS, "2001:0DB8:0000:0000:0000:0000:00AB:0001"},
    {VEXO_TYPE_IP, "", 0, 0, "abcd:ef01:2345:6789:abcd:ef01:2345:6789", VEXO_STATUS_SUCCESS,
     "ABCD:EF01:2345:6789:ABCD:EF01:2345:6789"},
    {VEXO_TYPE_IP, "", 0, 0, "::1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1::2::3", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1:::2", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "12345::1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1::12345", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1:2:3", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1::2:3:4:5:6:7:8", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1:2:3:4:5:6:7:8:9", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1:2:3:4:5:6:7::", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "g::1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1: :2", VEXO_STATUS_INVALID_VALUE, nullptr},
    // IPv4 is checked, not changed.
    {VEXO_TYPE_IP, "", 0, 0, "192.168.1.10", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "10..1.1", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "0.0.0.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "127.0.0.1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "255.1.1.1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "255.255.255.255", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1.2.3", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1.2.3.4.", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "256.1.1.1", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "1.2.3.-4", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "192.168.100.2001", VEXO_STATUS_INVALID_VALUE, nullptr}, // 16 characters
    {VEXO_TYPE_IP, "", 0, 0, "1:", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_IP, "", 0, 0, "", VEXO_STATUS_INVALID_VALUE, nullptr},
    // Subnet masks.
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.255.0", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "128.0.0.0", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.255.255", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.254.0", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.0.255.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.254.254.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "0.0.0.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.255", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.255.0.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "256.0.0.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "255.255.255.0000", VEXO_STATUS_INVALID_VALUE, nullptr}, // 16 characters
    {VEXO_TYPE_SUBNETMASK, "", 0, 0, "99999999999.0.0", VEXO_STATUS_INVALID_VALUE, nullptr},
    // Integers in bases 10, 16 and 8.
    {VEXO_TYPE_INTEGER, "", 0, 100, "0x10", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "010", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "0", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "100", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, " 7", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "101", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "-1", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "0x65", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "12a", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "7 ", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "08", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "abc", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 100, "4294967296", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 2147483647, "2147483647", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", 0, 2147483647, "2147483648", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    {VEXO_TYPE_INTEGER, "", -2147483647 - 1, 0, "-2147483648", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_INTEGER, "", -2147483647 - 1, 0, "-99999999999999999999", VEXO_STATUS_VALUE_OUT_OF_RANGE, nullptr},
    // Strings by length.
    {VEXO_TYPE_STRING, "", 3, 255, "ab", VEXO_STATUS_INVALID_SIZE, nullptr},
    {VEXO_TYPE_STRING, "", 3, 255, "abc", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_STRING, "", 0, 4, "", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_STRING, "", 0, 4, "abcde", VEXO_STATUS_INVALID_SIZE, nullptr},
    // Lists, compared whole and ignoring case.
    {VEXO_TYPE_LIST, "Enabled,Disabled", 0, 0, "enabled", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_LIST, "Enabled,Disabled", 0, 0, "DISABLED", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_LIST, "Enabled,Disabled", 0, 0, "Enable", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_LIST, "Enabled,Disabled", 0, 0, "Enabled,Disabled", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_LIST, "Yes, No", 0, 0, "No", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_LIST, "Yes, No", 0, 0, " no", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_LIST, "", 0, 0, "", VEXO_STATUS_SUCCESS, nullptr},
    {VEXO_TYPE_LIST, "", 0, 0, "x", VEXO_STATUS_INVALID_VALUE, nullptr},
    {VEXO_TYPE_LIST, "a,,b", 0, 0, "", VEXO_STATUS_SUCCESS, nullptr},
    // Unknown datatypes are not checked.
    {9, "", 0, 0, "anything at all", VEXO_STATUS_SUCCESS, nullptr},
    {-3, "", 0, 0, "", VEXO_STATUS_SUCCESS, nullptr},
};

// Each row's input is validated against its definition. Accepted rows are then checked for the
// text left in the buffer.
TEST(VexoValidate, AcceptAndRefuseTable)
{
    for (const Case &c : kCases) {
        // The input is copied into a writable buffer of the value size, because the validator may
        // rewrite it there. The table's literals are never written to.
        char value[VEXO_VALUE_SIZE];
        std::snprintf(value, sizeof value, "%s", c.value);
        EXPECT_EQ(c.expect, vexo_validate(value, c.list, c.datatype, c.min, c.max))
            << "type " << c.datatype << " value '" << c.value << "'";
        // Refused rows are not checked for what the buffer holds afterwards.
        if (c.expect == VEXO_STATUS_SUCCESS) {
            // When after is null, the accepted text must come back byte for byte.
            EXPECT_STREQ(c.after ? c.after : c.value, value) << c.value;
        }
    }
}

// Each call gets the longest string the value buffer can hold, and the expected statuses show how
// each datatype refuses it.
TEST(VexoValidate, LongInputsStayInsideTheirBuffer)
{
    // Long texts of every kind are refused without reading or writing past
    // the value's buffer.
    char value[VEXO_VALUE_SIZE];
    // Every byte but the last becomes '1', and the last is the terminator. The text is one short
    // of the buffer size, the longest that fits.
    std::memset(value, '1', sizeof value - 1);
    value[sizeof value - 1] = '\0';
    // Read as an integer, a run of that many ones is far past 10. The refusal is therefore about
    // range, not format.
    EXPECT_EQ(VEXO_STATUS_VALUE_OUT_OF_RANGE, vexo_validate(value, "", VEXO_TYPE_INTEGER, 0, 10));
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, vexo_validate(value, "", VEXO_TYPE_IP, 0, 0));
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, vexo_validate(value, "", VEXO_TYPE_SUBNETMASK, 0, 0));
    // Every odd position becomes ':', turning the text into "1:1:1:…". That is many more than
    // eight one-digit groups, and it reaches the buffer's end.
    for (size_t i = 1; i < sizeof value - 1; i += 2)
        value[i] = ':';
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, vexo_validate(value, "", VEXO_TYPE_IP, 0, 0));
    // The IPv6 check is also called on its own, without the IPv4 and integer paths in front of it.
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, vexo_validate_ipv6(value));
}

// A handler that reads its number in decimal gets the number the integer
// check read, or where the two would read the text as two numbers the
// check's refusal of a text that is no number (6), however near the range.
TEST(VexoValidate, DecimalReadingOfAnIntegerIsTheChecksNumber)
{
    // Each value is paired with the status vexo_decimal_value must give and, on success, the
    // number it must store. "07" reads as 7 in both octal and decimal, so it passes. "010" is 8 in
    // octal and 10 in decimal, so it is refused. "0x0c85" is 3205 in hex, but a decimal reader
    // stops at the x, so it is refused as well.
    const struct {
        const char *value;
        VEXO_status_t expect;
        int32_t number;
    } cases[] = {
        {"3205", VEXO_STATUS_SUCCESS, 3205},
        {" 3205", VEXO_STATUS_SUCCESS, 3205},
        {"+3205", VEXO_STATUS_SUCCESS, 3205},
        {"-12", VEXO_STATUS_SUCCESS, -12},
        {"07", VEXO_STATUS_SUCCESS, 7},
        {"0", VEXO_STATUS_SUCCESS, 0},
        {"0x0c85", VEXO_STATUS_INVALID_VALUE, 0},
        {"0X10", VEXO_STATUS_INVALID_VALUE, 0},
        {"0x0", VEXO_STATUS_INVALID_VALUE, 0},
        {"010", VEXO_STATUS_INVALID_VALUE, 0},
        {"-010", VEXO_STATUS_INVALID_VALUE, 0},
        {"08", VEXO_STATUS_INVALID_VALUE, 0}, // no octal number: the check's own refusal
        {"3205 ", VEXO_STATUS_INVALID_VALUE, 0},
        {"", VEXO_STATUS_INVALID_VALUE, 0},
        {"4294967296", VEXO_STATUS_VALUE_OUT_OF_RANGE, 0}, // the check's own refusal stays
    };
    for (const auto &c : cases) {
        // The number starts at -1 so that any write on a refused row shows up in the next check.
        int32_t number = -1;
        EXPECT_EQ(c.expect, vexo_decimal_value(c.value, &number)) << "'" << c.value << "'";
        EXPECT_EQ(c.expect == VEXO_STATUS_SUCCESS ? c.number : -1, number) << "'" << c.value << "'";
    }
}

// The handlers' readers refuse a text read as two numbers with the check's
// own answer to a text that is no number: status 6 and "Invalid value.",
// after the parameter's name where there is one, never a range. A text the
// check does not take for a number is left to the handler, untouched.
TEST(VexoValidate, NumberReadersStoreTheChecksInvalidValue)
{
    // The action lists two parameters, and only the one at index 1 is filled in: named "PortNum",
    // integer, with 1024 and 65535 as its bounds. Any index from 2 up lies past the count.
    action act = {};
    act.p.param_count = 2;
    act.p.params[1] = {0, "PortNum", "", VEXO_TYPE_INTEGER, "", 1024, 65535};
    node action_node = {};
    action_node.node_type = VEXO_NODE_ACTION;
    action_node.u.act = &act;
    // The property is an integer with a maximum of 3600.
    property prop = {};
    prop.datatype = VEXO_TYPE_INTEGER;
    prop.maxval = 3600;
    node property_node = {};
    property_node.node_type = VEXO_NODE_PROPERTY;
    property_node.u.prop = &prop;

    // These are the four ways a reader is reached: a defined parameter, an index past the
    // definitions, a property node, and a property call with no node.
    enum Reader { kParam, kParamPastItsDefinition, kProperty, kPropertyWithoutNode };
    const struct {
        Reader reader;
        const char *value;
        VEXO_status_t result;
        const char *stored; // the last status text, 6 with it; null: left as it was
        int32_t number;     // in *out when the result is 0; -1: left as it was
    } cases[] = {
        {kParam, "03205", VEXO_STATUS_FAILURE, "PortNum: Invalid value.", -1}, // 1669 and 3205, both in range
        {kParam, "0x0c85", VEXO_STATUS_FAILURE, "PortNum: Invalid value.", -1},
        {kParam, "010", VEXO_STATUS_FAILURE, "PortNum: Invalid value.", -1},
        {kParam, "3205", VEXO_STATUS_SUCCESS, nullptr, 3205},
        {kParam, "+3205", VEXO_STATUS_SUCCESS, nullptr, 3205},
        {kParam, "08", VEXO_STATUS_SUCCESS, nullptr, -1},
        {kParam, "", VEXO_STATUS_SUCCESS, nullptr, -1},
        {kParamPastItsDefinition, "010", VEXO_STATUS_FAILURE, "Invalid value.", -1},
        {kProperty, "010", VEXO_STATUS_FAILURE, "Invalid value.", -1},
        {kProperty, "0x10", VEXO_STATUS_FAILURE, "Invalid value.", -1},
        {kProperty, " 10", VEXO_STATUS_SUCCESS, nullptr, 10},
        {kPropertyWithoutNode, "010", VEXO_STATUS_FAILURE, "Invalid value.", -1},
    };
    // Rows expecting success with a number of -1 ("08", "") are texts the check does not take for
    // a number. The reader returns success there without writing *out.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' reader " + std::to_string(c.reader));
        // The last status is reset before each row, so a row that stores nothing still reads back
        // SUCCESS with "before".
        vexo_set_last_status(VEXO_STATUS_SUCCESS, "before");
        int32_t number = -1;
        VEXO_status_t r = VEXO_STATUS_SUCCESS;
        if (c.reader == kProperty || c.reader == kPropertyWithoutNode) {
            // With no node, the property reader has no definition to consult, yet the table
            // expects the same refusal text.
            r = vexo_property_number(c.reader == kProperty ? &property_node : nullptr, c.value, &number);
        } else {
            // A fresh zeroed table is made for each row, so only the chosen slot holds text.
            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
            // Index 1 is the defined PortNum parameter, whose name prefixes the stored text. Index
            // 2 is past the count, so its refusal carries no name.
            const int index = c.reader == kParam ? 1 : 2;
            std::snprintf(params[index], VEXO_VALUE_SIZE, "%s", c.value);
            r = vexo_param_number(&action_node, params, index, &number);
        }
        EXPECT_EQ(c.result, r);
        // The code starts as FAILURE, which matches neither expected value. The next check
        // therefore fails unless the getter wrote a code.
        VEXO_status_t code = VEXO_STATUS_FAILURE;
        char text[VEXO_LAST_STATUS_SIZE] = "";
        vexo_get_last_status(&code, text);
        // A stored refusal must carry the invalid-value status and never a range status. Otherwise
        // the reset status must remain.
        EXPECT_EQ(c.stored ? VEXO_STATUS_INVALID_VALUE : VEXO_STATUS_SUCCESS, code);
        EXPECT_STREQ(c.stored ? c.stored : "before", text);
        // On refusals and on untouched texts, the -1 set before the call must survive.
        EXPECT_EQ(c.number, number);
    }
}

} // namespace validate_test
} // namespace
