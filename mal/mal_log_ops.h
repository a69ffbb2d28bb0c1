// The adapter's logs through the client layer: its event log, its firmware
// log (FAT) data, the firmware's extended trace configuration and trace log,
// and the management library's own log level. Each addresses its group by
// name and answers RM_STATUS codes: 0, 64 busy, 114 a missing node or a
// failed call, and the codes each operation names.
#ifndef HLVD_MAL_MAL_LOG_OPS_H
#define HLVD_MAL_MAL_LOG_OPS_H

#include <cstdint>

#include "flash/rm_status.h"
#include "mgmt/vexo/core/hm_types.h"

struct MAL_EventLogEntry {
    int32_t SequenceNumber;
    int32_t TimeStamp;
    char Severity[256];
    char Description[256];
    int32_t ErrorCode;
};

#define MAL_EXTFAT_MODULES 64
#define MAL_EXTFAT_MODES 4
// A mask or level of this value leaves the adapter's setting as it is.
#define MAL_EXTFAT_UNCHANGED 0xFFFFFFFFu

struct MAL_ExtFatMode {
    char Mode[8];             // "UART", "RAM", "NVRAM" or "TFTP"
    uint32_t PortMask;        // low 4 bits
    uint32_t PCIFunctionMask; // low 8 bits
    int32_t TraceLevel;
};
static_assert(sizeof(MAL_ExtFatMode) == 20, "trace mode record");

struct MAL_ExtFatModule {
    char ModuleString[32];
    uint32_t Reserved; // left 0
    MAL_ExtFatMode Modes[MAL_EXTFAT_MODES];
};
static_assert(sizeof(MAL_ExtFatModule) == 116, "trace module record");

struct MAL_ExtFatData {
    int32_t MaxLogEntries;
    int32_t LogEntrySize;
    char LoggingType[32];
    int32_t MaxLoggingFunctions;
    int32_t MaxLoggingPorts;
    char SupportedModes[32]; // such as "UART,RAM"
    int32_t ModeCount;       // entries of SupportedModes read per module, at most 4
    int32_t ModuleCount;     // at most 64
    MAL_ExtFatModule Modules[MAL_EXTFAT_MODULES];
};
static_assert(sizeof(MAL_ExtFatData) == 7512, "trace configuration record");

extern "C" {

// Entry `index` of the adapter's event log; index 0 first re-reads the log.
RM_STATUS MAL_GetEventLogEntry(node_tag_t adapter, int index, MAL_EventLogEntry *entry);
// Re-reads the event log, then clears it.
RM_STATUS MAL_ClearEventLog(node_tag_t adapter);
// Writes the adapter's firmware log data to `path`. 0; 600 when the adapter
// holds none; 64 or 114; or the code the retrieving action failed with.
int32_t MAL_GetFatData(node_tag_t adapter, const char *path);
RM_STATUS MAL_ClearFatData(node_tag_t adapter);

RM_STATUS MAL_GetExtFatData(node_tag_t adapter, MAL_ExtFatData *out);
// Writes the record's modes (stopping at the first with an empty name) into
// the module's mode groups of the same name. 21 when a mode is not there,
// before anything is written.
RM_STATUS MAL_SetExtFatModule(node_tag_t module, const MAL_ExtFatModule *rec);
RM_STATUS MAL_EnableLoggingOnAllModules(node_tag_t adapter, int32_t level, int32_t uart, int32_t ram,
                                        int32_t third, int32_t fourth);
RM_STATUS MAL_DisableLoggingOnAllModules(node_tag_t adapter, int32_t uart, int32_t ram, int32_t third,
                                         int32_t fourth);
// The seven integers are not used.
RM_STATUS MAL_SetDefaultLoggingConfig(node_tag_t adapter, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                      int32_t f, int32_t g);
// Writes the adapter's trace log (ExtFATData's RetrieveARMLog) to `file`
// from the snapshot `mode` ("RAM", "DDR", "FLASH"). 0; 108 when the adapter
// holds no such data; 33 for any other failure of the action; 114 when the
// group or the action is missing.
RM_STATUS MAL_RetrieveArmLog(node_tag_t adapter, const char *file, const char *mode);

// The library's own log level, written in decimal.
RM_STATUS MAL_SetVexoDebugLevel(int32_t level);

} // extern "C"

#endif
