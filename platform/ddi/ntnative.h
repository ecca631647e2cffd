// The kernel's native file calls that the driver binds by name from the
// image "ntdll.dll" (EngLoadImage, EngFindImageProcAddress): their records
// and the signatures of the thirteen calls.
#pragma once

#include "platform/ddi/winddi.h"

// Holds the records, status codes, flags and function-pointer types with which the driver opens,
// reads, writes, sizes and closes files. A path travels from a plain string through the Rtl string
// calls into a counted string, is pointed to by an OBJECT_ATTRIBUTES, and PfnZwCreateFile turns
// that into the handle the other Zw calls take. The Zw calls return an NTSTATUS to be tested with
// NT_SUCCESS and, apart from the close, also report through an IO_STATUS_BLOCK. File offsets and
// sizes travel as LARGE_INTEGER, whose halves overlay QuadPart: LowPart 0 with HighPart 1 reads as
// 4294967296.
union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// Both counts are bytes, so a name of 5 two-byte characters has Length 10. Buffer need not end in
// a null, so don't pass it to code that searches for one.
struct UNICODE_STRING {
  USHORT Length;  // bytes, without a terminator
  USHORT MaximumLength;
  PWSTR Buffer;
};

// Here a single-byte character counts as 1. When the conversion to UNICODE_STRING is asked to
// allocate, the new buffer belongs to the caller and goes back through PfnRtlFreeUnicodeString.
struct ANSI_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PCHAR Buffer;
};

inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;

// Length is the size of this record itself. The name is held by pointer, so the UNICODE_STRING and
// its buffer must stay alive until the call returns.
struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};

// After a read or write, Information is the number of bytes moved, which can be less than the
// length asked for.
struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// The cast makes the code negative, here -1073741807, which is what NT_SUCCESS relies on. A read
// that starts at the end of the file gives this status, so a read loop treats it as its normal
// finish.
inline constexpr NTSTATUS STATUS_END_OF_FILE = static_cast<NTSTATUS>(0xC0000011);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
inline constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_DISK_FULL = static_cast<NTSTATUS>(0xC000007F);
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
// Tests the sign bit, so informational codes above zero pass as well as STATUS_SUCCESS; comparing
// with 0 alone would reject them.
inline bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

// Access rights.
inline constexpr ULONG FILE_READ_DATA_ACCESS = 0x80000000;   // generic read
inline constexpr ULONG FILE_WRITE_DATA_ACCESS = 0x40000000;  // generic write
inline constexpr ULONG SYNCHRONIZE_ACCESS = 0x00100000;
inline constexpr ULONG DELETE_ACCESS = 0x00010000;

// Create dispositions.
inline constexpr ULONG FILE_SUPERSEDE = 0;
inline constexpr ULONG FILE_OPEN = 1;
// Fails with STATUS_OBJECT_NAME_COLLISION when the name exists, where FILE_OPEN fails with
// STATUS_OBJECT_NAME_NOT_FOUND when it does not.
inline constexpr ULONG FILE_CREATE = 2;
inline constexpr ULONG FILE_OPEN_IF = 3;
inline constexpr ULONG FILE_OVERWRITE = 4;
inline constexpr ULONG FILE_OVERWRITE_IF = 5;

// Create options.
inline constexpr ULONG FILE_SEQUENTIAL_ONLY = 0x00000004;
// Needs SYNCHRONIZE_ACCESS among the access rights. The handle then keeps a current position,
// which FilePositionInformation reads and moves.
inline constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x00000020;
inline constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x00000040;
inline constexpr ULONG FILE_RANDOM_ACCESS = 0x00000800;
// Needs DELETE_ACCESS among the access rights of the same open.
inline constexpr ULONG FILE_DELETE_ON_CLOSE = 0x00001000;

// Sharing.
inline constexpr ULONG FILE_SHARE_READ_ACCESS = 1;
inline constexpr ULONG FILE_SHARE_WRITE_ACCESS = 2;

// Attributes.
inline constexpr ULONG FILE_ATTRIBUTE_READONLY_FLAG = 0x01;
inline constexpr ULONG FILE_ATTRIBUTE_NORMAL_FLAG = 0x80;
inline constexpr ULONG FILE_ATTRIBUTE_TEMPORARY_FLAG = 0x100;

// Information classes and their records.
inline constexpr ULONG FileStandardInformation = 5;
inline constexpr ULONG FilePositionInformation = 14;
inline constexpr ULONG FileEndOfFileInformation = 20;

// EndOfFile is the length in bytes; AllocationSize is the disk space reserved and is usually
// larger, so don't use it as the file size.
struct FILE_STANDARD_INFORMATION {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOL DeletePending;
  BOOL Directory;
};
struct FILE_POSITION_INFORMATION {
  LARGE_INTEGER CurrentByteOffset;
};
// Setting this cuts the file short or extends it to the given length.
struct FILE_END_OF_FILE_INFORMATION {
  LARGE_INTEGER EndOfFile;
};

using PfnZwCreateFile = NTSTATUS (*)(HANDLE* file, ULONG access, OBJECT_ATTRIBUTES* object,
                                     IO_STATUS_BLOCK* status, LARGE_INTEGER* allocation,
                                     ULONG attributes, ULONG share, ULONG disposition,
                                     ULONG options, PVOID eaBuffer, ULONG eaLength);
using PfnZwClose = NTSTATUS (*)(HANDLE file);
using PfnZwReadFile = NTSTATUS (*)(HANDLE file, HANDLE event, PVOID apc, PVOID apcContext,
                                   IO_STATUS_BLOCK* status, PVOID buffer, ULONG length,
                                   LARGE_INTEGER* offset, ULONG* key);
using PfnZwWriteFile = NTSTATUS (*)(HANDLE file, HANDLE event, PVOID apc, PVOID apcContext,
                                    IO_STATUS_BLOCK* status, PVOID buffer, ULONG length,
                                    LARGE_INTEGER* offset, ULONG* key);
using PfnZwQueryInformationFile = NTSTATUS (*)(HANDLE file, IO_STATUS_BLOCK* status,
                                               PVOID information, ULONG length, ULONG kind);
using PfnZwSetInformationFile = NTSTATUS (*)(HANDLE file, IO_STATUS_BLOCK* status,
                                             PVOID information, ULONG length, ULONG kind);
using PfnRtlAnsiStringToUnicodeString = NTSTATUS (*)(UNICODE_STRING* target, ANSI_STRING* source,
                                                     BOOL allocate);
using PfnRtlFreeUnicodeString = void (*)(UNICODE_STRING* text);
using PfnRtlInitAnsiString = void (*)(ANSI_STRING* target, const char* source);
using PfnRtlInitUnicodeString = void (*)(UNICODE_STRING* target, const WCHAR* source);
using PfnRtlConvertLongToLargeInteger = LARGE_INTEGER (*)(LONG value);
using PfnRtlLargeIntegerAdd = LARGE_INTEGER (*)(LARGE_INTEGER a, LARGE_INTEGER b);
using PfnRtlLargeIntegerSubtract = LARGE_INTEGER (*)(LARGE_INTEGER a, LARGE_INTEGER b);
