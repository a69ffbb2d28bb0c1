// Command line of the simulated machine.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/fc/fc_hba.h"
#include "sim/flash/converged_flash.h"
#include "sim/images/aif_generator.h"
#include "sim/images/grp_generator.h"
#include "sim/host_tools.h"
#include "sim/images/prg_generator.h"
#include "sim/images/raw_generator.h"
#include "sim/machine.h"
#include "sim/images/ufi_generator.h"
#include "sim/images/varrow_object.h"

#include <unistd.h>

namespace {

// Prints the whole synopsis to standard error and returns 2, so that a handler can end with
// `return usage()` and give the exit status of a malformed command line. The make-* handlers call
// it after their own error line and then return 2 themselves.
int usage()
{
    std::fprintf(stderr,
                 "usage: hlvdsim create DIR [MACHINE.json]\n"
                 "       hlvdsim show DIR\n"
                 "       hlvdsim reboot DIR [ADAPTER]\n"
                 "       hlvdsim make-ufi --generation 2|3|4 --version V [OPTIONS] -o FILE\n"
                 "       hlvdsim make-obj --version V [--size N] [--big-endian] [--fault NAME]... -o FILE\n"
                 "           a Varrow firmware object file; faults: bad-magic, bad-size, bad-type, short\n"
                 "       hlvdsim make-grp --version V [--gen6] [--size N] [--fault NAME]... -o FILE\n"
                 "           a grouped FC image; faults: short, bad-magic, bad-signature, odd-length\n"
                 "       hlvdsim make-prg [--type N] [--id N] [--rev N] [--id1 N] [--version TEXT] [--size N]\n"
                 "                        [--device-id N] [--kek ID] [--fault NAME]... -o FILE\n"
                 "           a PRG image (type 3: a boot image); faults: header-checksum, file-checksum,\n"
                 "           extra-byte, short\n"
                 "       hlvdsim make-raw --size N [--fault bad-vector|bad-ninth|odd]... -o FILE\n"
                 "           a raw flash image for direct programming (odd: an odd --size)\n"
                 "       hlvdsim make-aif [--all] [IMAGE] [--image IMAGE]... -o FILE\n"
                 "           IMAGE: [--kind awc|dwc|bwc|fwc] [--area N] [--base N] [--erase N] [--ro N] [--rw N]\n"
                 "                  [--version N] [--id N] [--prg TYPE:ID[:VERSION]]... [--checksum-kind 1|2]\n"
                 "                  [--kek ID] [--fault NAME]...\n"
                 "           an AIF image; several, or --all, an .ALL set; faults: checksum, file-checksum,\n"
                 "           short, not-aif, bad-kind, no-end-mark\n"
                 "       hlvdsim fault add DIR [MATCH...] KIND [--always] [--from N]\n"
                 "           MATCH: --adapter NAME --pci PCI --driver nic|iscsi --path callback|legacy\n"
                 "                  --callback ID --ioctl N --subsystem N --opcode N --version N\n"
                 "           KIND:  --status S [--additional A] [--actual-length L] [--with-answer]\n"
                 "                  --transport init|invoke|driver|errno [--errno E]\n"
                 "                  --short LENGTH | --power-loss LENGTH\n"
                 "                  --check-condition SENSE-KEY [--asc N] [--ascq N]   (SCSI pass-through)\n"
                 "       hlvdsim fault list DIR\n"
                 "       hlvdsim fault clear DIR\n"
                 "       hlvdsim log show DIR\n"
                 "       hlvdsim log clear DIR\n"
                 "\n"
                 "make-ufi options (numbers in decimal or 0x hexadecimal):\n"
                 "  --asic-support N          ASIC_Support of a gen-3/gen-4 header\n"
                 "  --build TEXT              FH_Build exactly as given (up to 24 characters)\n"
                 "  --digit C                 generation digit of the build string\n"
                 "  --ufi-version TEXT        FH_UFI_Version of a gen-3/gen-4 header\n"
                 "  --vendor-id ID, --device-id ID, --subvendor-id ID, --subdevice-id ID\n"
                 "                            the gen-2 header's controller and the directory's only id\n"
                 "  --dir-id VEN:DEV:SUBVEN:SUBDEV   a directory controller id (repeat, up to 8)\n"
                 "  --component TYPE[:SIZE[:OPTYPE]] a component (repeat; gen-3 types of the fixed\n"
                 "                            table, gen-4 any type with its slot size and op type)\n"
                 "  --no-components           a directory without components\n"
                 "  --image-id N              a gen-3/gen-4 image header (repeat)\n"
                 "  --compact                 gen-2: header and directory only (not flashable)\n"
                 "  --dir-offset N            file offset of the flash directory\n"
                 "  --dir-count N             num_of_images of a gen-3/gen-4 directory\n"
                 "  --fault NAME              long, short, cookie-misplaced, no-cookie,\n"
                 "                            bad-signature, bad-entries (repeat)\n");
    return 2;
}

// Accepts only a whole argument in the forms strtol reads with base 0: "0x10" gives 16, "010"
// gives 8, "12" gives 12. "12abc" and "" are refused because `end` must reach the terminator and
// move past the start. An overflow is refused through errno. strtol skips leading white space, so
// " 12" is taken as 12.
bool number_arg(const char *text, long *out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0')
        return false;
    *out = v;
    return true;
}

// Loads the machine description only to learn whether DIR holds one; the loaded machine is
// discarded. On failure the reason is printed here, and the callers then return usage(), so the
// exit status is 2.
bool has_machine(const char *dir)
{
    hlvdsim::Machine m;
    std::string err;
    if (hlvdsim::load_machine(dir, m, &err))
        return true;
    std::fprintf(stderr, "hlvdsim: %s is not a simulated host: %s\n", dir, err.c_str());
    return false;
}

// argv[3] is DIR and the options start at argv[4]. --always and --with-answer stand alone; every
// other option takes the next argument as its value, whether or not the option is known. An error
// returns 2 before anything is added, so a fault is planned only from a fully accepted line.
int cmd_fault_add(int argc, char **argv)
{
    if (argc < 4 || !has_machine(argv[3]))
        return usage();
    hlvdsim::FaultSpec f;
    for (int i = 4; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--always") {
            f.always = true;
            continue;
        }
        if (opt == "--with-answer") {
            f.answer = true;
            continue;
        }
        // An option that needs a value but comes last is refused here, before argv is read past
        // its end.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "hlvdsim: %s needs a value\n", opt.c_str());
            return 2;
        }
        const char *val = argv[++i];
        long n = 0;
        // Every value is parsed as a number up front, but only the numeric options consult the
        // result. A text value such as --adapter's is never checked.
        bool numeric = number_arg(val, &n);
        // Prints the complaint and returns false. The failing `opt == ... && need_number()` test
        // then falls through the rest of the chain into the final else, which returns 2.
        auto need_number = [&]() {
            if (!numeric)
                std::fprintf(stderr, "hlvdsim: %s needs a number, not '%s'\n", opt.c_str(), val);
            return numeric;
        };
        if (opt == "--adapter")
            f.adapter = val;
        else if (opt == "--pci")
            f.pci = val;
        else if (opt == "--driver")
            f.driver = val;
        else if (opt == "--path")
            f.path = val;
        else if (opt == "--callback" && need_number())
            f.callback = n;
        else if (opt == "--ioctl" && need_number())
            f.ioctl = n;
        else if (opt == "--subsystem" && need_number())
            f.subsystem = static_cast<int>(n);
        else if (opt == "--opcode" && need_number())
            f.opcode = static_cast<int>(n);
        else if (opt == "--version" && need_number())
            f.version = static_cast<int>(n);
        else if (opt == "--status" && need_number()) {
            // Each kind option overwrites f.kind, so the last of --status, --transport, --short,
            // --power-loss and --check-condition on the line decides the kind. The detail fields
            // set by earlier ones (status, how, length, sense_key) stay filled in.
            f.kind = "status";
            f.status = static_cast<int>(n);
        } else if (opt == "--additional" && need_number())
            f.additional_status = static_cast<int>(n);
        else if (opt == "--actual-length" && need_number())
            f.actual_length = n;
        else if (opt == "--transport") {
            // The transport value is stored as given; it is not checked against
            // init|invoke|driver|errno here.
            f.kind = "transport";
            f.how = val;
        } else if (opt == "--errno" && need_number())
            f.err = static_cast<int>(n);
        else if (opt == "--short" && need_number()) {
            // --short and --power-loss share f.length, so with both on the line the later one's
            // length is kept.
            f.kind = "short";
            f.length = n;
        } else if (opt == "--power-loss" && need_number()) {
            f.kind = "power-loss";
            f.length = n;
        } else if (opt == "--check-condition" && need_number()) {
            f.kind = "check-condition";
            f.sense_key = static_cast<int>(n);
        } else if (opt == "--asc" && need_number())
            f.asc = static_cast<int>(n);
        else if (opt == "--ascq" && need_number())
            f.ascq = static_cast<int>(n);
        else if (opt == "--from" && need_number())
            f.from = static_cast<int>(n);
        else {
            // Reached both by an unknown option and by a numeric option whose value need_number
            // refused. The list tells the two apart, so "--asc x" is reported only as needing a
            // number and not also as unknown.
            static const char *const numeric_options[] = {
                "--callback",   "--ioctl",         "--subsystem", "--opcode", "--version",    "--status",
                "--additional", "--actual-length", "--errno",     "--short",  "--power-loss", "--from",
                "--check-condition", "--asc", "--ascq"};
            bool known = false;
            for (const char *o : numeric_options)
                known = known || opt == o;
            if (!known) // a known one has said what is wrong with its value
                std::fprintf(stderr, "hlvdsim: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    std::string err;
    // fault_add answers the new fault's id, and 0 when it refuses, with the reason in err.
    int id = hlvdsim::fault_add(argv[3], f, &err);
    if (id == 0) {
        std::fprintf(stderr, "hlvdsim: %s\n", err.c_str());
        return 1;
    }
    std::printf("fault %d planned\n", id);
    return 0;
}

// argv[2] is the subcommand. "add" does its own argument and machine checks and accepts trailing
// options; "list" and "clear" take exactly DIR. An unknown subcommand with a valid DIR falls
// through to usage at the end.
int cmd_fault(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    std::string what = argv[2];
    if (what == "add")
        return cmd_fault_add(argc, argv);
    if (argc != 4 || !has_machine(argv[3]))
        return usage();
    if (what == "list") {
        // Each planned fault is printed on its own line as the JSON text its dump() gives.
        for (const auto &f : hlvdsim::fault_list(argv[3]))
            std::printf("%s\n", f.dump().c_str());
        return 0;
    }
    if (what == "clear") {
        hlvdsim::fault_clear(argv[3]);
        return 0;
    }
    return usage();
}

// Takes exactly `log show DIR` or `log clear DIR`. Anything else, or a DIR without a machine, ends
// in usage and status 2.
int cmd_log(int argc, char **argv)
{
    if (argc != 4 || !has_machine(argv[3]))
        return usage();
    std::string what = argv[2];
    if (what == "show") {
        for (const auto &e : hlvdsim::log_read(argv[3]))
            std::printf("%s\n", e.dump().c_str());
        return 0;
    }
    if (what == "clear") {
        hlvdsim::log_clear(argv[3]);
        return 0;
    }
    return usage();
}

// The default machine: the one installed with the tool (PREFIX/bin and
// PREFIX/share/hlvdflash/machines), else the source tree's.
std::string default_machine()
{
    // readlink does not terminate what it writes, hence the room kept for the NUL and the explicit
    // terminator. Example: /usr/local/bin/hlvdsim gives
    // /usr/local/bin/../share/hlvdflash/machines/default.json. That file is used only if it is
    // readable; otherwise the source tree's path from default_machine_path() is used.
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string dir(exe);
        std::string installed = dir.substr(0, dir.rfind('/')) + "/../share/hlvdflash/machines/default.json";
        if (access(installed.c_str(), R_OK) == 0)
            return installed;
    }
    return hlvdsim::default_machine_path();
}

int cmd_create(int argc, char **argv)
{
    // Takes `create DIR` or `create DIR MACHINE.json`; without the file the default machine above
    // is used.
    if (argc < 3 || argc > 4)
        return usage();
    std::string machine = argc == 4 ? argv[3] : default_machine();
    std::string err;
    if (!hlvdsim::create_host(argv[2], machine, &err)) {
        std::fprintf(stderr, "hlvdsim: %s\n", err.c_str());
        return 1;
    }
    std::printf("simulated host created in %s from %s\n", argv[2], machine.c_str());
    return 0;
}

// The state an FC-side function answers from, on one line below it.
void print_fc_state(const std::string &sysroot, int board)
{
    // Anything but a JSON object from fc_state is reported as unreadable, and the rest of the
    // board's line is skipped.
    hlvdsim::json st = hlvdsim::fc_state(sysroot, board);
    if (!st.is_object()) {
        std::printf("      board %d: state unreadable\n", board);
        return;
    }
    std::string regions;
    for (auto it = st["regions"].begin(); it != st["regions"].end(); ++it) {
        // Each region prints as name:N, where N is half the length of its data text. For example,
        // data "0A1B" prints as ":2" after the name. A region without data shows 0.
        regions += " " + it.key() + ":" + std::to_string(it.value().value("data", "").size() / 2);
        if (it.value().value("recreate", false))
            regions += "(must re-create)";
    }
    // A null temperature prints as n/a; otherwise the value's JSON text is shown.
    std::string temp = st["temperature"].is_null() ? "n/a" : st["temperature"].dump();
    std::printf("      board %d  jedec 0x%04X  fw %s  temp %s  link %s  persist-down %s  resets %s  restarts %s"
                "  dump-env %s  loopback %s  env %s  ffv %s  regions%s\n",
                board, st.value("jedec", 0u), st.value("fw_name", "").c_str(), temp.c_str(),
                st["link_state"].dump().c_str(), st["persist_link_down"].dump().c_str(), st["resets"].dump().c_str(),
                st["restarts"].dump().c_str(), st["dump_env"].dump().c_str(), st["loopback"].dump().c_str(),
                st["board_env"].dump().c_str(), st["sli"]["ffv_name"].dump().c_str(), regions.c_str());
    std::string objects;
    // Each of the two objects is listed with its byte count only when fc_object_bytes finds it for
    // this board.
    for (const char *name : {"/prg", "/vpd/fc_pf.vpd"}) {
        std::vector<uint8_t> bytes;
        if (hlvdsim::fc_object_bytes(sysroot, board, name, bytes))
            objects += std::string(" ") + name + ":" + std::to_string(bytes.size());
    }
    // The expansion ROM pair is printed only when exp_rom is an array of exactly two entries.
    if (st.contains("exp_rom") && st["exp_rom"].is_array() && st["exp_rom"].size() == 2)
        objects += "  expansion ROM " + st["exp_rom"][0].dump() + ":" + st["exp_rom"][1].dump();
    if (!objects.empty())
        std::printf("        objects%s\n", objects.c_str());
}

// Prints one line per adapter and one per function. An FC or FCoE function gets a further state
// line from print_fc_state.
int cmd_show(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    hlvdsim::Machine m;
    std::string err;
    if (!hlvdsim::load_machine(argv[2], m, &err)) {
        std::fprintf(stderr, "hlvdsim: %s\n", err.c_str());
        return 1;
    }
    // Board numbers count only FC and FCoE functions, across all adapters in machine order. An
    // adapter with a nic and an fc function, followed by one with an fc function, gives boards 0
    // and 1.
    int board = 0;
    for (const hlvdsim::Adapter &a : m.adapters) {
        // The adapter's index is taken from its position in m.adapters and used to reach the same
        // entry of the raw document. This relies on both lists being in the same order.
        size_t ai = static_cast<size_t>(&a - m.adapters.data());
        const hlvdsim::json &fw = m.doc["adapters"][ai].value("firmware", hlvdsim::json::object());
        // The pending note appears only when the adapter's firmware entry is an object with
        // pending_reset true.
        bool pending = fw.is_object() && fw.value("pending_reset", false);
        std::printf("%-10s %-9s %-8s serial %-12s active %-14s flash %-14s boot %s%s\n", a.name.c_str(),
                    a.family.c_str(), a.generation.c_str(), a.serial.c_str(), a.active_version.c_str(),
                    a.flash_version.c_str(), a.boot_version.c_str(), pending ? "  (flash runs after a reset)" : "");
        for (const hlvdsim::Function &f : a.functions) {
            std::string driver;
            // The driver column appears only for converged adapters: a nic function shows its
            // interface name, any other kind its vmhba.
            if (a.family == "converged")
                driver = "  driver " + f.driver + (f.kind == "nic" ? " " + f.ifname : " " + f.vmhba);
            // The MAC is shown when the function has one, otherwise its WWPN.
            std::printf("    %04X:%02X:%02X.%X  %-5s  %04X:%04X %04X:%04X rev %02X  port %d  %s%s\n", f.segment,
                        f.bus, f.device, f.function, f.kind.c_str(), f.vendor, f.device_id, f.subvendor,
                        f.subdevice, f.revision, f.port, !f.mac.empty() ? f.mac.c_str() : f.wwpn.c_str(),
                        driver.c_str());
            if (f.kind == "fc" || f.kind == "fcoe")
                print_fc_state(argv[2], board++);
        }
    }
    return 0;
}

int cmd_reboot(int argc, char **argv)
{
    // ADAPTER is optional; without it an empty name is passed to reboot_adapters. Every adapter it
    // reports in `done` gets a line.
    if (argc < 3 || argc > 4 || !has_machine(argv[2]))
        return usage();
    std::vector<std::string> done;
    std::string err;
    if (!hlvdsim::reboot_adapters(argv[2], argc == 4 ? argv[3] : "", &done, &err)) {
        std::fprintf(stderr, "hlvdsim: %s\n", err.c_str());
        return 1;
    }
    for (const std::string &name : done)
        std::printf("%s rebooted\n", name.c_str());
    return 0;
}

// All make-* handlers share one pattern: the generator's parser reads every argument after the
// command name. A parse error prints its reason and the synopsis and returns 2; a write error
// returns 1.
int cmd_make_obj(int argc, char **argv)
{
    std::vector<std::string> args(argv + 2, argv + argc);
    hlvdsim::VarrowObjectSpec recipe;
    std::string output;
    std::string err;
    if (!hlvdsim::varrow_spec_from_args(args, recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-obj: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_varrow_object(recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-obj: %s\n", err.c_str());
        return 1;
    }
    std::printf("Varrow firmware object written to %s\n", output.c_str());
    return 0;
}

int cmd_make_grp(int argc, char **argv)
{
    std::vector<std::string> args(argv + 2, argv + argc);
    hlvdsim::GrpRecipe recipe;
    std::string output;
    std::string err;
    if (!hlvdsim::grp_recipe_from_args(args, recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-grp: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_grp(recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-grp: %s\n", err.c_str());
        return 1;
    }
    std::printf("grouped FC image written to %s\n", output.c_str());
    return 0;
}

int cmd_make_prg(int argc, char **argv)
{
    std::vector<std::string> args(argv + 2, argv + argc);
    hlvdsim::PrgRecipe recipe;
    std::string output;
    std::string err;
    if (!hlvdsim::prg_recipe_from_args(args, recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-prg: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_prg(recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-prg: %s\n", err.c_str());
        return 1;
    }
    std::printf("PRG image written to %s\n", output.c_str());
    return 0;
}

int cmd_make_raw(int argc, char **argv)
{
    hlvdsim::RawRecipe recipe;
    std::string output, err;
    if (!hlvdsim::raw_recipe_from_args(std::vector<std::string>(argv + 2, argv + argc), recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-raw: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_raw(recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-raw: %s\n", err.c_str());
        return 1;
    }
    std::printf("raw flash image written to %s\n", output.c_str());
    return 0;
}

int cmd_make_aif(int argc, char **argv)
{
    std::vector<hlvdsim::AifRecipe> recipes;
    bool allSet = false;
    std::string output, err;
    if (!hlvdsim::aif_recipe_from_args(std::vector<std::string>(argv + 2, argv + argc), recipes, allSet, output,
                                       &err)) {
        std::fprintf(stderr, "hlvdsim make-aif: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_aif(recipes, allSet, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-aif: %s\n", err.c_str());
        return 1;
    }
    // The count is the number of parsed image recipes; with --all they are written as one .ALL set
    // into the same file.
    std::printf("%zu AIF image(s) written to %s\n", recipes.size(), output.c_str());
    return 0;
}

int cmd_make_ufi(int argc, char **argv)
{
    std::vector<std::string> args(argv + 2, argv + argc);
    hlvdsim::UfiSpec recipe;
    std::string output;
    std::string err;
    if (!hlvdsim::ufi_spec_from_args(args, recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-ufi: %s\n", err.c_str());
        usage();
        return 2;
    }
    if (!hlvdsim::write_ufi(recipe, output, &err)) {
        std::fprintf(stderr, "hlvdsim make-ufi: %s\n", err.c_str());
        return 1;
    }
    // The generation shown is the one the parser read from --generation.
    std::printf("gen-%d UFI image written to %s\n", recipe.generation, output.c_str());
    return 0;
}

// Each handler receives the whole argv, so its own arguments start at argv[2] (DIR for create,
// show, reboot) or argv[3] (for fault and log). An unknown command gives the synopsis and status
// 2.
int run(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    if (std::strcmp(argv[1], "create") == 0)
        return cmd_create(argc, argv);
    if (std::strcmp(argv[1], "show") == 0)
        return cmd_show(argc, argv);
    if (std::strcmp(argv[1], "reboot") == 0)
        return cmd_reboot(argc, argv);
    if (std::strcmp(argv[1], "make-ufi") == 0)
        return cmd_make_ufi(argc, argv);
    if (std::strcmp(argv[1], "make-grp") == 0)
        return cmd_make_grp(argc, argv);
    if (std::strcmp(argv[1], "make-prg") == 0)
        return cmd_make_prg(argc, argv);
    if (std::strcmp(argv[1], "make-raw") == 0)
        return cmd_make_raw(argc, argv);
    if (std::strcmp(argv[1], "make-aif") == 0)
        return cmd_make_aif(argc, argv);
    if (std::strcmp(argv[1], "make-obj") == 0)
        return cmd_make_obj(argc, argv);
    if (std::strcmp(argv[1], "fault") == 0)
        return cmd_fault(argc, argv);
    if (std::strcmp(argv[1], "log") == 0)
        return cmd_log(argc, argv);
    return usage();
}

// Run under the name of a host program ("ip", "ethtool", "modinfo"), the
// tool stands in for it (tests put links of those names first in PATH).
std::string program_name(const char *argv0)
{
    // The base name of argv[0]: "/tmp/bin/ip" gives "ip", and a name without a slash is returned
    // whole.
    const char *slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

// Passes every argument after the program name, with the simulated host's root from
// current_sysroot(). The output is collected and written only when the tool returns: all of stdout
// first, then all of stderr, so their interleaving is not kept. The tool's code becomes the exit
// status.
int run_host_tool(const std::string &program, int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int code = hlvdsim::run_host_tool(program, hlvdsim::current_sysroot(), args, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return code;
}

} // namespace

// The invocation name is checked first, so a link named like a host tool never reaches the hlvdsim
// commands. The argc test keeps a missing argv[0] from being read. Any std::exception that escapes
// a handler is printed and gives status 1.
int main(int argc, char **argv)
{
    try {
        if (argc > 0 && hlvdsim::is_host_tool(program_name(argv[0])))
            return run_host_tool(program_name(argv[0]), argc, argv);
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hlvdsim: %s\n", e.what());
        return 1;
    }
}
