/*
 * Writes a firmware image straight into an adapter's flash chip through a few I/O registers at
 * ioBase. A command is an address write followed by a data write, and a read posts an address,
 * then polls a data register whose upper 16 bits hold the flash word. PciInterfaceDownload drives
 * the run: it checks the image header, resets the file-scope chip state and takes ownership of the
 * flash. It then identifies the chip from its CFI data, optionally copies the configuration
 * regions to save_cfg.cfg, erases every sector, programs the image word by word and releases
 * ownership. identify_chip fills the globals (device, read-mode command, sector size and count)
 * that the erase, program and read helpers rely on, so it must run before them.
 */
#include "hba/direct_flash.h"

#include <cstring>
#include <vector>

#include "flash/engine_log.h"
#include "flash/fc_image_files.h"
#include "hba/mbox_transport.h"
#include "os/atomic_file.h"
#include "os/host_env.h"
#include "os/host_file.h"

const char *const SAVE_CFG_FILE = "save_cfg.cfg";

// Register base of the adapter; only the low 16 bits of the base given to PciInterfaceDownload are
// kept.
uint32_t ioBase = 0;
uint32_t ROMbase = 0;
uint32_t channel = 0;
// Flash address of the current sector; both erase loops walk it forward and put it back to its
// starting value before returning, so later commands sent at sectorBase go to the same place as
// before the erase.
uint32_t sectorBase = 0;
uint32_t ManufactureCode = 0;
uint32_t FlashDevice = 0;
// Command that puts the chip back in read-array mode; 0 until identify_chip picks one, which
// pauseExit1 takes to mean no chip is known yet.
uint32_t ReadModeCmd = 0;
uint32_t IntelType = 0;
uint32_t AMDtype = 0;
// Programmable size; program_one reports Intel program errors at or beyond this offset but does
// not stop on them.
uint32_t FlashSize = 0;
uint32_t TotalFlashSize = 0;
uint32_t SectorSize = 0;
uint32_t SectorCount = 0;
int g_save_cfg_flag = 0;
// Saved configuration regions, read word by word in step with the flash offset during the program
// pass; nullptr when no regions are kept.
FILE *g_cfg_file = nullptr;

namespace {

const uint32_t kArmVector = 0xE59FF3F8;
// Header length in 32-bit words: eight copies of kArmVector followed by one zero word.
const size_t kHeaderWords = 9;
const uint32_t kKB = 1024;
const uint32_t kMB = 1024 * 1024;
// Index of the first sector that sector_size_at may make smaller than SectorSize.
const uint32_t kSmallSectorFrom = 31;
// A progress dot is printed every 0x10000 bytes, that is every 64 KB programmed.
const uint32_t kProgressEvery = 0x10000;
const uint32_t kCfiQueryAddress = 0xAA;
const uint32_t kCfiCommandSet = 0x26;
const uint32_t kCfiDeviceSize = 0x4E;
// Flag in a readWord address that selects the Intel identifier space; only the low three address
// bits are kept when it is set.
const uint32_t kIdentifierRead = 0x80000000;
const uint32_t kAmdUnlock1 = 0xAAA;
const uint32_t kAmdUnlock2 = 0x555;
const unsigned int kUnlockPauseMs = 1;

const uint32_t INTEL_CLEAR_STATUS = 0x50;
const uint32_t INTEL_READ_STATUS = 0x70;
const uint32_t INTEL_READ_ID = 0x90;
const uint32_t INTEL_LOCK_SETUP = 0x60;
const uint32_t INTEL_CONFIRM = 0xD0;
const uint32_t INTEL_ERASE = 0x20;
const uint32_t INTEL_PROGRAM = 0x40;
const uint32_t INTEL_SET_LOCK = 0x01;
const uint32_t INTEL_READY = 0x80;
const uint32_t INTEL_ERASE_ERROR = 0x20;
const uint32_t INTEL_PROGRAM_ERROR = 0x10;
const uint32_t AMD_RESET = 0xF0;
const uint32_t AMD_UNLOCK_DATA1 = 0xAA;
const uint32_t AMD_UNLOCK_DATA2 = 0x55;
const uint32_t AMD_AUTOSELECT = 0x90;
const uint32_t AMD_ERASE_SETUP = 0x80;
const uint32_t AMD_SECTOR_ERASE = 0x30;
const uint32_t AMD_PROGRAM = 0xA0;
const uint32_t CFI_QUERY = 0x98;

// Starts a read of `address` and polls for the valid bit: 0 with the
// register value, else 1 with the last value read.
int poll_read(uint32_t address, uint32_t *value)
{
    CommonWriteData(FLASH_REG_READ_ADDR, address);
    uint32_t v = 0;
    // At most FLASH_VALID_READS reads of the data register, with no delay between them.
    for (uint32_t i = 0; i < FLASH_VALID_READS; ++i) {
        v = ReadIoReg(ioBase, FLASH_REG_READ_DATA);
        if (v & FLASH_READ_VALID) {
            *value = v;
            return 0;
        }
    }
    *value = v;
    // A read that never turns valid hands the flash back here, so callers only report and return.
    pauseExit1();
    return 1;
}

// The flash word is the upper half of the read register: 0x12345678 gives 0x1234.
uint16_t data_word(uint32_t value)
{
    return static_cast<uint16_t>(value >> 16);
}

// The two-write unlock that comes before each AMD erase and program command, at fixed offsets from
// ROMbase.
void amd_unlock()
{
    IssueSequenceCmd(ROMbase + kAmdUnlock1, AMD_UNLOCK_DATA1);
    IssueSequenceCmd(ROMbase + kAmdUnlock2, AMD_UNLOCK_DATA2);
}

// Sends the read-mode command chosen by identify_chip at the current sectorBase.
void select_read_array()
{
    IssueSequenceCmd(sectorBase, ReadModeCmd);
}

// Reads the Intel status register until ready, at most `reads` times; a
// chip that never gets ready has the flash handed back.
int intel_status_until_ready(uint32_t reads)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < reads; ++i) {
        IssueSequenceCmd(sectorBase, INTEL_READ_STATUS);
        if (poll_read(sectorBase, &v) != 0)
            break;
        // Only the low byte of the status is returned, so callers test the ready and error bits in
        // it.
        if (data_word(v) & INTEL_READY)
            return static_cast<int>(data_word(v) & 0xFF);
    }
    // Both a poll time-out and running out of reads end here; pauseExit hands the flash back
    // before FLASH_WAIT_FAILED is returned.
    QBprintf("Timeout Reading status = %04lx\n", static_cast<unsigned long>(data_word(v)));
    pauseExit();
    return FLASH_WAIT_FAILED;
}

// Clear status, then wait until ready: 0 or 1.
int intel_clear_and_wait()
{
    IssueSequenceCmd(sectorBase, INTEL_CLEAR_STATUS);
    return waitForReady_INTEL() == FLASH_WAIT_FAILED ? 1 : 0;
}

// Size of sector `index` of an erase, by the device and the channel.
uint32_t sector_size_at(uint32_t index)
{
    // Example, AMD 2 MB on channel B (35 sectors): indices 0 to 29 are 64 KB, 30 is 32 KB, 31 and
    // 32 are 8 KB, 33 is 16 KB and 34 falls back to 64 KB, 2048 KB in all.
    const bool channelB = channel == 1;
    if (FlashDevice == FLASH_DEVICE_INTEL && IntelType == FLASH_INTEL_C3) {
        // Intel C3 from index 31, on channel B or on a 2 MB part: 31 sectors of 64 KB plus 8 of 8
        // KB make the 39 sectors and 2048 KB.
        if (index >= kSmallSectorFrom && (channelB || TotalFlashSize == 2 * kMB))
            return 8 * kKB;
    } else if (FlashDevice == FLASH_DEVICE_AMD && channelB) {
        // AMD 4 MB on channel B: 31 sectors of 64 KB, then 8 of 8 KB.
        if (AMDtype == 4 && index >= kSmallSectorFrom)
            return 8 * kKB;
        if (AMDtype == 2) {
            if (index == 30)
                return 32 * kKB;
            if (index == 31 || index == 32)
                return 8 * kKB;
            if (index == 33)
                return 16 * kKB;
        }
    }
    // Every other case, the J3 and AMD parts on channel A included, gets the uniform SectorSize.
    return SectorSize;
}

// FlashSize is the same FLASH_PROGRAM_SIZE for every device; only the sector count depends on the
// channel, countB for channel 1.
void set_sizes(uint32_t size, uint32_t countA, uint32_t countB)
{
    FlashSize = FLASH_PROGRAM_SIZE;
    SectorSize = size;
    SectorCount = channel == 1 ? countB : countA;
}

// Identifies the chip from its CFI data (steps after ownership): 0, else 1
// with the line of the failure printed.
int identify_chip()
{
    // CFI query entry; the reads that follow at 0, 0x26 and 0x4E give the manufacturer code, the
    // command set and the device size code.
    IssueSequenceCmd(sectorBase + kCfiQueryAddress, CFI_QUERY);
    uint32_t v = 0;
    if (poll_read(0, &v) != 0) {
        QBprintf("CFI watch dog time out: data %08lx/n", static_cast<unsigned long>(v));
        return 1;
    }
    ManufactureCode = data_word(v);
    QBprintf("CFI Manufacture Code %04X\n", ManufactureCode);
    if (ManufactureCode == FLASH_MANUFACTURER_INTEL) {
        QBprintf("Intel Flash\n");
    } else if (ManufactureCode == FLASH_MANUFACTURER_AMD) {
        QBprintf("AMD Flash\n");
    } else if (ManufactureCode == FLASH_MANUFACTURER_STMICRO) {
        QBprintf("STMicro Flash\n");
    } else {
        QBprintf("Invalid Manufacture Code\n");
        return 1;
    }

    if (poll_read(kCfiCommandSet, &v) != 0) {
        QBprintf("CFI watch dog time out: data %08lx\n", static_cast<unsigned long>(v));
        return 1;
    }
    const uint32_t commandSet = data_word(v);
    QBprintf("CFI OEM command set %04X\n", commandSet);
    uint32_t sizeCode = 0;
    // The size code is read only for the AMD and Intel standard command sets; the J3 branch does
    // not use it.
    if (commandSet == CFI_COMMAND_SET_AMD || commandSet == CFI_COMMAND_SET_INTEL_STANDARD) {
        if (poll_read(kCfiDeviceSize, &v) != 0) {
            if (commandSet == CFI_COMMAND_SET_AMD)
                QBprintf("CFI watch dog time out: data %08lx\n", static_cast<unsigned long>(v));
            else
                QBprintf("CFI watch dog time out: data %08lx/n", static_cast<unsigned long>(v));
            return 1;
        }
        sizeCode = data_word(v);
        QBprintf("CFI Device Size Code %04X\n", sizeCode);
    }

    // A device outside the table is refused before anything is erased.
    if (commandSet == CFI_COMMAND_SET_AMD) {
        FlashDevice = FLASH_DEVICE_AMD;
        ReadModeCmd = AMD_RESET;
        // Only the 2 MB and 4 MB AMD size codes are accepted; any other is refused.
        if (sizeCode == CFI_SIZE_2MB) {
            AMDtype = 2;
            set_sizes(64 * kKB, 32, 35);
        } else if (sizeCode == CFI_SIZE_4MB) {
            AMDtype = 4;
            set_sizes(64 * kKB, 32, 39);
        } else {
            QBprintf("Unknown device size %04X\n", sizeCode);
            return 1;
        }
        QBprintf("FlashSize 0x%08lX SectorSize 0x%08lX SectorCount %d\n", static_cast<unsigned long>(FlashSize),
                 static_cast<unsigned long>(SectorSize), static_cast<int>(SectorCount));
    } else if (commandSet == CFI_COMMAND_SET_INTEL_STANDARD) {
        FlashDevice = FLASH_DEVICE_INTEL;
        ReadModeCmd = 0xFF;
        IntelType = FLASH_INTEL_C3;
        // Any Intel standard size code other than 2 MB is taken as 4 MB; the 2 MB part has 39
        // sectors on both channels.
        if (sizeCode == CFI_SIZE_2MB) {
            TotalFlashSize = 2 * kMB;
            set_sizes(64 * kKB, 39, 39);
            QBprintf("2MB Flash - Single Channel\n");
        } else {
            TotalFlashSize = 4 * kMB;
            set_sizes(64 * kKB, 32, 39);
        }
        // STMicro parts also come through this branch; only the printed name differs.
        if (ManufactureCode == FLASH_MANUFACTURER_INTEL)
            QBprintf("INTEL_C3 FlashSize 0x%08lX SectorSize 0x%08lX SectorCount %d\n",
                     static_cast<unsigned long>(FlashSize), static_cast<unsigned long>(SectorSize),
                     static_cast<int>(SectorCount));
        else
            QBprintf("STMicro FlashSize 0x%08lX SectorSize 0x%08lX SectorCount %d\n",
                     static_cast<unsigned long>(FlashSize), static_cast<unsigned long>(SectorSize),
                     static_cast<int>(SectorCount));
    } else if (commandSet == CFI_COMMAND_SET_INTEL_EXTENDED) {
        FlashDevice = FLASH_DEVICE_INTEL;
        ReadModeCmd = 0xFF;
        IntelType = FLASH_INTEL_J3;
        // J3: 16 uniform 128 KB blocks on either channel.
        set_sizes(128 * kKB, 16, 16);
        QBprintf("INTEL_J3 FlashSize 0x%08lX SectorSize 0x%08lX SectorCount %d\n",
                 static_cast<unsigned long>(FlashSize), static_cast<unsigned long>(SectorSize),
                 static_cast<int>(SectorCount));
    } else {
        QBprintf("Unknown Flash Device of Code %02x\n", commandSet);
        return 1;
    }

    if (FlashDevice == FLASH_DEVICE_INTEL) {
        // The identifier flag makes readWord issue the read-ID command; offsets 0 and 2 give the
        // manufacturer and device codes, which are only printed.
        const int32_t maker = readWord(kIdentifierRead | 0);
        if (maker == FLASH_READ_FAILED)
            return 1;
        QBprintf("Manufacture Code = %02x\n", static_cast<unsigned>(maker));
        const int32_t device = readWord(kIdentifierRead | 2);
        if (device == FLASH_READ_FAILED)
            return 1;
        QBprintf("Device Code      = %02x\n", static_cast<unsigned>(device));
        return 0;
    }
    // AMD autoselect: reset, unlock and autoselect are repeated before each of the two reads,
    // taken at sectorBase with its low byte cleared; the IDs are only printed.
    const uint32_t idBase = sectorBase & ~0xFFu;
    for (int pass = 0; pass < 2; ++pass) {
        IssueSequenceCmd(sectorBase, AMD_RESET);
        IssueSequenceCmd(sectorBase + kAmdUnlock1, AMD_UNLOCK_DATA1);
        IssueSequenceCmd(sectorBase + kAmdUnlock2, AMD_UNLOCK_DATA2);
        IssueSequenceCmd(sectorBase + kAmdUnlock1, AMD_AUTOSELECT);
        if (poll_read(idBase + (pass == 0 ? 0 : 2), &v) != 0) {
            QBprintf("CFI watch dog time out: data %08lx\n", static_cast<unsigned long>(v));
            return 1;
        }
        if (pass == 0)
            QBprintf("Manufacturer ID %04x\n", data_word(v));
        else
            QBprintf("Device ID %04x\n", data_word(v));
    }
    return 0;
}

// Ends a download whose flash was granted: released, then the code.
int release_and_fail(int code)
{
    ReleaseOwnership();
    return code;
}

void close_files(FILE *image)
{
    if (image)
        std::fclose(image);
    // Clearing the global keeps a later pass or run from reading a closed stream.
    if (g_cfg_file) {
        std::fclose(g_cfg_file);
        g_cfg_file = nullptr;
    }
}

// The next saved configuration word: 0, or 1 when the file ran short.
int next_saved_word(uint16_t *word)
{
    const int w = fgetw(g_cfg_file);
    // A saved copy shorter than the regions, or of odd length, returns 1, which makes
    // program_image fail.
    if (w == FGETW_ODD_END || (w == FGETW_END && std::feof(g_cfg_file)))
        return 1;
    *word = static_cast<uint16_t>(w);
    return 0;
}

int program_one(uint32_t offset, uint16_t word)
{
    // AMD results pass through unchanged.
    if (FlashDevice == FLASH_DEVICE_AMD)
        return programWord_AMD(offset, word);
    const int r = programWord_INTEL(offset, word);
    // A time-out becomes 1; by then the flash has already been handed back.
    if (r == FLASH_WAIT_FAILED)
        return 1;
    if (r != 0) {
        QBprintf("PciInterfaceDownload #2: After PROGRAM, error=%d data_flash_offset=%d FlashSize=%d\n", r,
                 static_cast<int>(offset), static_cast<int>(FlashSize));
        // Beyond the programmable area an error is only reported.
        if (offset < FlashSize)
            return r;
    }
    return 0;
}

// Steps after the erase: programs the image (and the kept regions), then
// relocks and returns to read array. 0, or the failing code; the caller
// releases ownership.
int program_image(FILE *image)
{
    QBprintf("\nErase completed. Going to program over erased sectors\n");
    // Intel parts are waited on before the first program command.
    if (FlashDevice == FLASH_DEVICE_INTEL && waitForReady_INTEL() == FLASH_WAIT_FAILED)
        return 1;
    uint32_t offset = 0;
    // Offset counts bytes, two per word, so it is the flash address of the word being written.
    for (;; offset += 2) {
        const int w = fgetw(image);
        // An odd-length image fails; fgetw has already handed the flash back.
        if (w == FGETW_ODD_END)
            return 1;
        if (w == FGETW_END && std::feof(image)) {
            QBprintf("\nEnd of File Detected\n");
            break;
        }
        // Offset 0 prints no dot; after that, one dot every 64 KB.
        if (offset != 0 && offset % kProgressEvery == 0)
            QBprintf(". ");
        uint16_t word = static_cast<uint16_t>(w);
        // Each word in the regions uses up one saved word so the file stays in step: the nth saved
        // word belongs to offset CFG_REGIONS_START + 2n.
        if (g_cfg_file && offset >= CFG_REGIONS_START && offset < CFG_REGIONS_END) {
            uint16_t saved = 0;
            if (next_saved_word(&saved) != 0)
                return 1;
            // Inside the wakeup window the image's word is kept; elsewhere in the regions the
            // saved word replaces it.
            if (offset < CFG_WAKEUP_START || offset >= CFG_WAKEUP_END)
                word = saved;
        }
        const int r = program_one(offset, word);
        if (r != 0)
            return r;
    }
    // An image that ends before the regions would leave them erased: the
    // kept regions are written back all the same.
    if (g_cfg_file) {
        // Resumes at CFG_REGIONS_START or the current offset, whichever is later, where the file
        // already points at the matching saved word; an image that ran past CFG_REGIONS_END writes
        // nothing here. The wakeup window gets saved words too, since there is no image word for
        // it.
        for (offset = offset < CFG_REGIONS_START ? CFG_REGIONS_START : offset; offset < CFG_REGIONS_END;
             offset += 2) {
            uint16_t saved = 0;
            if (next_saved_word(&saved) != 0)
                return 1;
            const int r = program_one(offset, saved);
            if (r != 0)
                return r;
        }
    }

    // J3 blocks are relocked before the final status clear and the return to read array.
    if (FlashDevice == FLASH_DEVICE_INTEL && IntelType == FLASH_INTEL_J3 && J3LockBlocks() != 0)
        return 1;
    if (FlashDevice == FLASH_DEVICE_INTEL) {
        if (intel_clear_and_wait() != 0)
            return 1;
        select_read_array();
    }
    return 0;
}

// Keeps the configuration regions in "save_cfg.cfg" and opens it for the
// program pass: 0, else the failing code (nothing erased yet).
int save_regions()
{
    QBprintf("Save All Config Regions in file\n");
    // Reads the regions from the chip, so it has to run before the erase.
    int r = Write_All_Cfg_Regions_To_Disk();
    if (r != 0) {
        QBprintf("Unable to save Config Regions\n");
        return r;
    }
    const std::string path = host_path(std::string(SAVE_CFG_FILE));
    g_cfg_file = host_file_fopen(path.c_str(), "rb");
    if (!g_cfg_file) {
        QBprintf("Can't open file to read\n");
        return 1;
    }
    return 0;
}

} // namespace

// Every register write goes through the global ioBase.
void CommonWriteData(uint32_t reg, uint32_t value)
{
    WriteIoReg(ioBase, reg, value);
}

// A flash command is two register writes: the address register first, then the data register with
// the command or word for that address.
void IssueSequenceCmd(uint32_t address, uint32_t command)
{
    CommonWriteData(FLASH_REG_WRITE_ADDR, address);
    CommonWriteData(FLASH_REG_WRITE_DATA, command);
}

// Writes the request or release value, then polls the same register up to FLASH_OWNERSHIP_READS
// times for the acknowledge bit: 0 when it is seen, 1 otherwise.
static int ownership(uint32_t value)
{
    WriteIoReg(ioBase, FLASH_REG_OWNERSHIP, value);
    for (int i = 0; i < FLASH_OWNERSHIP_READS; ++i) {
        if (ReadIoReg(ioBase, FLASH_REG_OWNERSHIP) & FLASH_OWNERSHIP_ACK)
            return 0;
    }
    return 1;
}

int RequestOwnership()
{
    return ownership(FLASH_OWNERSHIP_REQUEST);
}

int ReleaseOwnership()
{
    return ownership(FLASH_OWNERSHIP_RELEASE);
}

// Bounded status poll: the low status byte once ready, or FLASH_WAIT_FAILED with the flash handed
// back.
int waitForReady_INTEL()
{
    return intel_status_until_ready(FLASH_READY_READS);
}

// Same poll as waitForReady_INTEL; callers use it to read the status after the chip is ready.
int ReadFlashStatus_INTEL()
{
    return intel_status_until_ready(FLASH_READY_READS);
}

// Reads the status again and gives 0, 1 when the program error bit is set, or FLASH_WAIT_FAILED.
int checkSuccessfulProgram()
{
    const int status = ReadFlashStatus_INTEL();
    if (status == FLASH_WAIT_FAILED)
        return FLASH_WAIT_FAILED;
    return (status & INTEL_PROGRAM_ERROR) ? 1 : 0;
}

// Returns the 16-bit word as a nonnegative value, or FLASH_READ_FAILED. For Intel parts every read
// first clears status, waits for ready and selects read array.
int32_t readWord(uint32_t address)
{
    if (FlashDevice == FLASH_DEVICE_INTEL) {
        if (intel_clear_and_wait() != 0)
            return FLASH_READ_FAILED;
        select_read_array();
        if (address & kIdentifierRead) {
            IssueSequenceCmd(sectorBase, INTEL_READ_ID);
            // Example: kIdentifierRead | 2 becomes address 2 in the identifier space.
            address &= 7;
        }
    }
    uint32_t v = 0;
    if (poll_read(address, &v) != 0) {
        QBprintf("Read watch dog time out: data=%08lx/n", static_cast<unsigned long>(v));
        return FLASH_READ_FAILED;
    }
    return data_word(v);
}

// Unlike readWord, a time-out here also sends the ownership release after poll_read's hand-back,
// and returns READ_DATA16_FAILED.
int read_data16(uint32_t address, uint16_t *word)
{
    select_read_array();
    uint32_t v = 0;
    if (poll_read(address, &v) != 0) {
        QBprintf("Read_data16 watch dog time out: data %08lx/n", static_cast<unsigned long>(v));
        ReleaseOwnership();
        return READ_DATA16_FAILED;
    }
    *word = data_word(v);
    return 0;
}

int Write_All_Cfg_Regions_To_Disk()
{
    std::vector<uint8_t> saved;
    saved.reserve(CFG_REGIONS_END - CFG_REGIONS_START);
    for (uint32_t address = CFG_REGIONS_START; address < CFG_REGIONS_END; address += 2) {
        uint16_t word = 0;
        const int r = read_data16(address, &word);
        if (r != 0) {
            QBprintf("Read data from Config Region fails\n");
            return r;
        }
        // High byte first, matching fgetw: the word 0xABCD is stored as AB CD and read back as
        // 0xABCD.
        saved.push_back(static_cast<uint8_t>(word >> 8));
        saved.push_back(static_cast<uint8_t>(word & 0xFF));
    }
    // Written whole or not at all, never over a half-saved copy.
    const std::string path = host_path(std::string(SAVE_CFG_FILE));
    if (replace_file_atomically(path.c_str(), saved.data(), saved.size(), 0644) != 0) {
        QBprintf("Can't create (save_cfg.cfg) file\n");
        return READ_DATA16_FAILED;
    }
    return 0;
}

// Erases SectorCount sectors from sectorBase, moving it forward by sector_size_at and restoring it
// on every exit; returns 0 or 1.
int EraseSector_INTEL()
{
    const uint32_t start = sectorBase;
    int result = 0;
    if (intel_clear_and_wait() != 0)
        result = 1;
    for (uint32_t i = 0; result == 0 && i < SectorCount; ++i) {
        // C3 blocks get lock setup and confirm before each erase, then the read-ID command and a 1
        // ms pause.
        if (IntelType == FLASH_INTEL_C3) {
            IssueSequenceCmd(sectorBase, INTEL_LOCK_SETUP);
            IssueSequenceCmd(sectorBase, INTEL_CONFIRM);
            IssueSequenceCmd(sectorBase, INTEL_READ_ID);
            host_sleep_ms(kUnlockPauseMs);
        }
        IssueSequenceCmd(sectorBase, INTEL_ERASE);
        IssueSequenceCmd(sectorBase, INTEL_CONFIRM);
        if (waitForReady_INTEL() == FLASH_WAIT_FAILED) {
            result = 1;
            break;
        }
        // Ready is waited for, then the status is read again to test the erase error bit.
        const int status = ReadFlashStatus_INTEL();
        if (status == FLASH_WAIT_FAILED) {
            result = 1;
            break;
        }
        if (status & INTEL_ERASE_ERROR) {
            QBprintf("Erase ERROR at sector %08lx\n", static_cast<unsigned long>(sectorBase));
            result = 1;
            break;
        }
        QBprintf(". ");
        sectorBase += sector_size_at(i);
        // Status is cleared after each sector; a failure here ends the loop through its condition.
        if (intel_clear_and_wait() != 0)
            result = 1;
    }
    sectorBase = start;
    return result;
}

int EraseSector_AMD()
{
    const uint32_t start = sectorBase;
    int result = 0;
    // One reset before the loop; each sector then gets the full unlock, erase setup, unlock,
    // sector erase sequence.
    IssueSequenceCmd(sectorBase, AMD_RESET);
    for (uint32_t i = 0; result == 0 && i < SectorCount; ++i) {
        const uint32_t size = sector_size_at(i);
        amd_unlock();
        IssueSequenceCmd(ROMbase + kAmdUnlock1, AMD_ERASE_SETUP);
        amd_unlock();
        IssueSequenceCmd(ROMbase + sectorBase, AMD_SECTOR_ERASE);
        // One read budget is shared by both ends of the sector.
        uint32_t budget = FLASH_ERASE_VERIFY_READS;
        // The erase counts as done once the first and last word of the sector both read 0xFFFF.
        // Example: sector 30 of a 2 MB part on channel B starts at 0x1E0000 and is 32 KB, so the
        // ends are 0x1E0000 and 0x1E7FFE.
        const uint32_t ends[2] = {sectorBase, sectorBase + size - 2};
        for (int e = 0; e < 2 && result == 0; ++e) {
            int32_t w = 0;
            for (;;) {
                w = readWord(ROMbase + ends[e]);
                if (w == 0xFFFF)
                    break;
                if (w == FLASH_READ_FAILED || --budget == 0) {
                    // A failed read has already handed the flash back; only a used-up budget hands
                    // it back here.
                    if (w != FLASH_READ_FAILED)
                        pauseExit1();
                    if (e == 0)
                        QBprintf("Erase watch dog time out: first verifydata %08lx\n", static_cast<unsigned long>(w));
                    else
                        QBprintf("Erase watch dog time out: last verifydata %08lx\n", static_cast<unsigned long>(w));
                    result = 1;
                    break;
                }
            }
        }
        if (result != 0)
            break;
        QBprintf(". ");
        sectorBase += size;
    }
    sectorBase = start;
    return result;
}

// Program setup goes to sectorBase and the word to its own address; returns 0, 1 when the program
// error bit is set, or FLASH_WAIT_FAILED.
int programWord_INTEL(uint32_t offset, uint16_t word)
{
    IssueSequenceCmd(sectorBase, INTEL_PROGRAM);
    IssueSequenceCmd(ROMbase + offset, word);
    if (waitForReady_INTEL() == FLASH_WAIT_FAILED)
        return FLASH_WAIT_FAILED;
    return checkSuccessfulProgram();
}

int programWord_AMD(uint32_t offset, uint16_t word)
{
    amd_unlock();
    IssueSequenceCmd(ROMbase + kAmdUnlock1, AMD_PROGRAM);
    IssueSequenceCmd(ROMbase + offset, word);
    // Reads the word back until its bit 7 equals bit 7 of the written word, at most
    // FLASH_PROGRAM_POLL_READS times; a failed read ends the poll early.
    for (uint32_t i = 0; i < FLASH_PROGRAM_POLL_READS; ++i) {
        const int32_t back = readWord(ROMbase + offset);
        if (back == FLASH_READ_FAILED)
            break;
        if ((back & 0x80) == (word & 0x80))
            return 0;
    }
    QBprintf("Program TimeOut: Word %04x at %08x\n", word, offset);
    pauseExit();
    return 1;
}

// Sent once at sectorBase before the erase: clear status and wait, the lock setup and confirm
// pair, a 1 ms pause, then clear and wait again; returns 0 or 1.
int J3UnlockBlocks()
{
    IssueSequenceCmd(sectorBase, INTEL_CLEAR_STATUS);
    if (waitForReady_INTEL() == FLASH_WAIT_FAILED)
        return 1;
    IssueSequenceCmd(sectorBase, INTEL_LOCK_SETUP);
    IssueSequenceCmd(sectorBase, INTEL_CONFIRM);
    host_sleep_ms(kUnlockPauseMs);
    IssueSequenceCmd(sectorBase, INTEL_CLEAR_STATUS);
    if (waitForReady_INTEL() == FLASH_WAIT_FAILED)
        return 1;
    return 0;
}

// Returns 0 without reading status. The loop is written as i + 2 < SectorCount, so a count below 2
// locks nothing instead of wrapping around.
int J3LockBlocks()
{
    // The last two blocks stay unlocked.
    for (uint32_t i = 0; i + 2 < SectorCount; ++i) {
        // With 16 blocks of 128 KB, blocks 0 to 13 are locked at sectorBase + i * 0x20000.
        const uint32_t block = sectorBase + i * SectorSize;
        IssueSequenceCmd(block, INTEL_LOCK_SETUP);
        IssueSequenceCmd(block, INTEL_SET_LOCK);
    }
    return 0;
}

// Reads one big-endian word: bytes 0x12 0x34 give 0x1234. Returns FGETW_END when no byte is left,
// and FGETW_ODD_END, with the flash handed back, when only one is.
int fgetw(FILE *file)
{
    const int high = std::fgetc(file);
    if (high == EOF)
        return FGETW_END;
    const int low = std::fgetc(file);
    if (low == EOF) {
        QBprintf("ERROR: odd EOF boundry\n");
        pauseExit1();
        return FGETW_ODD_END;
    }
    return (high << 8) | low;
}

void pauseExit1()
{
    // Before the chip is identified there is no read-array command to give.
    if (ReadModeCmd != 0)
        select_read_array();
    // A single write to the ownership register hands the flash back, with no wait for an
    // acknowledge.
    CommonWriteData(FLASH_REG_OWNERSHIP, FLASH_OWNERSHIP_HAND_BACK);
}

void pauseExit()
{
    pauseExit1();
    QBprintf("Flash Device Interface Error - Hit Control C to EXIT \n");
}

// Hands the flash back, prompts, and returns getcx's answer, which is always EOF.
int CLUPause()
{
    pauseExit1();
    QBprintf("Hit c to continue  ");
    // getcx never answers 'c' without a console, so the pause ends here.
    return getcx();
}

int getcx()
{
    return EOF;
}

// Returns 0 on success, otherwise 1 or the failing step's code; once ownership has been requested,
// every exit also sends the release.
int PciInterfaceDownload(int board, uint32_t base, uint32_t ignored, uint32_t chan, const char *path)
{
    (void)ignored;
    // The ignored argument is unused; board is only stored in WINboard.
    WINboard = static_cast<uint32_t>(board);
    FILE *image = path ? host_file_fopen(path, "rb") : nullptr;
    if (!image) {
        QBprintf("Fail to open file %s\n", path ? path : "");
        return 1;
    }
    uint8_t header[kHeaderWords * 4];
    // The header is 9 words of 4 bytes; a shorter file fails before the flash is touched.
    if (std::fread(header, 1, sizeof header, image) != sizeof header) {
        QBprintf("Fail to read file %s\n", path);
        std::fclose(image);
        return 1;
    }
    QBprintf("First 8 words: ");
    bool good = true;
    for (size_t i = 0; i < kHeaderWords; ++i) {
        const uint32_t w = ImageFileWord(header + 4 * i);
        QBprintf("%08lX ", static_cast<unsigned long>(w));
        // Words 0 to 7 must equal kArmVector and word 8 must be 0; any mismatch marks the file
        // bad, though all nine are printed.
        if (i < kHeaderWords - 1 ? w != kArmVector : w != 0)
            good = false;
    }
    if (!good) {
        QBprintf("\nCorrupted or incorrect file\n");
        std::fclose(image);
        return 1;
    }

    // The header is part of the image, so programming starts again from byte 0.
    std::rewind(image);
    ioBase = base & 0xFFFF;
    ROMbase = 0;
    channel = chan;
    sectorBase = 0;
    // Resetting the chip state makes each run identify its device afresh; ReadModeCmd at 0 also
    // stops pauseExit1 from sending a read-array command before identification.
    ManufactureCode = 0;
    FlashDevice = 0;
    ReadModeCmd = 0;
    IntelType = 0;
    AMDtype = 0;
    FlashSize = 0;
    TotalFlashSize = 0;
    SectorSize = 0;
    SectorCount = 0;
    if (channel == 1) {
        QBprintf("channel B: ioBase %08lx ROMbase %08lx\n", static_cast<unsigned long>(ioBase),
                 static_cast<unsigned long>(ROMbase));
        QBprintf("Direct Download to Channel B\n");
    } else {
        QBprintf("channel A: ioBase %08lx ROMbase %08lx\n", static_cast<unsigned long>(ioBase),
                 static_cast<unsigned long>(ROMbase));
        QBprintf("Direct Download to Channel A\n");
    }

    QBprintf("Ask for Ownership\n");
    if (RequestOwnership() != 0) {
        QBprintf("\nRom Access is not granted\n");
        std::fclose(image);
        // The request is withdrawn, so the adapter is not left waiting on it.
        ReleaseOwnership();
        return 1;
    }
    QBprintf("Granted\n");

    if (identify_chip() != 0) {
        std::fclose(image);
        return release_and_fail(1);
    }
    if (FlashDevice == FLASH_DEVICE_INTEL && IntelType == FLASH_INTEL_J3) {
        const int r = J3UnlockBlocks();
        if (r != 0) {
            QBprintf("Unlock Blocks fails\n");
            std::fclose(image);
            return release_and_fail(r);
        }
        QBprintf("Unlock Blocks completed\n");
    }
    // The regions are saved before the erase destroys them; close_files then also closes the saved
    // copy on each later exit.
    if (g_save_cfg_flag) {
        const int r = save_regions();
        if (r != 0) {
            close_files(image);
            return release_and_fail(r);
        }
    }

    QBprintf("Going to erase %d sectors\n", static_cast<int>(SectorCount));
    // Any device that is not Intel is erased with the AMD sequence.
    int r = FlashDevice == FLASH_DEVICE_INTEL ? EraseSector_INTEL() : EraseSector_AMD();
    if (r != 0) {
        QBprintf("Erase fails\n");
        close_files(image);
        return release_and_fail(r);
    }
    // program_image leaves the release to this caller; the image and the saved copy are closed
    // whichever way it ends.
    r = program_image(image);
    close_files(image);
    if (r != 0)
        return release_and_fail(r);
    QBprintf("Successful Direct Download for this adapter\n");
    ReleaseOwnership();
    return 0;
}
