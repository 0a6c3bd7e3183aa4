/*
 * The interface between the workstation program and the ОРК714 driver
 * library (libork714.so): the records the driver fills, the callbacks
 * through which it reaches the program's main window, and the types of the
 * six exported functions.
 *
 * The records are copied byte for byte between two separately built
 * binaries: fields in the order given, no padding, little-endian, IEEE
 * single-precision floats. All texts are CP1251, NUL-terminated.
 *
 * The port handle is the open serial-line file descriptor (-1: none). The
 * driver never configures or closes it: its reads end on the time-outs the
 * program set on the descriptor (VMIN=0, VTIME), so a read of one byte
 * returns nothing after that much silence.
 */
#ifndef OSTREL_ORK714_API_H
#define OSTREL_ORK714_API_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#include <cstring>
#endif

#pragma pack(push, 1)

/* A calendar time stamp: eight 16-bit words. */
typedef struct SDateTime {
    uint16_t century;    /* first two digits of the year (20 for 2004) */
    uint16_t year_short; /* last two digits of the year (4 for 2004) */
    uint16_t year;       /* full year */
    uint16_t month;      /* 1..12 */
    uint16_t day;        /* 1..31 */
    uint16_t hour;       /* 0..23 */
    uint16_t minute;     /* 0..59 */
    uint16_t second;     /* 0..59 */
#ifdef __cplusplus
    SDateTime() : century(0), year_short(0), year(0), month(0), day(0), hour(0), minute(0), second(0) {}
#endif
} SDateTime;

/* One reading: value of group g (0..5) on channel c (1..5) at data[g*5 + c-1]. */
typedef struct SDataStruct {
    float data[30];
    SDateTime date_time;
#ifdef __cplusplus
    SDataStruct() { std::memset(data, 0, sizeof(data)); }
#endif
} SDataStruct;

#define ORK714_ARC_SLOTS 1000
#define ORK714_ARC_MAX_RECORDS 999 /* the driver never fills the last slot */

/* The caller's buffer into which the driver copies an archive. */
typedef struct SArcBuffer {
    SDataStruct records[ORK714_ARC_SLOTS];
    int32_t count;
#ifdef __cplusplus
    SArcBuffer() { Clear(); }
    /* Copies the record into the next free slot: 0, or -1 when 999 are held. */
    int Add(const SDataStruct& record)
    {
        if (static_cast<uint32_t>(count) >= ORK714_ARC_MAX_RECORDS)
            return -1;
        records[count] = record;
        ++count;
        return 0;
    }
    int32_t Count() const { return count; }
    void Clear()
    {
        count = 0;
        std::memset(static_cast<void*>(records), 0, sizeof(records));
    }
#endif
} SArcBuffer;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SDateTime) == 16, "SDateTime crosses the library boundary");
static_assert(offsetof(SDateTime, year) == 4 && offsetof(SDateTime, second) == 14);
static_assert(sizeof(SDataStruct) == 136, "SDataStruct crosses the library boundary");
static_assert(offsetof(SDataStruct, date_time) == 120);
static_assert(sizeof(SArcBuffer) == 136004, "SArcBuffer crosses the library boundary");
static_assert(offsetof(SArcBuffer, count) == 136000);
#endif

/* Message box flags and results (only the OK box is used by the driver). */
#define ORK714_MB_OK 0x00000000u
#define ORK714_MB_ICONWARNING 0x00000030u
#define ORK714_IDOK 1

/*
 * The program's main window as the driver sees it. The driver calls these
 * on the caller's thread, only while an exported function runs, and keeps
 * no pointer to them afterwards.
 */
typedef struct Ork714Owner {
    void* context; /* handed back to every callback */
    /*
     * Posts a status text to the main window and returns at once. `text`
     * was allocated with malloc for this one message; the program owns it
     * from here on and releases it with free() after handling it (also
     * after the library has been unloaded).
     */
    void (*post_status_text)(void* context, char* text);
    /* Shows a message box and returns the button pressed (ORK714_IDOK). */
    int (*message_box)(void* context, const char* text, const char* caption, unsigned flags);
    /*
     * Non-zero once the operator has stopped the reading; NULL when the
     * program has no stop to offer. The driver asks it before every request
     * it sends and between the bytes it waits for: once it says so, the
     * driver sends nothing more, shows no box and ends the operation as a
     * failed one (a values call returns 1; an archive call returns 0 with
     * the records read so far). Read afresh every time: it is set on
     * another thread.
     */
    int (*is_stopped)(void* context);
} Ork714Owner;

#ifdef __cplusplus
extern "C" {
#endif

/* The exports, resolved by these names:
 *   "_GetVXCurrentData", "_GetVXTotalData": 0 when every channel was read, else 1;
 *   "_GetVXDaysData", "_GetVXHoursData": always 0, the archive stays in the
 *      library until "_GetVXArch" copies it (call both within one load);
 *   "_GetVXArchSize": records held; "_GetVXArch": appends them, returns 0.
 * `owner` may be NULL: nothing is then shown or posted, and nothing stops
 * the operation before its end. The values calls
 * take the owner too: a library has no message box of its own here, and
 * their boxes (no clock answer, a failed port) must reach the operator and
 * mark the reading failed. */
typedef int32_t (*Ork714ReadValuesFn)(int port, SDataStruct* data, const Ork714Owner* owner);
typedef int32_t (*Ork714ReadArchiveFn)(int port, const Ork714Owner* owner);
typedef int32_t (*Ork714ArchSizeFn)(void);
typedef int32_t (*Ork714GetArchFn)(SArcBuffer* buffer);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_ORK714_API_H */
