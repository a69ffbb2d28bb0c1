/*
 * Keeps the faults planned for a simulated host in a JSON file under the sysroot's state
 * directory, so every process of that host reads and updates the same plan. Each public call locks
 * a separate lock file with flock, loads the plan, changes it and saves it, so these
 * read-modify-write cycles do not interleave. Adding a fault validates the recipe, gives it the
 * next id and zeroed counters. fault_take counts an event against every matching fault, reports
 * the first one that fires and writes the new counters back. A missing or unreadable plan reads as
 * an empty one whose next id is 1.
 */
#include "sim/fault_plan.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/machine.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

std::string plan_path(const std::string &sysroot)
{
    return state_dir(sysroot) + "/faults.json";
}

// Exclusive lock over the plan for one read-modify-write.
class PlanLock
{
  public:
    explicit PlanLock(const std::string &sysroot)
    {
        // The lock lives on its own file rather than on the plan, so the plan can be rewritten or
        // unlinked (as fault_clear does) while the lock stays held.
        std::string path = state_dir(sysroot) + "/faults.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // Interrupted waits are retried; any other failure closes the descriptor and leaves
            // fd_ at -1, so the destructor has nothing to release.
            while (flock(fd_, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    close(fd_);
                    fd_ = -1;
                    break;
                }
            }
        }
    }
    ~PlanLock()
    {
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
            close(fd_);
        }
    }
    PlanLock(const PlanLock &) = delete;
    PlanLock &operator=(const PlanLock &) = delete;

  private:
    int fd_ = -1;
};

json load_plan(const std::string &sysroot)
{
    std::ifstream in(plan_path(sysroot));
    if (!in)
        return json{{"next_id", 1}, {"faults", json::array()}};
    std::ostringstream ss;
    ss << in.rdbuf();
    json j;
    std::string why;
    // A plan that fails to parse, is not an object or lacks "faults" is replaced by a fresh one,
    // and the next save overwrites the old contents.
    if (!parse_json_text(ss.str(), j, &why) || !j.is_object() || !j.contains("faults"))
        return json{{"next_id", 1}, {"faults", json::array()}};
    return j;
}

bool save_plan(const std::string &sysroot, const json &plan)
{
    return write_file_atomic(plan_path(sysroot), plan.dump(2) + "\n", nullptr);
}

// The stage of the events a fault of this kind acts on.
std::string stage_of(const json &f)
{
    // Maps a fault kind to the event stage it acts on: "kpl", "kpl-short" and "progress" go to
    // "kpl"; transport "init" to "init", "errno" to "ioctl", and "invoke" or "driver" to
    // "callback"; status, short, power-loss and check-condition go to "command".
    std::string kind = f.value("kind", "");
    if (kind == "kpl" || kind == "kpl-short" || kind == "progress")
        return "kpl";
    if (kind != "transport")
        return "command";
    std::string how = f.value("how", "");
    if (how == "init")
        return "init";
    if (how == "errno")
        return "ioctl";
    return "callback";
}

bool text_matches(const json &m, const char *key, const std::string &value)
{
    // A key missing from "match" matches any value.
    return !m.contains(key) || m.at(key).get<std::string>() == value;
}

bool number_matches(const json &m, const char *key, long value)
{
    if (!m.contains(key))
        return true;
    const json &v = m.at(key);
    // A boolean in the match compares as 1 or 0, so "eof": true matches an event whose eof is 1.
    if (v.is_boolean())
        return (v.get<bool>() ? 1 : 0) == value;
    return v.get<long>() == value;
}

bool matches(const json &f, const FaultEvent &ev)
{
    if (stage_of(f) != ev.stage)
        return false;
    // A fault without "match" matches every event of its stage.
    const json m = f.value("match", json::object());
    return text_matches(m, "adapter", ev.adapter) && text_matches(m, "pci", ev.pci) &&
           text_matches(m, "driver", ev.driver) && text_matches(m, "path", ev.path) &&
           number_matches(m, "callback", ev.callback) && number_matches(m, "ioctl", ev.ioctl) &&
           number_matches(m, "subsystem", ev.subsystem) && number_matches(m, "opcode", ev.opcode) &&
           number_matches(m, "version", ev.version) && number_matches(m, "board", ev.board) &&
           text_matches(m, "call", ev.call) && number_matches(m, "mbox", ev.mbox) &&
           number_matches(m, "sub", ev.sub) && number_matches(m, "eof", ev.eof);
}

bool validate(const json &f, std::string *err)
{
    auto fail = [err](const std::string &why) {
        if (err)
            *err = why;
        return false;
    };
    if (!f.is_object())
        return fail("a fault is an object");
    std::string kind = f.value("kind", "");
    if (kind == "transport") {
        std::string how = f.value("how", "");
        if (how != "init" && how != "invoke" && how != "driver" && how != "errno")
            return fail("transport faults are init, invoke, driver or errno");
    } else if (kind == "kpl") {
        if (!f.contains("result") && !f.contains("mbox_status") && !f.contains("status") &&
            !f.contains("additional_status"))
            return fail("a kpl fault needs a result, a mailbox status or a status");
    } else if (kind == "progress") {
        if (!f.contains("progress") || !f.at("progress").is_number_integer())
            return fail("a progress fault needs the progress byte");
    } else if (kind == "short" || kind == "power-loss" || kind == "kpl-short") {
        // A missing length reads as -1 and is refused, so these kinds always carry a length.
        if (f.value("length", -1L) < 0)
            return fail(kind + " needs a length of 0 or more");
    } else if (kind == "check-condition") {
        auto byte_field = [&f](const char *key, long max, bool needed) {
            // An absent optional field passes; an absent required one fails.
            if (!f.contains(key))
                return !needed;
            const json &v = f.at(key);
            return v.is_number_integer() && v.get<long>() >= 0 && v.get<long>() <= max;
        };
        if (!byte_field("sense_key", 15, true))
            return fail("a check-condition fault needs a sense key from 0 to 15");
        if (!byte_field("asc", 255, false) || !byte_field("ascq", 255, false))
            return fail("asc and ascq are bytes");
    } else if (kind != "status") {
        return fail("unknown fault kind '" + kind + "'");
    }
    std::string when = f.value("when", "once");
    if (when != "once" && when != "always")
        return fail("a fault fires once or always");
    // "from" counts matching events starting at 1, so 0 or a negative value is refused.
    if (f.value("from", 1) < 1)
        return fail("'from' counts matching events from 1");
    return true;
}

} // namespace

int fault_add_json(const std::string &sysroot, const json &recipe, std::string *err)
{
    // Validation runs before the lock is taken, so a bad recipe never touches the plan.
    if (!validate(recipe, err))
        return 0;
    PlanLock lock(sysroot);
    json plan = load_plan(sysroot);
    json f = recipe;
    int id = plan.value("next_id", 1);
    f["id"] = id;
    // Counters are reset here, even if the recipe carried its own.
    f["seen"] = 0;
    f["fired"] = 0;
    // Defaults are stored explicitly so that fault_list shows the effective when and from.
    if (!f.contains("when"))
        f["when"] = "once";
    if (!f.contains("from"))
        f["from"] = 1;
    plan["faults"].push_back(f);
    plan["next_id"] = id + 1;
    // next_id advances only when the save succeeds; on failure the plan on disk stays as it was.
    if (!save_plan(sysroot, plan)) {
        if (err)
            *err = "cannot write the fault plan";
        return 0;
    }
    return id;
}

int fault_add(const std::string &sysroot, const FaultSpec &s, std::string *err)
{
    // Only fields that are set (non-empty text, non-negative number) enter the match, so unset
    // ones match anything.
    json m = json::object();
    if (!s.adapter.empty())
        m["adapter"] = s.adapter;
    if (!s.pci.empty())
        m["pci"] = s.pci;
    if (!s.driver.empty())
        m["driver"] = s.driver;
    if (!s.path.empty())
        m["path"] = s.path;
    if (s.callback >= 0)
        m["callback"] = s.callback;
    if (s.ioctl >= 0)
        m["ioctl"] = s.ioctl;
    if (s.subsystem >= 0)
        m["subsystem"] = s.subsystem;
    if (s.opcode >= 0)
        m["opcode"] = s.opcode;
    if (s.version >= 0)
        m["version"] = s.version;
    if (s.board >= 0)
        m["board"] = s.board;
    if (!s.call.empty())
        m["call"] = s.call;
    if (s.mbox >= 0)
        m["mbox"] = s.mbox;
    if (s.sub >= 0)
        m["sub"] = s.sub;
    if (s.eof >= 0)
        m["eof"] = s.eof;
    json f{{"match", m}, {"kind", s.kind}, {"when", s.always ? "always" : "once"}, {"from", s.from}};
    if (s.kind == "status") {
        f["status"] = s.status;
        f["additional_status"] = s.additional_status;
        if (s.actual_length >= 0)
            f["actual_length"] = s.actual_length;
        if (s.answer)
            f["answer"] = true;
    } else if (s.kind == "kpl") {
        if (s.has_result)
            f["result"] = s.result;
        if (s.mbox_status >= 0)
            f["mbox_status"] = s.mbox_status;
        // Status words are written when they are nonzero, or when neither a result nor a mailbox
        // status was given; with every field at its default, status 0 and additional status 0 are
        // written so that validation finds a kpl fault with something to report.
        if (s.status != 0 || s.additional_status != 0 || (!s.has_result && s.mbox_status < 0)) {
            f["status"] = s.status;
            f["additional_status"] = s.additional_status;
        }
    } else if (s.kind == "check-condition") {
        f["sense_key"] = s.sense_key;
        f["asc"] = s.asc;
        f["ascq"] = s.ascq;
    } else if (s.kind == "transport") {
        f["how"] = s.how;
        if (s.how == "errno")
            f["errno"] = s.err;
    } else {
        f["length"] = s.length;
    }
    return fault_add_json(sysroot, f, err);
}

json fault_list(const std::string &sysroot)
{
    // Even a read takes the lock, so a plan being saved by another process is not seen
    // half-written.
    PlanLock lock(sysroot);
    return load_plan(sysroot)["faults"];
}

void fault_clear(const std::string &sysroot)
{
    PlanLock lock(sysroot);
    unlink(plan_path(sysroot).c_str());
}

bool fault_take(const std::string &sysroot, const FaultEvent &ev, json *fired)
{
    struct stat st;
    // Without a plan file there is nothing to match, and returning here skips opening the lock
    // file.
    if (sysroot.empty() || stat(plan_path(sysroot).c_str(), &st) != 0)
        return false;
    PlanLock lock(sysroot);
    json plan = load_plan(sysroot);
    bool changed = false, hit = false;
    // Every matching fault has its seen count advanced, even after another fault has already fired
    // for this event.
    for (json &f : plan["faults"]) {
        if (!matches(f, ev))
            continue;
        int seen = f.value("seen", 0) + 1;
        f["seen"] = seen;
        changed = true;
        int from = f.value("from", 1);
        // With from 2, "once" fires only on the second match; "always" fires on the second and on
        // every match after it.
        bool fires = f.value("when", "once") == "always" ? seen >= from : seen == from;
        // Only the first firing fault in plan order counts as fired and is reported; later faults
        // that would fire only have their seen count advanced.
        if (fires && !hit) {
            hit = true;
            f["fired"] = f.value("fired", 0) + 1;
            if (fired)
                *fired = f;
        }
    }
    // The plan is rewritten only when some fault matched the event.
    if (changed)
        save_plan(sysroot, plan);
    return hit;
}

} // namespace hlvdsim
