// The owner file of the saved iSCSI lines as its reader takes it: a line
// holds a record only in its one form, the first line of a number or an
// identity holds it, and a file past its bound is refused, not cut.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace
{
namespace owner_file_test
{

std::string records(const std::string &text, int *unsound)
{
    std::vector<vexo_saved_owner> out;
    vexo_parse_saved_owners(text.data(), text.size(), &out, unsound);
    std::string s;
    for (const vexo_saved_owner &r : out)
        s += std::to_string(r.number) + "=" + r.identity + ";";
    return s;
}

TEST(OwnerFile, LinesHoldARecordOnlyInTheirOneForm)
{
    const std::string longest(VEXO_FIELD_SIZE - 1, 'S');
    const struct {
        std::string text;
        std::string records;
        int unsound;
    } cases[] = {
        {"Arcwright0,AW3SIM00001\nArcwright1,TRL%2C01\n", "0=AW3SIM00001;1=TRL%2C01;", 0},
        {"arcwright7,A", "7=A;", 0}, // no newline at the end, letter case of the key ignored
        {"\n\nArcwright2,A\n\n", "2=A;", 0},
        {"Arcwright99999,A\nArcwright100000,B\n", "99999=A;", 1},
        {"Arcwright01,A\nArcwright,A\nArcwright-1,A\nArcwright+1,A\nArcwright 1,A\n", "", 5},
        {"Arcwright1,\nArcwright1\nArcwright1,A,B\nArcwright1,A B\nArcwright1,A\r\nLogicalHBA1,A\n", "", 6},
        {"Arcwright3,A\nArcwright3,B\nArcwright4,A\nArcwright5,B\n", "3=A;5=B;", 2},
        {std::string("Arcwright1,A\0B\nArcwright2,C\n", 28), "2=C;", 1},
        {"Arcwright1," + longest + "\nArcwright2," + longest + "S\n", "1=" + longest + ";", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int unsound = -1;
        EXPECT_EQ(c.records, records(c.text, &unsound));
        EXPECT_EQ(c.unsound, unsound);
    }
}

TEST(OwnerFile, FilePastItsBoundIsRefusedAndOneWithinIsRead)
{
    hlvdtest::SimHost host;
    hlvdsim::make_dirs(host.path("/etc/config/TAQ/vexo"));
    std::vector<vexo_saved_owner> out;
    EXPECT_EQ(0, vexo_read_saved_owners(&out)) << "a missing file holds no record";
    EXPECT_TRUE(out.empty());

    std::string text;
    for (int n = 0; text.size() + 32 <= VEXO_OWNERS_MAX_BYTES; ++n)
        text += "Arcwright" + std::to_string(n) + ",SERIAL" + std::to_string(n) + "\n";
    hlvdtest::write_file(host.path(VEXO_SAVED_OWNERS_FILE), text);
    EXPECT_EQ(0, vexo_read_saved_owners(&out));
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), out.size());

    out.clear();
    text.append(VEXO_OWNERS_MAX_BYTES + 1 - text.size(), '\n');
    hlvdtest::write_file(host.path(VEXO_SAVED_OWNERS_FILE), text);
    EXPECT_EQ(EFBIG, vexo_read_saved_owners(&out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(VEXO_STATUS_FAILURE, vexo_last_status_code);
    EXPECT_EQ(std::string(VEXO_SAVED_OWNERS_FILE) + ": " + std::strerror(EFBIG), vexo_last_status_string);
}

} // namespace owner_file_test
} // namespace
