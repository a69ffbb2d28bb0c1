/*
 * Writes and reads the discovery file, an XML list of adapter functions with their firmware items.
 * GenerateDiscoveryFile builds a rapidxml tree whose values point at the callers' strings, prints
 * it to a string and hands the text to replace_file_atomically. ReadDiscoveryFile loads the file
 * under a size bound, refuses control bytes, bad character references and oversized markup, and
 * only then parses the buffer in place. Both directions take the per-device fields in the order of
 * kDeviceFields, so the written layout and the layout the reader requires stay in step. The reader
 * follows each element to the next with next_sibling, so elements must come in that order, while
 * elements it does not know may sit between them.
 */
#include "flash/discovery_xml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include "flash/discovery_bounds.h"
#include "os/atomic_file.h"
#include "os/host_file.h"

namespace {

typedef rapidxml::xml_document<> Document;
typedef rapidxml::xml_node<> Node;

// Appends <name value="text"/>; the tree points at the caller's text.
void add_value(Document &doc, Node *parent, const char *name, const std::string &text)
{
    Node *n = doc.allocate_node(rapidxml::node_element, name);
    // The attribute stores a pointer and a length, not a copy, so the string must outlive the
    // printing of the document; the printer writes exactly text.size() characters.
    n->append_attribute(doc.allocate_attribute("value", text.c_str(), 0, text.size()));
    parent->append_node(n);
}

void add_item(Document &doc, Node *device, const char *type, const FirmwareDetails &item)
{
    // Static so that the text the tree points at outlives this call; every item is written with
    // shared "no", whatever item.shared holds.
    static const std::string kShared = "no";
    Node *fw = doc.allocate_node(rapidxml::node_element, "fw_item");
    device->append_node(fw);
    Node *t = doc.allocate_node(rapidxml::node_element, "type");
    t->append_attribute(doc.allocate_attribute("value", type));
    fw->append_node(t);
    add_value(doc, fw, "firmware_id", item.firmware_id);
    add_value(doc, fw, "firmware_file", item.firmware_file);
    add_value(doc, fw, "version", item.version);
    add_value(doc, fw, "active_version", item.active_version);
    add_value(doc, fw, "action", item.action);
    add_value(doc, fw, "action_status", item.action_status);
    add_value(doc, fw, "duration", item.duration);
    add_value(doc, fw, "message", item.message);
    add_value(doc, fw, "shared", kShared);
}

// The text of the element's value attribute, if it has one.
void take_value(const Node *n, std::string &field)
{
    // With no value attribute the field keeps what it held, which is empty for a freshly built
    // record.
    const rapidxml::xml_attribute<> *a = n->first_attribute("value");
    if (a)
        field.assign(a->value(), a->value_size());
}

// Returns its argument so a lookup and its check fit in one expression; a null node becomes a
// std::runtime_error carrying missing_text.
Node *need(Node *found, const char *missing_text)
{
    if (!found)
        throw std::runtime_error(missing_text);
    return found;
}

void read_item(Node *fw, DiscoveredDevice &dev)
{
    Node *type = need(fw->first_node("type"), "type element is not found in the xml. The discovery file is corrupted ");
    const rapidxml::xml_attribute<> *ta = type->first_attribute("value");
    if (!ta)
        throw std::runtime_error("firmwar type is null. The discovery file is corrupted ");
    // The type is lowercased and then trimmed, so " Boot BIOS ROM " becomes "boot bios rom", and
    // the writer's "Firmware" reads back as "firmware".
    std::string kind(ta->value(), ta->value_size());
    for (char &c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Trim(kind);
    // Only "firmware" fills dev.firmware; any other type fills bootCode and sets hasBootItem. A
    // second item of the same kind overwrites the first.
    FirmwareDetails *item = &dev.firmware;
    if (kind != "firmware") {
        item = &dev.bootCode;
        dev.hasBootItem = true;
    }
    item->type = kind;

    // firmware_id, firmware_file and version are each searched among the siblings after type, so
    // those three may come in any order; each later field is searched after the one before it.
    Node *id = need(type->next_sibling("firmware_id"),
                    "firmware_id element is not found in the xml. The discovery file is corrupted ");
    take_value(id, item->firmware_id);
    Node *file = need(type->next_sibling("firmware_file"),
                      "firmware_file element is not found in the xml. The discovery file is corrupted ");
    take_value(file, item->firmware_file);
    Node *version = need(type->next_sibling("version"),
                         "version element is not found in the xml. The discovery file is corrupted ");
    take_value(version, item->version);
    Node *active = need(version->next_sibling("active_version"),
                        "active_version element is not found in the xml. The discovery file is corrupted ");
    take_value(active, item->active_version);
    Node *action = need(active->next_sibling("action"),
                        "action element is not found in the xml. The discovery file is corrupted ");
    take_value(action, item->action);
    Node *status = need(action->next_sibling("action_status"),
                        "action_status element is not found in the xml. The discovery file is corrupted ");
    take_value(status, item->action_status);
    Node *duration = need(status->next_sibling("duration"),
                          "duration element is not found in the xml. The discovery file is corrupted ");
    take_value(duration, item->duration);
    Node *message = need(action->next_sibling("message"),
                         "message element is not found in the xml. The discovery file is corrupted ");
    take_value(message, item->message);
    Node *shared = need(action->next_sibling("shared"),
                        "shared element is not found in the xml. The discovery file is corrupted ");
    take_value(shared, item->shared);
}

// Ties an element name to the DiscoveredDevice member it carries and to the error text used when
// that element is missing.
struct DeviceField {
    const char *name;
    std::string DiscoveredDevice::*field;
    const char *missing;
};

// The order here is both the order the writer emits and the order the reader demands. Adding,
// removing or moving an entry changes the file layout and what older files must contain.
const DeviceField kDeviceFields[] = {
    {"device_id", &DiscoveredDevice::device_id,
     "no device_id element found in the xml. The discovery file is corrupted "},
    {"nictype", &DiscoveredDevice::nictype, "no nictype element found in the xml. The discovery file is corrupted "},
    {"venid", &DiscoveredDevice::venid, "no venid element found in the xml. The discovery file is corrupted "},
    {"devid", &DiscoveredDevice::devid, "no devid element found in the xml. The discovery file is corrupted "},
    {"subvenid", &DiscoveredDevice::subvenid,
     "no subvenid element found in the xml. The discovery file is corrupted "},
    {"subdevid", &DiscoveredDevice::subdevid,
     "no subdevid element found in the xml. The discovery file is corrupted "},
    {"product_id", &DiscoveredDevice::product_id,
     "no product_id element found in the xml. The discovery file is corrupted "},
    {"segment", &DiscoveredDevice::segment, "no segment element found in the xml. The discovery file is corrupted "},
    {"busnumber", &DiscoveredDevice::busnumber,
     "no busnumber element found in the xml. The discovery file is corrupted "},
    {"devicenumber", &DiscoveredDevice::devicenumber,
     "no devicenumber element found in the xml. The discovery file is corrupted "},
    {"funcnumber", &DiscoveredDevice::funcnumber,
     "no funcnumber element found in the xml. The discovery file is corrupted "},
    {"slotnumber", &DiscoveredDevice::slotnumber,
     "no slotnumber element found in the xml. The discovery file is corrupted "},
    {"macaddress", &DiscoveredDevice::macaddress,
     "no macaddress element found in the xml. The discovery file is corrupted "},
};


using discovery_bounds::kMaxFileSize;

// Appends the common suffix to the reason and throws std::runtime_error; it never returns.
[[noreturn]] void corrupt(const char *why)
{
    throw std::runtime_error(std::string(why) + ". The discovery file is corrupted");
}

// Reads the whole file, refusing one larger than kMaxFileSize before
// reading it. Opened without blocking so a FIFO cannot stall the caller.
void load_file(const std::string &path, std::vector<char> &text)
{
    // The descriptor is closed by closer on every exit, including the throws below.
    int fd = -1;
    if (host_file_open(path.c_str(), O_RDONLY, 0, &fd) != 0)
        throw std::runtime_error("cannot open file " + path);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer = {fd};
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw std::runtime_error("cannot open file " + path);
    // A negative size is refused together with one over the bound, so the cast to size_t below
    // cannot wrap.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxFileSize)
        corrupt("discovery file is too large");
    // Read to the bound, whatever the size said: the file may grow meanwhile.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    // Example: st_size 100 gives a buffer of 101; a file that has not grown fills 100 bytes, the
    // next read returns 0 and the loop ends without a resize. A file that has grown fills all 101,
    // and the buffer then doubles, capped at kMaxFileSize + 1.
    size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            // The buffer is full only once kMaxFileSize + 1 bytes are in it, which is one byte
            // more than the bound allows.
            if (have > kMaxFileSize)
                corrupt("discovery file is too large");
            text.resize(std::min(2 * have, kMaxFileSize + 1));
        }
        ssize_t n = read(fd, text.data() + have, text.size() - have);
        // A read interrupted by a signal is retried; other errors throw.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read file " + path);
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    // Shrinks to the bytes actually read, which drops the spare slot and any growth room.
    text.resize(have);
}

// The Char production of XML 1.0: tab, LF, CR and the listed ranges, which leave out the
// surrogates and 0xFFFE and 0xFFFF.
bool xml_char(unsigned long c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The value of a digit of a character reference, or -1.
int digit_value(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The parser passes control bytes through and turns every numeric reference
// into bytes (&#0; into a NUL), which the writer would put back raw, leaving
// a file that no longer parses. Refuses both, anywhere in the file.
void check_characters(const char *p, size_t size)
{
    const char *end = p + size;
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Every byte below 0x20 is refused except tab, LF and CR, and this holds inside attribute
        // values and text as well.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            corrupt("control character in the xml");
        if (c != '&' || end - p < 2 || p[1] != '#')
            continue;
        const char *q = p + 2;
        // Only a lowercase x marks a hex reference; "&#X41;" fails below because X is not a
        // decimal digit.
        bool hex = q < end && *q == 'x';
        if (hex)
            ++q;
        unsigned long code = 0;
        const char *digits = q;
        for (int d; q < end && (d = digit_value(*q, hex)) >= 0; ++q) {
            // Saturate: only whether the value is a character matters.
            if (code <= 0x10FFFF)
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        }
        // "&#x41;" passes with code 0x41. "&#0;" fails because 0 is not an XML character, "&#;"
        // fails because it has no digits, and "&#65" at the end of the file fails because no ';'
        // follows.
        if (q == digits || q == end || *q != ';' || !xml_char(code))
            corrupt("invalid character reference in the xml");
        // p is left on the ';', and the loop's ++p steps past it.
        p = q;
    }
}

// Refuses a file nested deeper or holding more elements and attributes than
// the bounds, before the parser descends into it.
void check_markup(const char *p, size_t size)
{
    // corrupt never returns, so the cases need no break.
    switch (discovery_bounds::check_markup(p, size)) {
    case discovery_bounds::MARKUP_TOO_DEEP:
        corrupt("xml nested too deeply");
    case discovery_bounds::MARKUP_TOO_MANY:
        corrupt("too many xml elements");
    case discovery_bounds::MARKUP_OK:
        break;
    }
}

} // namespace

void Trim(std::string &text)
{
    // std::isspace sees the byte as unsigned char, so bytes above 0x7F do not cause undefined
    // behaviour; a string made only of white space ends up empty.
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    text = text.substr(begin, end - begin);
}

void GenerateDiscoveryFile(const std::string &path, const std::vector<DiscoveredDevice> &devices)
{
    // Static for the same reason as the values in add_value: the four header elements point at it
    // until print finishes.
    static const std::string kEmpty;
    Document doc;
    // The first child and attribute are prepended: an append reads the last
    // link, which the XML library leaves unset until a first one is added.
    Node *decl = doc.allocate_node(rapidxml::node_declaration);
    // The declaration gets a version attribute only.
    decl->prepend_attribute(doc.allocate_attribute("version", "1.0"));
    doc.prepend_node(decl);
    Node *root = doc.allocate_node(rapidxml::node_element, "hl_rom_discovery");
    root->append_attribute(doc.allocate_attribute("version", "2.0.0.0"));
    doc.append_node(root);
    add_value(doc, root, "type", kEmpty);
    add_value(doc, root, "alt_name", kEmpty);
    add_value(doc, root, "version", kEmpty);
    add_value(doc, root, "takes_effect", kEmpty);
    Node *list = doc.allocate_node(rapidxml::node_element, "devices");
    root->append_node(list);

    // One device element per record; the boot item is written only when hasBootItem is set, always
    // after the firmware item.
    for (const DiscoveredDevice &d : devices) {
        Node *dev = doc.allocate_node(rapidxml::node_element, "device");
        list->append_node(dev);
        for (const DeviceField &f : kDeviceFields)
            add_value(doc, dev, f.name, d.*f.field);
        add_item(doc, dev, "Firmware", d.firmware);
        if (d.hasBootItem)
            add_item(doc, dev, "Boot BIOS ROM", d.bootCode);
    }

    std::string text;
    // print writes the tree, indented, straight into the string.
    rapidxml::print(std::back_inserter(text), doc);
    // A nonzero result is taken as an errno value and thrown as std::ios_base::failure with a
    // generic-category error code.
    int err = replace_file_atomically(path.c_str(), text.data(), text.size(), 0666);
    if (err != 0)
        throw std::ios_base::failure("cannot write discovery file " + path,
                                     std::error_code(err, std::generic_category()));
}

void ReadDiscoveryFile(const std::string &path, std::vector<DiscoveredDevice> &devices)
{
    std::vector<char> text;
    load_file(path, text);
    // Both checks run on the raw bytes before the terminator is added; a NUL inside the file is
    // refused as a control character.
    check_characters(text.data(), text.size());
    check_markup(text.data(), text.size());
    // parse<0> reads to a terminating zero and writes into the buffer in place, and the tree
    // points into text, which therefore has to live as long as doc.
    text.push_back('\0');
    Document doc;
    doc.parse<0>(text.data());

    // The four header elements must come in this order under the root; their values are not read.
    Node *root = need(doc.first_node("hl_rom_discovery"),
                      "hl_rom_discovery element is not found. The discovery file is corrupted");
    Node *type = need(root->first_node("type"), "type element  is not found. The discovery file is corrupted");
    Node *alt = need(type->next_sibling("alt_name"), "alt_name element  is not found. The discovery file is corrupted");
    Node *version =
        need(alt->next_sibling("version"), "version element  is not found. The discovery file is corrupted");
    Node *takes = need(version->next_sibling("takes_effect"),
                       "takes_effect element  is not found. The discovery file is corrupted");
    Node *list = need(takes->next_sibling("devices"), "devices element  is not found. The discovery file is corrupted");

    // A file with an empty device list is refused. Records already appended stay in devices if a
    // later device throws.
    Node *dev = need(list->first_node("device"), "device element  is not found in the xml. ");
    for (; dev; dev = dev->next_sibling("device")) {
        DiscoveredDevice d;
        Node *prev = nullptr;
        // Each field is searched after the previous one, in kDeviceFields order. asicRevisionId,
        // kind, dualChannel and blade are not in the file and keep their defaults.
        for (const DeviceField &f : kDeviceFields) {
            Node *n = prev ? prev->next_sibling(f.name) : dev->first_node(f.name);
            need(n, f.missing);
            take_value(n, d.*f.field);
            prev = n;
        }
        // Items are looked for only after the last device field, so an fw_item placed before them
        // is not read.
        for (Node *fw = prev->next_sibling("fw_item"); fw; fw = fw->next_sibling("fw_item"))
            read_item(fw, d);
        // A record is appended only once all of its fields and items have been read.
        devices.push_back(d);
    }
}
