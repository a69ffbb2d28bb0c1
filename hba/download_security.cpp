/*
 * Handles the download keys of signed adapter images: it finds the key-id block an image carries,
 * checks that id against the compiled-in key table, and moves the adapter's key along the table's
 * predecessor chain to that id through security mailbox commands. The Authenticate* entry points
 * find the block from an AWC or PRG header word, or from an FWC's own PRG header. update_key then
 * reads the id and passes it to ProcessKek, which reads the adapter's key with GetDownloadKekId,
 * applies SetDownloadKek steps and reads the key back to confirm it. The IsAuthenticated_*
 * variants find the block the same way but only look the id up in the table. Block reads save and
 * restore the file position so callers keep their place; the boot-image PCI header check and the
 * zeroize command share the byte reversal and tracing.
 */
#include "hba/download_security.h"

#include <cstring>

#include "flash/engine_log.h"
#include "flash/fc_image_files.h"
#include "hba/mbox_commands.h"
#include "hba/mbox_transport.h"
#include "kpl.h"

// Writes only while engine tracing is on; the do-while(0) wrapper makes the macro one statement,
// so it works after an unbraced if.
#define SEC_TRACE(...)                                                                                                 \
    do {                                                                                                               \
        if (EngineTraceOn())                                                                                           \
            rm_fprintf(LogFp, __VA_ARGS__);                                                                            \
    } while (0)

// The build's known download keys: key 0 is the root, key 1 follows it and
// key 2 follows key 1.
const ADL_KEK_DATA gADL_KEK_Data[ADL_KEK_COUNT] = {
    {KEK_FLAG_ROOT,
     0,
     {0x3C, 0x91, 0x5E, 0x07},
     {0xA2, 0x4D, 0x18, 0xF6},
     {0x61, 0x0B, 0xD4, 0x9E, 0x27, 0x73, 0xC8, 0x15, 0x5A, 0xE0, 0x3F, 0x86, 0x12, 0xBD, 0x49, 0x70, 0xCE, 0x2B, 0x94, 0x58,
      0x0D, 0xF1, 0x66, 0xA3, 0x37, 0x8C, 0xE9, 0x04, 0x5B, 0xB2, 0x1F, 0x7A, 0xC5, 0x20, 0x9D, 0x43, 0xEE, 0x38, 0x81, 0x16},
     27,
     "FACTORY ROOT KEK FOR SIGNED"},
    {0,
     0,
     {0x58, 0x2E, 0xC7, 0x93},
     {0x0F, 0xB6, 0x71, 0x4A},
     {0xD9, 0x34, 0x8F, 0x02, 0x6B, 0xE5, 0x1C, 0xA7, 0x40, 0x9B, 0x76, 0x2D, 0xF8, 0x53, 0x0E, 0xC1, 0x3A, 0x85, 0x6F, 0x14,
      0xB0, 0x4B, 0xE2, 0x79, 0x25, 0xDC, 0x07, 0x9A, 0x63, 0x1E, 0xC9, 0x50, 0x8B, 0x36, 0xF4, 0x0A, 0x7D, 0xA1, 0x48, 0xE3},
     21,
     "FIELD KEK SECOND STEP"},
    {0,
     1,
     {0xE4, 0x19, 0x6A, 0xB5},
     {0x72, 0xC3, 0x08, 0x5D},
     {0x2F, 0x96, 0x41, 0xDA, 0x0C, 0x7B, 0xB8, 0x35, 0xE1, 0x64, 0x1A, 0xCF, 0x83, 0x59, 0x06, 0xAE, 0x4D, 0xF2, 0x27, 0x90,
      0x6C, 0x15, 0xBB, 0x3E, 0xD0, 0x88, 0x42, 0xF9, 0x1D, 0x67, 0xA4, 0x0B, 0xC6, 0x31, 0x9F, 0x54, 0xEA, 0x23, 0x7E, 0xB1},
     21,
     "FIELD KEK THIRD STEPS"},
};

namespace {

// Read or seek failed.
const uint32_t kReadError = 0xFFF90001u;
// The file ended before the bytes needed.
const uint32_t kShortImage = 0xFFF90002u;
// Returned when a boot image's device id does not fit the adapter family.
const uint32_t kIncorrectAdapter = 0xFFF70001u;
// Image unsigned, or its key block is not usable for authentication.
const uint32_t kNotAuthenticated = 0xFFEB0000u;
// Large enough for SET_KEK, which fills mailbox bytes up to 127.
const uint32_t kSecurityMboxBytes = 256;
// GetAdapterState value that ZeroizeSecurityData reports as ZEROIZE_FAILED.
const int kAdapterStateFailed = 2;
// The adapter answers at most 64 id bytes.
const uint32_t kAdapterIdBytes = 64;

// Families whose boot images get the PCI device-id check; for any other family
// ValidateOskaraOrHollinBootProgId returns 0 without reading the file.
bool family_checks_boot(uint32_t family)
{
    static const uint32_t families[] = {0xF100, 0xF104, 0xF10B, 0xF111, 0xF112, 0xF180, 0x338F};
    for (uint32_t f : families)
        if (f == family)
            return true;
    return false;
}

// One byte of the file: 0, end of file, or a read error.
uint32_t read_byte(FILE *file, uint8_t *out)
{
    // Once end of file was hit, it is reported as a short image without another read.
    if (std::feof(file))
        return kShortImage;
    int c = std::fgetc(file);
    // fgetc gives EOF both at end of file and on error; feof tells the two apart.
    if (c == EOF)
        return std::feof(file) ? kShortImage : kReadError;
    *out = static_cast<uint8_t>(c);
    return 0;
}

// `n` bytes stored word-reversed, put back in order (byte i to i XOR 3).
uint32_t read_reversed(FILE *file, uint8_t *out, uint32_t n)
{
    // Every byte is consumed from the file, even when its swapped slot is out of range. With n =
    // 4, file bytes A B C D land as D C B A.
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = 0;
        uint32_t r = read_byte(file, &b);
        if (r)
            return r;
        // When n is not a multiple of 4, the last partial word's bytes map past n and are dropped.
        if ((i ^ 3u) < n)
            out[i ^ 3u] = b;
    }
    return 0;
}

// Text of a word-reversed 64-byte id field.
void reverse_words(uint8_t *dst, const uint8_t *src, uint32_t n)
{
    // Precondition: n is a multiple of 4. Otherwise i^3 can exceed n; with n = 5, byte 4 would go
    // to dst[7]. Callers pass 64.
    for (uint32_t i = 0; i < n; ++i)
        dst[i ^ 3u] = src[i];
}

// Reverses one 4-byte key word for the SET_KEK mailbox.
void reverse4(uint8_t *dst, const uint8_t *src)
{
    for (int i = 0; i < 4; ++i)
        dst[i] = src[3 - i];
}

// The first idLength characters of `id` are the entry's id text.
bool names_entry(const char *id, const ADL_KEK_DATA &e)
{
    // Only idLength characters are compared, so any id that starts with the entry's text matches
    // it.
    return std::strncmp(id, e.idText, e.idLength) == 0;
}

int find_entry(const char *id)
{
    // The first matching entry wins, so table order decides when the texts share a prefix.
    for (int i = 0; i < ADL_KEK_COUNT; ++i)
        if (names_entry(id, gADL_KEK_Data[i]))
            return i;
    return -1;
}

// A security command through the library; the library's result.
int send_security(int board, uint8_t *mbox, int sizeA, int sizeB, int retries)
{
    // Sizes and retry count pass straight through; the result is the library's, and nonzero is
    // treated as failure by callers.
    return KPL_IssueMboxWithRetry(board, mbox, sizeA, sizeB, retries, MBOX_WAIT_SECURITY);
}

void store_error(const uint8_t *mbox)
{
    // Keeps the mailbox command byte and the status at bytes 2-3 in gErrorData.
    gErrorData.command = mbox[1];
    gErrorData.status = mbox_u16(mbox, 2);
}

// Returns the end offset (the file size) and puts the current position in *position; the position
// is restored. Returns -1 when any tell or seek fails.
long file_size_from(FILE *file, long *position)
{
    *position = std::ftell(file);
    if (*position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(file);
    if (std::fseek(file, *position, SEEK_SET) != 0)
        return -1;
    return end;
}

// The key block `back` bytes before the end a header word names, counted from
// `base` bytes behind the current position. The word and the block must lie
// inside the file: the offset from the position, or -1.
bool block_offset(FILE *file, uint32_t word, uint32_t back, long base, long *offset)
{
    // Measures the file from its current position; that position is also the base for the returned
    // offset.
    long position = 0;
    long size = file_size_from(file, &position);
    // word < back is rejected before the unsigned subtraction can wrap.
    if (size < 0 || word < back)
        return false;
    // Absolute block start, in 64 bits so the sum cannot overflow. Example: position 0, base 0,
    // word 10000, back 268 gives start 9732; the 264-byte block then ends at 9996 and needs a file
    // of at least that size.
    uint64_t start = static_cast<uint64_t>(position) + static_cast<uint64_t>(base) + (word - back);
    if (start + KEK_BLOCK_SIZE > static_cast<uint64_t>(size))
        return false;
    *offset = base + static_cast<long>(word - back);
    return true;
}

// Reads the block at `offset`, restores the position and brings the adapter's
// key to the block's; a key step the adapter does not know is left to it.
uint32_t update_key(int board, FILE *file, long start, long offset, uint8_t *signedImage)
{
    // One byte larger than KEK_ID_SIZE and zeroed, so the id stays terminated even when all 152
    // bytes are filled.
    char id[KEK_ID_SIZE + 1];
    std::memset(id, 0, sizeof id);
    uint32_t size = KEK_ID_SIZE;
    uint32_t r = ReadKekIdFromImage(file, id, &size, offset, signedImage);
    // The position is restored before the read result is checked, so a failed read also leaves the
    // caller's position.
    if (std::fseek(file, start, SEEK_SET) != 0)
        return kReadError;
    if (r)
        return r;
    r = ProcessKek(board, id);
    // KEK_NOT_SUPPORTED is mapped to 0, so adapters without key commands still get the download.
    return r == KEK_NOT_SUPPORTED ? 0 : r;
}

// The known-key check of the IsAuthenticated_* operations.
uint32_t validate_block(FILE *file, long offset, uint8_t *signedImage)
{
    *signedImage = 0;
    uint32_t r = ValidateKekIdFromImage(file, offset, signedImage);
    // Passes only when the id is in the table and the block's first word is nonzero (the signed
    // mark).
    return (r == 0 && *signedImage) ? 0 : kNotAuthenticated;
}

// The PRG header of an FWC container, each word in host order, as the front
// end's reader delivers it.
uint32_t read_prg_header(FILE *file, uint8_t *header)
{
    // Zeroed so any bytes the reader does not fill read as 0, and the signed bit is then clear.
    std::memset(header, 0, PRG_HEADER_SIZE);
    return static_cast<uint32_t>(ReadPRGImageHeader(file, header));
}

bool prg_signed(const uint8_t *header)
{
    // Bit 4 of header byte 12 marks a signed PRG.
    return (header[12] & 0x10) != 0;
}

// The key block of an FWC container, named by its PRG header, read at the
// file's position (left where it was): 0 with the position and the block's
// offset, the header read's failure, not signed, or a block outside the file.
uint32_t fwc_key_block(FILE *file, long *start, long *offset)
{
    *start = std::ftell(file);
    if (*start < 0)
        return kReadError;
    uint8_t header[PRG_HEADER_SIZE];
    uint32_t r = read_prg_header(file, header);
    // The header read moved the position; it is restored before any result is returned.
    if (std::fseek(file, *start, SEEK_SET) != 0)
        return kReadError;
    if (r)
        return r;
    if (!prg_signed(header))
        return kNotAuthenticated;
    // base is PRG_HEADER_SIZE because the end named by word 32 is counted from behind the FWC's
    // PRG header.
    if (!block_offset(file, mbox_u32(header, 32), KEK_BLOCK_BACK_FWC, PRG_HEADER_SIZE, offset))
        return kReadError;
    return 0;
}

} // namespace

// Checks the image signature in the first word, follows the pointer word at +24 to the PCI data
// structure, and requires that structure to read "PCIR". The file is left behind the structure,
// not at the start.
uint32_t ReadBootImagePciHeader(FILE *file, uint8_t *pciHeader)
{
    if (!file || !pciHeader)
        return 1;
    long start = std::ftell(file);
    if (start < 0)
        return kReadError;
    uint8_t w[4] = {};
    uint32_t r = read_reversed(file, w, 4);
    if (r)
        return r;
    uint32_t word = mbox_u32(w, 0);
    // Only the low 16 bits of the reversed first word form the signature.
    if ((word & 0xFFFF) != 0xAA55) {
        SEC_TRACE("[ReadBootImagePciHeader] Error: ImageSignature is invalid.  Signature is 0x%x\n", word);
        return 1;
    }
    if (std::fseek(file, start + 24, SEEK_SET) != 0)
        return kReadError;
    r = read_reversed(file, w, 4);
    if (r)
        return r;
    word = mbox_u32(w, 0);
    if (word == 0)
        return 1;
    // Only the low byte of the pointer word is used; a word of 0x1C places the structure at start
    // + 28.
    if (std::fseek(file, start + static_cast<long>(word & 0xFF), SEEK_SET) != 0)
        return kReadError;
    std::memset(pciHeader, 0, BOOT_PCI_HEADER_SIZE);
    r = read_reversed(file, pciHeader, BOOT_PCI_HEADER_SIZE);
    if (r)
        return r;
    if (std::memcmp(pciHeader, "PCIR", 4) != 0) {
        SEC_TRACE("[ReadBootImagePciHeader] Error: pPciHeader->Signature is invalid.  Signature is %c%c%c%c\n",
                  pciHeader[0], pciHeader[1], pciHeader[2], pciHeader[3]);
        return 1;
    }
    return 0;
}

// Returns 0 without reading the file for families that family_checks_boot does not list.
uint32_t ValidateOskaraOrHollinBootProgId(FILE *file, uint32_t family)
{
    if (!family_checks_boot(family))
        return 0;
    SEC_TRACE("[ValidateOskaraOrHollinBootProgId] Enter\n");
    uint8_t pci[BOOT_PCI_HEADER_SIZE];
    long position = file ? std::ftell(file) : -1;
    uint32_t r = ReadBootImagePciHeader(file, pci);
    // The position is restored after the read. A failed restore replaces only a successful result,
    // so the reader's own error is kept.
    if (position >= 0 && std::fseek(file, position, SEEK_SET) != 0 && r == 0)
        r = kReadError;
    if (r) {
        SEC_TRACE("[ValidateOskaraOrHollinBootProgId] Error: ReadBootImagePciHeader returned = %d\n",
                  static_cast<int>(r));
        return r;
    }
    // The device id sits at bytes 6-7 of the reversed PCI data structure.
    uint16_t device = mbox_u16(pci, 6);
    // Family 0xF180 accepts only device 0xF180; family 0xF100, for example, rejects device 0xF180
    // and accepts any other.
    bool fits = family == 0xF180 ? device == 0xF180 : device != 0xF180;
    if (!fits) {
        SEC_TRACE("[ValidateOskaraOrHollinBootProgId] adapterFamily: 0x%x != PciHeader.DevId: 0x%x. Returning "
                  "INCOMPAT_IMAGE_ERROR | INCORRECT_ADPT\n",
                  family, device);
        return kIncorrectAdapter;
    }
    return 0;
}

int ZeroizeSecurityData(int board)
{
    uint8_t mbox[kSecurityMboxBytes];
    std::memset(mbox, 0, sizeof mbox);
    mbox[1] = MBX_SECURITY;
    mbox[7] = SECURITY_ZEROIZE;
    // No retries for zeroize.
    int r = send_security(board, mbox, 32, 32, 0);
    // SECURITY_ZEROIZE_DONE also counts as success.
    if (r != 0 && r != SECURITY_ZEROIZE_DONE) {
        SEC_TRACE("[ZeroizeSecurityData] KPL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, "
                  "mbxStatus=0x%x\n",
                  board, r, mbox[1], mbox_u16(mbox, 2));
        store_error(mbox);
    }
    // The firmware is written by now; an adapter without the security
    // commands refuses the zeroize, and only the adapter's own state tells a
    // failed download.
    if (GetAdapterState(board) == kAdapterStateFailed)
        return static_cast<int>(ZEROIZE_FAILED);
    return 0;
}

uint32_t GetDownloadKekId(int board, char *buffer, uint32_t *size)
{
    // The buffer must hold a full image id, even though the adapter sends at most 64 bytes.
    if (!buffer || !size || *size < KEK_ID_SIZE)
        return KEK_FAILED;
    uint8_t mbox[kSecurityMboxBytes];
    std::memset(mbox, 0, sizeof mbox);
    mbox[1] = MBX_SECURITY;
    mbox[7] = SECURITY_GET_KEK_ID;
    int r = send_security(board, mbox, 31, 124, 10);
    if (r != 0) {
        SEC_TRACE("[GetKEK_ID] KPL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
                   board, r, mbox[1], mbox_u16(mbox, 2));
        store_error(mbox);
        return mbox_u16(mbox, 2) == SECURITY_NOT_SUPPORTED ? KEK_NOT_SUPPORTED : KEK_FAILED;
    }
    // The id length is at mailbox bytes 8-11 and the id text starts at byte 12.
    uint32_t length = mbox_u32(mbox, 8);
    // The adapter's length is bounded by the id bytes it answers.
    if (length > kAdapterIdBytes)
        return KEK_FAILED;
    *size = length;
    // All 64 id bytes are copied whatever the length; bytes past it come from the mailbox, and the
    // caller's zeroed bytes beyond 64 keep the text terminated.
    reverse_words(reinterpret_cast<uint8_t *>(buffer), mbox + 12, kAdapterIdBytes);
    return 0;
}

uint32_t SetDownloadKek(int board, const ADL_KEK_DATA *entry)
{
    if (!entry)
        return KEK_FAILED;
    uint8_t mbox[kSecurityMboxBytes];
    std::memset(mbox, 0, sizeof mbox);
    mbox[1] = MBX_SECURITY;
    mbox[7] = SECURITY_SET_KEK;
    // Fixed SET_KEK parameter bytes 8-13, sent as they stand.
    mbox[8] = 0x20;
    mbox[9] = 2;
    mbox[10] = 1;
    mbox[11] = 0;
    mbox[12] = 40;
    mbox[13] = 2;
    mbox_put_u16(mbox, 14, static_cast<uint16_t>(entry->idLength));
    // keyWord2 goes first at byte 16 and keyWord1 at byte 20, each byte-reversed.
    reverse4(mbox + 16, entry->keyWord2);
    reverse4(mbox + 20, entry->keyWord1);
    // The 40-byte blob fills bytes 24-63.
    std::memcpy(mbox + 24, entry->keyBlob, sizeof entry->keyBlob);
    uint8_t id[kAdapterIdBytes];
    std::memset(id, 0, sizeof id);
    size_t n = std::strlen(entry->idText);
    // Id text is cut to 64 bytes, zero-padded, and word-reversed into bytes 64-127.
    std::memcpy(id, entry->idText, n < sizeof id ? n : sizeof id);
    reverse_words(mbox + 64, id, kAdapterIdBytes);
    int r = send_security(board, mbox, 31, 124, 10);
    if (r != 0) {
        SEC_TRACE("[SetKEK] KPL_IssueMboxWithRetry (Board %d): returnStat %d, mbxCommand= 0x%x, mbxStatus=0x%x\n",
                   board, r, mbox[1], mbox_u16(mbox, 2));
        store_error(mbox);
        return mbox_u16(mbox, 2) == SECURITY_NOT_SUPPORTED ? KEK_NOT_SUPPORTED : KEK_FAILED;
    }
    return 0;
}

uint32_t ReadKekIdFromImage(FILE *file, char *buffer, uint32_t *size, long offset, uint8_t *signedImage)
{
    if (!file || !buffer || !size || *size < KEK_ID_SIZE)
        return KEK_FAILED;
    // The offset is relative to the current position, as block_offset computes it.
    if (std::fseek(file, offset, SEEK_CUR) != 0) {
        SEC_TRACE("[ReadKekIdFromPRG] Failed seeking file pointer\n");
        return kReadError;
    }
    uint8_t block[KEK_BLOCK_SIZE];
    for (uint32_t i = 0; i < KEK_BLOCK_SIZE; ++i) {
        uint32_t r = read_byte(file, &block[i]);
        if (r)
            return r;
    }
    // A nonzero first word sets the signed mark; *signedImage is never cleared here.
    if ((block[0] | block[1] | block[2] | block[3]) != 0 && signedImage)
        *signedImage = 1;
    // The 152 id bytes at offset 112 end exactly at the block's end (112 + 152 = 264).
    std::memcpy(buffer, block + KEK_BLOCK_ID_OFFSET, KEK_ID_SIZE);
    uint32_t n = 0;
    // The id length runs to the first NUL, at most 152.
    while (n < KEK_ID_SIZE && buffer[n] != 0)
        ++n;
    *size = n;
    return 0;
}

uint32_t ValidateKekIdFromImage(FILE *file, long offset, uint8_t *signedImage)
{
    if (!file || !signedImage)
        return KEK_FAILED;
    long position = std::ftell(file);
    if (position < 0)
        return kReadError;
    char id[KEK_ID_SIZE + 1];
    std::memset(id, 0, sizeof id);
    uint32_t size = KEK_ID_SIZE;
    uint32_t r = ReadKekIdFromImage(file, id, &size, offset, signedImage);
    if (std::fseek(file, position, SEEK_SET) != 0)
        return kReadError;
    // Any read failure, including a short file, becomes KEK_FAILED here.
    if (r)
        return KEK_FAILED;
    if (find_entry(id) < 0) {
        SEC_TRACE("[ValidateKekIdFromImage] Error: Target KEK ID for download was not known.\n");
        return KEK_FAILED;
    }
    return 0;
}

uint32_t ProcessKek(int board, const char *targetId)
{
    if (!targetId)
        return KEK_FAILED;
    int target = find_entry(targetId);
    if (target < 0) {
        SEC_TRACE("[ProcessKEK] Error: Target KEK ID for download was not known.\n");
        return KEK_FAILED;
    }
    SEC_TRACE("[ProcessKEK] TARGET KEK FOUND\n");
    SEC_TRACE("[ProcessKEK] READ INITIAL HBA DOWNLOAD KEK\n");
    char held[KEK_ID_SIZE + 1];
    std::memset(held, 0, sizeof held);
    uint32_t size = KEK_ID_SIZE;
    uint32_t r = GetDownloadKekId(board, held, &size);
    if (r == KEK_NOT_SUPPORTED) {
        rm_fprintf(LogFp, "[ProcessKEK] ERROR: GetDownloadKekId command not supported.\n");
        return KEK_NOT_SUPPORTED;
    }
    if (r) {
        rm_fprintf(LogFp, "[ProcessKEK] ERROR: Failed to get the board KEK ID string.\n");
        return KEK_FAILED;
    }

    SEC_TRACE("[ProcessKEK] INITIAL HBA DOWNLOAD KEK READ\n");
    SEC_TRACE("[ProcessKEK] CALCULATE UPDATE PATH TO REACH TARGET KEK\n");
    int path[ADL_KEK_COUNT];
    int match = -1;
    int current = target;
    // Walks back from the target along predecessors until an entry matches the adapter's id. It
    // also stops at a root entry or an out-of-range index, and is bounded by ADL_KEK_COUNT so a
    // cycle still ends. Example: target 2 gives path 2, 1, 0; if the adapter holds key 0, match is
    // 2.
    for (int step = 0; step < ADL_KEK_COUNT; ++step) {
        path[step] = current;
        const ADL_KEK_DATA &e = gADL_KEK_Data[current];
        if (names_entry(held, e)) {
            match = step;
            break;
        }
        if (e.flags & KEK_FLAG_ROOT)
            break;
        if (e.predecessor >= static_cast<uint32_t>(ADL_KEK_COUNT))
            break;
        current = static_cast<int>(e.predecessor);
    }
    if (match < 0) {
        SEC_TRACE("[ProcessKEK] ERROR: Could not find a valid path to the required download KEK.  HBA may need to be "
                  "zeroized.\n");
        return KEK_FAILED;
    }
    // match 0 means the adapter already holds the target key.
    if (match == 0) {
        SEC_TRACE("[ProcessKEK] HBA already has the required download KEK, no SET KEK operation required!\n");
        return 0;
    }

    SEC_TRACE("[ProcessKEK] UPDATE PATH FOUND\n");
    SEC_TRACE("[ProcessKEK] PERFORM UPDATE STEPS\n");
    // Keys are set from nearest to target, so each one's predecessor is already in the adapter. In
    // the example, key 1 is set and then key 2.
    for (int step = match - 1; step >= 0; --step) {
        r = SetDownloadKek(board, &gADL_KEK_Data[path[step]]);
        if (r == KEK_NOT_SUPPORTED) {
            rm_fprintf(LogFp, "[ProcessKEK] ERROR: SetDownloadKek command not supported.\n");
            return KEK_NOT_SUPPORTED;
        }
        if (r) {
            SEC_TRACE("[ProcessKEK] ERROR: Failed to update download KEK. SET_KEK failure.\n");
            return KEK_FAILED;
        }
    }

    SEC_TRACE("[ProcessKEK] HBA UPDATED TO TARGET KEK\n");
    SEC_TRACE("[ProcessKEK] VERIFY KEK UPDATE BY READING KEK ID\n");
    std::memset(held, 0, sizeof held);
    size = KEK_ID_SIZE;
    r = GetDownloadKekId(board, held, &size);
    if (r == KEK_NOT_SUPPORTED) {
        rm_fprintf(LogFp, "[ProcessKEK] ERROR: GetDownloadKekId command not supported.\n");
        return KEK_NOT_SUPPORTED;
    }
    if (r) {
        rm_fprintf(LogFp, "[ProcessKEK] ERROR: Failed to verify the set KEK ID string.\n");
        return KEK_FAILED;
    }
    // The read-back must equal the target id over the full 152 bytes, not only the table prefix.
    if (std::strncmp(held, targetId, KEK_ID_SIZE) != 0)
        return KEK_FAILED;
    return 0;
}

uint32_t AuthenticateAWC(int board, FILE *file, const uint8_t *header, uint8_t *signedImage)
{
    if (!file || !header || !signedImage)
        return KEK_BAD_ARGUMENT;
    // Header word 20 names the image end; 0 means there is no block.
    uint32_t word = mbox_u32(header, 20);
    long offset = 0;
    if (word == 0 || !block_offset(file, word, KEK_BLOCK_BACK, 0, &offset)) {
        SEC_TRACE("[AuthenticateAWC] Failed reading KEK from AWC image\n");
        return kReadError;
    }
    // The current position is passed as the restore point, so the caller's place is kept.
    return update_key(board, file, std::ftell(file), offset, signedImage);
}

uint32_t AuthenticatePRG(int board, FILE *file, const uint8_t *header, uint8_t *signedImage)
{
    if (!file || !header || !signedImage)
        return KEK_BAD_ARGUMENT;
    // Unsigned PRGs are rejected before the file is touched.
    if (!prg_signed(header))
        return kNotAuthenticated;
    long offset = 0;
    if (!block_offset(file, mbox_u32(header, 32), KEK_BLOCK_BACK, 0, &offset))
        return kReadError;
    return update_key(board, file, std::ftell(file), offset, signedImage);
}

uint32_t AuthenticateFWC(int board, FILE *file, uint8_t *signedImage)
{
    if (!file || !signedImage)
        return KEK_BAD_ARGUMENT;
    long start = 0, offset = 0;
    // fwc_key_block already restored the position, and start is where it was.
    uint32_t r = fwc_key_block(file, &start, &offset);
    return r ? r : update_key(board, file, start, offset, signedImage);
}

uint32_t IsAuthenticated_AWC(FILE *file, const uint8_t *header, uint8_t *signedImage)
{
    if (!file || !header || !signedImage)
        return KEK_BAD_ARGUMENT;
    // Finds the block as AuthenticateAWC does, but only checks the id against the table.
    uint32_t word = mbox_u32(header, 20);
    long offset = 0;
    if (word == 0 || !block_offset(file, word, KEK_BLOCK_BACK, 0, &offset)) {
        SEC_TRACE("[AuthenticateAWC] Failed reading KEK from AWC image\n");
        return kReadError;
    }
    return validate_block(file, offset, signedImage);
}

uint32_t IsAuthenticated_PRG(FILE *file, const uint8_t *header, uint8_t *signedImage, int blockAtEnd)
{
    if (!file || !header || !signedImage)
        return KEK_BAD_ARGUMENT;
    if (!prg_signed(header))
        return kNotAuthenticated;
    long offset = 0;
    // blockAtEnd uses the 264-byte distance, so the block ends exactly at the named end; otherwise
    // 268. A block outside the file is reported as not authenticated rather than as a read error.
    if (!block_offset(file, mbox_u32(header, 32), blockAtEnd ? KEK_BLOCK_BACK_FWC : KEK_BLOCK_BACK, 0, &offset))
        return kNotAuthenticated;
    return validate_block(file, offset, signedImage);
}

uint32_t IsAuthenticated_FWC(FILE *file, uint8_t *signedImage)
{
    if (!file || !signedImage)
        return KEK_BAD_ARGUMENT;
    long start = 0, offset = 0;
    uint32_t r = fwc_key_block(file, &start, &offset);
    // Errors from reading the FWC header are returned unchanged.
    return r ? r : validate_block(file, offset, signedImage);
}

bool IsLargeSizeHollinDwcPrg(uint32_t programId)
{
    // The type is the top byte. Example: 0x02101000 is type 2 with bits 8-11 zero, so it is true;
    // 0x07123400 has neither digit zero, so it is false.
    uint32_t type = programId >> 24;
    if (type != 2 && type != 7 && type != 11)
        return false;
    return ((programId >> 12) & 0xF) == 0 || ((programId >> 8) & 0xF) == 0;
}
